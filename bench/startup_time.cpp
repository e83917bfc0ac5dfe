// Start-up time and resident memory of a windowed program: runs it RUNS times, each time from
// just before exec until the first window with its process id (_NET_WM_PID) is viewable, then
// reads its resident set after SETTLE ms and ends it. Prints every run and the medians.
// Usage: bench_startup RUNS SETTLE-MS PROGRAM [ARGS...]
#include "ResidentMemory.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

unsigned long CardinalProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

// True when a viewable window of the window manager's client list belongs to pid.
bool Mapped(Display* display, Atom clientList, Atom wmPid, pid_t pid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data) {
        const auto* windows = reinterpret_cast<Window*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            if (CardinalProperty(display, windows[i], wmPid) != static_cast<unsigned long>(pid))
                continue;
            XWindowAttributes attributes{};
            found = XGetWindowAttributes(display, windows[i], &attributes) &&
                    attributes.map_state == IsViewable;
        }
    }
    if (data)
        XFree(data);
    return found;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS SETTLE-MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int settleMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // A window of the client list may be gone by the time it is asked about: not an error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);

    std::vector<double> startMs, rssKb;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execvp(argv[3], argv + 3);
            _exit(127);
        }
        bool mapped = false;
        while (!mapped && Clock::now() - start < std::chrono::seconds(30)) {
            mapped = Mapped(display, clientList, wmPid, pid);
            if (!mapped)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        const long kb = ResidentKiB(std::to_string(pid));
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (!mapped) {
            std::fprintf(stderr, "run %d: no window within 30 s\n", run + 1);
            return 1;
        }
        startMs.push_back(ms);
        rssKb.push_back(static_cast<double>(kb));
        std::printf("run %d: mapped after %.1f ms, resident %ld kB\n", run + 1, ms, kb);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::printf("RESULT startup %.1f %.0f\n", Median(startMs), Median(rssKb));
    XCloseDisplay(display);
    return 0;
}
