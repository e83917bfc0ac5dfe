/*
 * Serves the time through one replaceable pointer and converts between the time of day and the
 * steady clock. The conversions read the system clock directly for microseconds, which QDateTime
 * does not hold, and go through the pointer when another clock is installed.
 */
#include "Clock.h"

#include "IClock.h"

namespace {

class SystemClock : public IClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Both are initialised at compile time, so a static constructor elsewhere can already ask for the
// time.
constinit const SystemClock g_systemClock;
constinit const IClock* g_clock = &g_systemClock;

} // namespace

QDateTime Now()
{
    return g_clock->now();
}

std::chrono::steady_clock::time_point SteadyNow()
{
    return g_clock->steadyNow();
}

void SetClock(const IClock* clock)
{
    // Only the pointer is kept, so the clock must outlive its installation.
    g_clock = clock ? clock : &g_systemClock;
}

std::chrono::steady_clock::time_point NextSecondOnSteadyClock()
{
    using namespace std::chrono;
    const steady_clock::time_point steady = SteadyNow();
    microseconds intoSecond{};
    if (g_clock == &g_systemClock) {
        const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
        intoSecond = sinceEpoch % seconds(1);
    } else {
        intoSecond = milliseconds(g_clock->now().time().msec());
    }
    return steady + (seconds(1) - intoSecond);
}

std::int64_t MicrosecondsOfDayAt(std::chrono::steady_clock::time_point moment)
{
    using namespace std::chrono;
    const auto fromNow = duration_cast<microseconds>(moment - SteadyNow());
    if (g_clock != &g_systemClock)
        return std::int64_t{g_clock->now().time().msecsSinceStartOfDay()} * 1000 + fromNow.count();
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    // The offset comes before the remainder, so that days are cut at local midnight and not at
    // UTC's.
    const auto local = sinceEpoch + seconds(QDateTime::currentDateTime().offsetFromUtc());
    return (local % days(1)).count() + fromNow.count();
}

std::int64_t MicrosecondsFromSecondAt(std::chrono::steady_clock::time_point moment, int second)
{
    constexpr std::int64_t UsecsPerDay = std::int64_t{86400} * 1000 * 1000;
    std::int64_t usecs = MicrosecondsOfDayAt(moment) - std::int64_t{second} * 1000000;
    // Second 86395 seen from 00:00:05 gives -86390 s, which becomes 10 s; second 5 seen from
    // 23:59:55 gives 86390 s, which becomes -10 s below.
    usecs = ((usecs % UsecsPerDay) + UsecsPerDay) % UsecsPerDay;
    return usecs > UsecsPerDay / 2 ? usecs - UsecsPerDay : usecs;
}
