#include "BellScheduler.h"

#include "Errors.h"
#include "TimeParse.h"
#include "Timetable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int SecondsPerDay = 86400;
// The longest step told in seconds: ten thousand days, well within an int.
constexpr std::int64_t MaxStep = std::int64_t{10000} * SecondsPerDay;

QString Message(const EConvertError& error)
{
    return QString::fromStdString(error.what());
}

// The entries due in the seconds strictly between `from` and `from + seconds` (wrapping at
// midnight), by their second and then in check order.
void ListMissed(int from, int seconds,
                const std::array<std::optional<QTime>, EntryCount + 1>& entryTimes,
                BellScheduler::Tick& result)
{
    std::vector<std::pair<int, int>> missed; // (seconds after `from`, check position)
    const std::array<int, EntryCount>& order = CheckOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::optional<QTime>& time = entryTimes[order[i]];
        if (!time || time->msec() != 0)
            continue;
        const int second = time->msecsSinceStartOfDay() / 1000;
        const int after = ((second - from) % SecondsPerDay + SecondsPerDay) % SecondsPerDay;
        if (after > 0 && after < seconds)
            missed.emplace_back(after, static_cast<int>(i));
    }
    std::sort(missed.begin(), missed.end());
    for (const auto& [after, position] : missed) {
        result.missed.push_back(order[static_cast<std::size_t>(position)]);
        result.missedSecond.push_back((from + after) % SecondsPerDay);
    }
}

} // namespace

BellScheduler::Tick BellScheduler::tick(const QString& clockText,
                                        const std::function<QString(int)>& entryText,
                                        const TFormatSettings& fs,
                                        std::optional<std::int64_t> elapsedSeconds)
{
    Tick result;
    QTime clock;
    try {
        clock = StrToTime(clockText, fs);
    } catch (const EConvertError& error) {
        if (m_reportedClock != clockText) {
            result.errors.push_back(Message(error));
            m_reportedClock = clockText;
        }
        return result;
    }
    m_reportedClock.reset();

    // The entries are read and parsed once per tick, whatever the number of seconds compared.
    std::array<std::optional<QTime>, EntryCount + 1> entryTimes{};
    for (int n = 1; n <= EntryCount && entryText; ++n) {
        const QString text = entryText(n);
        try {
            entryTimes[n] = StrToTime(text, fs);
            m_reportedEntry[n].reset();
        } catch (const EConvertError& error) {
            if (m_reportedEntry[n] != text) {
                result.errors.push_back(Message(error));
                m_reportedEntry[n] = text;
            }
        }
    }

    const int now = clock.msecsSinceStartOfDay() / 1000;
    int first = now; // the seconds first..now (wrapping at midnight) are compared
    int count = 1;
    if (m_last) {
        const int delta = ((now - *m_last) % SecondsPerDay + SecondsPerDay) % SecondsPerDay;
        std::int64_t step = delta <= SecondsPerDay / 2 ? delta : delta - SecondsPerDay;
        if (elapsedSeconds) {
            // The step that ends on the clock's second nearest to what the date and time say
            // (the two are read a moment apart, so they may differ by a second).
            const std::int64_t elapsed = std::clamp(*elapsedSeconds, -MaxStep, MaxStep);
            step = delta + SecondsPerDay *
                               std::llround(static_cast<double>(elapsed - delta) / SecondsPerDay);
        }
        if (step == 0)
            count = 0;
        else if (step > 0 && step <= MaxCatchUpSeconds) {
            first = (*m_last + 1) % SecondsPerDay;
            count = delta;
        } else {
            result.jump = Jump{.from = *m_last, .to = now, .seconds = static_cast<int>(step)};
            // After a day or more every bell was passed over; each is listed once.
            if (step > 0)
                ListMissed(*m_last, static_cast<int>(std::min<std::int64_t>(step, SecondsPerDay)),
                           entryTimes, result);
        }
    }
    m_last = now;

    for (int i = 0; i < count; ++i) {
        const int second = (first + i) % SecondsPerDay;
        for (const int n : CheckOrder()) {
            // An entry with milliseconds falls between whole seconds and never rings.
            if (entryTimes[n] && entryTimes[n]->msecsSinceStartOfDay() == second * 1000) {
                result.rang.push_back(n);
                result.rangSecond.push_back(second);
            }
        }
    }
    result.nextSecond = (now + 1) % SecondsPerDay;
    for (int ahead = 1; ahead <= LookAheadSeconds && result.coming.empty(); ++ahead) {
        result.comingSecond = (now + ahead) % SecondsPerDay;
        for (const int n : CheckOrder())
            if (entryTimes[n] &&
                entryTimes[n]->msecsSinceStartOfDay() == result.comingSecond * 1000)
                result.coming.push_back(n);
    }
    return result;
}

std::vector<int> BellScheduler::DueAt(int second, const std::function<QString(int)>& entryText,
                                      const TFormatSettings& fs)
{
    std::vector<int> due;
    for (const int n : CheckOrder()) {
        try {
            if (StrToTime(entryText(n), fs).msecsSinceStartOfDay() == second * 1000)
                due.push_back(n);
        } catch (const EConvertError&) {
        }
    }
    return due;
}

void BellScheduler::reset()
{
    m_last.reset();
}
