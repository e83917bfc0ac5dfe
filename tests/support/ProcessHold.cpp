// Holds up every thread of the test's process: one processor for all, a real-time thread on it.
#include "ProcessHold.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Thread ids are the entry names of the task directory; the list is empty when it cannot be
// opened.
std::vector<pid_t> Threads()
{
    std::vector<pid_t> threads;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                threads.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        ::closedir(dir);
    }
    return threads;
}

void SetAffinity(const std::vector<pid_t>& threads, const cpu_set_t& set)
{
    for (const pid_t thread : threads)
        ::sched_setaffinity(thread, sizeof set, &set);
}

} // namespace

bool HoldThisProcess(std::chrono::milliseconds span)
{
    cpu_set_t all;
    // The calling thread's mask, which the listed threads are given at the end.
    if (::sched_getaffinity(0, sizeof all, &all) != 0)
        return false;
    // Processor 0 may not be allowed to this process: with 2 and 3 allowed, first becomes 2.
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // Listed before the spinning thread exists, so that one pins itself.
    const std::vector<pid_t> threads = Threads();
    SetAffinity(threads, one);
    std::atomic<bool> held = false;
    std::thread hog([&held, &one, span] {
        ::sched_setaffinity(0, sizeof one, &one);
        sched_param priority{};
        priority.sched_priority = 50;
        if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority) != 0)
            return;
        // Set only once the real-time priority is granted; a refusal returns earlier and leaves it
        // false.
        held = true;
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    // Waits out the span, and keeps held and one alive while the thread refers to them.
    hog.join();
    SetAffinity(threads, all);
    return held;
}
