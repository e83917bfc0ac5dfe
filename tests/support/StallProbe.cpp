#include "StallProbe.h"

#include "HostSteal.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QList>

#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr qint64 LongSleepNs = 5'000'000;

StallProbe* g_probe = nullptr; // the probe whose thread's event loop waits in Poll below

// What a thread is doing: running or ready to run, or else the kernel function it sleeps in.
struct ThreadState
{
    bool runnable = false;
    std::string sleepsIn;
};

ThreadState StateOf(const QString& task)
{
    QFile stat(task + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(") ") + 2; // after the name, which may hold blanks
    if (state >= 2 && state < line.size() && line[state] == 'R')
        return {true, {}};
    QFile wchan(task + QStringLiteral("/wchan"));
    return {false, wchan.open(QIODevice::ReadOnly) ? wchan.readAll().toStdString() : "?"};
}

// How many times a thread has been put on a processor (-1 where that is not counted).
qint64 TimesRun(const QString& task)
{
    QFile stats(task + QStringLiteral("/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stats.readAll().trimmed().split(' ');
    return fields.size() < 3 ? -1 : fields[2].toLongLong();
}

// The kernel's stack of a sleeping thread (readable by root only), for a failure's message.
std::string KernelStack(const QString& task)
{
    QFile stack(task + QStringLiteral("/stack"));
    if (!stack.open(QIODevice::ReadOnly))
        return "(its stack cannot be read)\n";
    const QByteArray text = stack.readAll();
    return text.isEmpty() ? "(no stack: it ran again)\n" : text.toStdString();
}

std::string Ms(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

} // namespace

// The event loop's wait: a poll of the main context's descriptors with a time-out. A poll that
// returns at once (time-out 0) only looks, and stays the thread's own time.
struct StallProbeHook
{
    static gint Poll(GPollFD* fds, guint count, gint timeout)
    {
        StallProbe* probe = g_probe;
        const auto previous = reinterpret_cast<GPollFunc>(probe->m_previousPoll);
        if (timeout == 0)
            return previous(fds, count, timeout);
        const StallProbe::Times before = StallProbe::TimesOfThisThread();
        QElapsedTimer waited;
        waited.start();
        probe->m_inLoopWait = true;
        const gint result = previous(fds, count, timeout);
        probe->m_inLoopWait = false;
        probe->m_idleMs += double(waited.nsecsElapsed()) / 1e6;
        const StallProbe::Times after = StallProbe::TimesOfThisThread();
        probe->m_idleTimes.ran += after.ran - before.ran;
        probe->m_idleTimes.waited += after.waited - before.waited;
        return result;
    }
};

StallProbe::StallProbe() : m_task(QStringLiteral("/proc/self/task/%1").arg(::gettid()))
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib") && !g_probe) {
        GMainContext* context = g_main_context_default();
        m_previousPoll = reinterpret_cast<void*>(g_main_context_get_poll_func(context));
        g_probe = this;
        g_main_context_set_poll_func(context, &StallProbeHook::Poll);
        m_hooked = true;
    }
    m_watcher = std::thread([this] { watch(); });
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    m_last = TimesOfThisThread();
    m_lastProcessor = ::sched_getcpu();
    m_lastStolen = ReadProcessorTimes().stolenBy;
    m_since.start();
    m_timer.start();
}

StallProbe::~StallProbe()
{
    m_stop = true;
    m_watcher.join();
    if (m_hooked) {
        g_main_context_set_poll_func(g_main_context_default(),
                                     reinterpret_cast<GPollFunc>(m_previousPoll));
        g_probe = nullptr;
    }
}

StallProbe::Times StallProbe::TimesOfThisThread()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = stats.readAll().trimmed().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields[0].toDouble() / 1e6, fields[1].toDouble() / 1e6};
}

double StallProbe::stolenSinceLastTick(int processor)
{
    std::vector<long long> now = ReadProcessorTimes().stolenBy;
    long long stolen = 0;
    for (const int p : {m_lastProcessor, processor}) {
        if (p >= 0 && size_t(p) < now.size() && size_t(p) < m_lastStolen.size())
            stolen = std::max(stolen, now[size_t(p)] - m_lastStolen[size_t(p)]);
    }
    m_lastStolen = std::move(now);
    m_lastProcessor = processor;
    return double(stolen) * MsPerClockTick();
}

double StallProbe::longestHeldMs() const
{
    const std::lock_guard lock(m_mutex);
    return m_longestHeld;
}

std::string StallProbe::describe() const
{
    const std::lock_guard lock(m_mutex);
    return "longest gap between ticks " + Ms(m_longestGap) + "; longest hold " + Ms(m_longestHeld) +
           ": " + m_heldWas + "; longest sleep outside the event loop " + Ms(m_longestSleep) +
           (m_longestSleepIn.empty() ? "" : ", in:\n" + m_longestSleepIn);
}

void StallProbe::watch()
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer asleep; // since when the window thread has slept without a break
    std::string stack;    // where, read once that sleep is long
    qint64 lastRun = -1;
    while (!m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const qint64 span = clock.nsecsElapsed();
        clock.restart();
        const qint64 run = TimesRun(m_task);
        const bool ranSince = run != lastRun;
        lastRun = run;
        if (m_inLoopWait) { // idle, or woken and on its way back: not held either way
            asleep.invalidate();
            continue;
        }
        const ThreadState state = StateOf(m_task);
        if (m_inLoopWait) // it went into the wait meanwhile: the look is not the program's
            continue;
        if (state.runnable) {
            m_runnableNs += span;
            asleep.invalidate();
            continue;
        }
        if (!asleep.isValid() || ranSince) {
            asleep.start();
            stack.clear();
        } else if (asleep.nsecsElapsed() >= LongSleepNs && stack.empty()) {
            stack = KernelStack(m_task);
        }
        const std::lock_guard lock(m_mutex);
        ++m_gapSleeps[state.sleepsIn];
        m_asleepNs += span;
        const double ms = double(asleep.nsecsElapsed()) / 1e6;
        if (!stack.empty() && ms > m_longestSleep) {
            m_longestSleep = ms;
            m_longestSleepIn = stack;
        }
    }
}

void StallProbe::tick()
{
    const Times now = TimesOfThisThread();
    const double gap = double(m_since.nsecsElapsed()) / 1e6;
    m_since.restart();
    const double runnable = double(m_runnableNs.load()) / 1e6;
    const double asleep = double(m_asleepNs.load()) / 1e6;
    // Outside the event loop's wait: what the thread ran, and how long it was kept from a
    // processor by the kernel's count and by the watcher's.
    const double ran = std::max(0.0, now.ran - m_last.ran - m_idleTimes.ran);
    const double waited = std::max(0.0, now.waited - m_last.waited - m_idleTimes.waited);
    const double keptFromCpu = std::max(waited, std::max(0.0, runnable - m_lastRunnable - ran));
    // Taken by the host while the thread was running as far as its kernel knows: at most what
    // is left of the gap once the time it was seen asleep is counted too.
    const double seenAsleep = asleep - m_lastAsleep;
    const double stolen =
        std::clamp(stolenSinceLastTick(::sched_getcpu()), 0.0,
                   std::max(0.0, gap - m_idleMs - keptFromCpu - ran - seenAsleep));
    const double held = gap - m_idleMs - keptFromCpu - stolen;
    const double idle = m_idleMs;
    m_last = now;
    m_lastRunnable = runnable;
    m_lastAsleep = asleep;
    m_idleMs = 0;
    m_idleTimes = {};

    std::map<std::string, int> sleeps;
    const std::lock_guard lock(m_mutex);
    sleeps.swap(m_gapSleeps);
    m_longestGap = std::max(m_longestGap, gap);
    if (held > m_longestHeld) {
        m_longestHeld = held;
        m_heldWas = "a gap of " + Ms(gap) + ", idle in the event loop " + Ms(idle) +
                    ", kept from a processor " + Ms(keptFromCpu) + ", taken by the host " +
                    Ms(stolen) + ", ran " + Ms(ran) + ", seen asleep in:";
        for (const auto& [where, looks] : sleeps)
            m_heldWas += " " + where + " ~" + std::to_string(looks) + " ms";
        if (sleeps.empty())
            m_heldWas += " nothing";
    }
}
