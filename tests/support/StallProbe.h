#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Measures how long anything held the thread that creates it (the window thread): the longest
// gap between the ticks of a 10 ms timer on that thread, less the time the thread spent idle in
// its event loop's own wait and less the time it could have run but was not given a processor.
// What is left is the thread busy, or asleep anywhere but in the event loop's wait: a lock, a
// socket, an answer, a sleep. A tick that comes late because the thread was busy counts that
// busy time; a test that waits by running the event loop (waitPrecisely) adds nothing.
//
// The event loop's wait is known from inside: while the probe lives, the poll function of the
// thread's main context is one that marks the wait and times it. That needs the GLib event
// dispatcher, Qt's default on Linux; watchesTheEventLoop() says whether it is in use.
//
// The time the thread could have run is counted twice over and the larger figure taken. The
// kernel counts the time spent waiting for a processor, the other programs' share of a busy
// machine; but on a virtual machine whose processors the host takes away now and then the
// thread is running as far as the kernel knows and nothing counts that time. A second thread
// therefore looks every millisecond whether the window thread is running: the time it was,
// less the time it ran, was not the program's doing either. Both leave out the event loop's
// wait, which is not counted as held in the first place.
//
// When the host takes the whole machine away, the watcher stops with it and sees nothing. The
// kernel of a virtual machine is told of that time as the processors' stolen time (/proc/stat,
// in clock ticks): what was stolen during a gap from the processor the thread ran on, at the
// tick before and at this one, is not the program's either, but for the time the watcher saw
// the thread asleep: what the host took from the processor then was taken from others, and a
// sleep stays the program's. The figure is no finer than a clock tick, and it is zero on a
// machine of its own, where nothing is excused by it.
class StallProbe
{
public:
    StallProbe();
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    bool watchesTheEventLoop() const { return m_hooked; }
    double longestHeldMs() const;
    // For a failure's message: the longest gap, how the longest hold was spent and where the
    // thread slept then, and the longest sleep outside the event loop without a break, with
    // the kernel's stack of it (where it can be read).
    std::string describe() const;

private:
    struct Times // a thread's scheduler counts, in ms
    {
        double ran = 0;
        double waited = 0;
    };
    friend struct StallProbeHook;
    static Times TimesOfThisThread();
    double stolenSinceLastTick(int processor);

    void watch();
    void tick();

    void* m_previousPoll = nullptr; // the main context's poll function before the probe's
    bool m_hooked = false;
    QString m_task; // the window thread's folder under /proc

    // Written on the window thread only.
    QTimer m_timer;
    QElapsedTimer m_since;
    Times m_last;
    double m_idleMs = 0; // in the event loop's wait since the last tick
    Times m_idleTimes;   // the scheduler's counts during those waits
    double m_lastRunnable = 0;
    double m_lastAsleep = 0;
    int m_lastProcessor = -1;
    std::vector<long long> m_lastStolen; // clock ticks by processor, as of the last tick

    std::atomic<bool> m_inLoopWait{false};
    std::atomic<long long> m_runnableNs{0}; // ready to run outside the event loop's wait
    std::atomic<long long> m_asleepNs{0};   // seen asleep outside the event loop's wait
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex; // guards what follows, which the watcher and the message use
    double m_longestGap = 0;
    double m_longestHeld = 0;
    std::string m_heldWas;                  // how the longest hold was spent
    std::map<std::string, int> m_gapSleeps; // the watcher's looks at the sleeping thread, by place
    double m_longestSleep = 0;
    std::string m_longestSleepIn;

    std::thread m_watcher;
};
