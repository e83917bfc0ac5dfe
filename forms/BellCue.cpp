#include "BellCue.h"

#include "BellLog.h"
#include "Clock.h"
#include "TMediaPlayer.h"

#include <algorithm>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t UsecsPerDay = std::int64_t{86400} * 1000 * 1000;
// A line is written without the heard report once it has waited this long for it.
constexpr auto ReportWait = std::chrono::milliseconds(1500);
// A report is a line's when the bell was heard from this long before its second (a cued bell
// is heard before the tick that plays it) to this long after its Play call.
constexpr std::int64_t HeardBeforeSecondUsecs = 300000;
constexpr auto HeardAfterPlay = std::chrono::milliseconds(800);
constexpr std::size_t ReportsKept = 4;

// From the second, the shorter way round midnight.
std::int64_t UsecsFromSecond(MciHeardAt heard, int second)
{
    std::int64_t usecs = MicrosecondsOfDayAt(heard) - std::int64_t{second} * 1000000;
    usecs = ((usecs % UsecsPerDay) + UsecsPerDay) % UsecsPerDay;
    return usecs > UsecsPerDay / 2 ? usecs - UsecsPerDay : usecs;
}

} // namespace

BellCue::BellCue(TMediaPlayer& player, std::function<std::vector<int>(int)> dueAt)
    : m_player(player), m_dueAt(std::move(dueAt))
{
    m_recheck.setSingleShot(true);
    m_recheck.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_recheck, &QTimer::timeout, &m_context, [this] { Recheck(); });
}

void BellCue::Rung(int entry, int dueSecond, const QTime& called, const QString& note)
{
    const Line line{entry, dueSecond, called, note, SteadyClock::now()};
    // The report may have come first: a cued bell is heard at its second, before its tick.
    for (const MciHeardAt heard : m_reports) {
        if (Matches(line, heard)) {
            Write(line, heard);
            return;
        }
    }
    m_waiting.push_back(line);
}

void BellCue::Ticked(const BellScheduler::Tick& tick, const QTime& clock)
{
    // A cue whose second is past: taken up by a bell of this tick, or else withdrawn.
    if (m_cuedSecond && *m_cuedSecond != tick.nextSecond) {
        const bool taken = std::find(tick.rangSecond.begin(), tick.rangSecond.end(),
                                     *m_cuedSecond) != tick.rangSecond.end();
        if (!taken)
            Withdraw();
        m_cuedSecond.reset();
        m_recheck.stop();
    }
    // The bells of the next second, readied when the clock field and the clock agree on it.
    const bool onTime =
        clock.isValid() && (clock.msecsSinceStartOfDay() / 1000 + 1) % 86400 == tick.nextSecond;
    if (!tick.next.empty() && !m_cuedSecond && onTime) {
        const SteadyClock::time_point at = NextSecondOnSteadyClock();
        m_player.Cue(at);
        m_cuedSecond = tick.nextSecond;
        m_cuedEntry = tick.next.front();
        const auto recheckIn = std::chrono::duration_cast<std::chrono::milliseconds>(
            at - RecheckBefore - SteadyClock::now());
        if (recheckIn.count() > 0)
            m_recheck.start(static_cast<int>(recheckIn.count()));
    }
    const SteadyClock::time_point now = SteadyClock::now();
    std::erase_if(m_reports, [now](MciHeardAt heard) { return now - heard > ReportWait; });
    std::erase_if(m_waiting, [this, now](const Line& line) {
        if (now - line.at < ReportWait)
            return false;
        Write(line, std::nullopt);
        return true;
    });
}

void BellCue::Heard(MciHeardAt at)
{
    // Every bell of one Play shares its report; one that matches no line is kept for a while.
    const auto matched = std::erase_if(m_waiting, [this, at](const Line& line) {
        if (!Matches(line, at))
            return false;
        Write(line, at);
        return true;
    });
    if (matched == 0) {
        if (m_reports.size() == ReportsKept)
            m_reports.erase(m_reports.begin());
        m_reports.push_back(at);
    }
}

bool BellCue::Matches(const Line& line, MciHeardAt heard)
{
    return UsecsFromSecond(heard, line.dueSecond) >= -HeardBeforeSecondUsecs &&
           heard - line.at <= HeardAfterPlay;
}

void BellCue::Recheck()
{
    // The entries may have been changed since the tick that readied the cue.
    if (m_cuedSecond && m_dueAt(*m_cuedSecond).empty()) {
        Withdraw();
        m_cuedSecond.reset();
    }
}

void BellCue::Withdraw()
{
    if (m_player.WithdrawCue())
        BellLog::RungAhead(m_cuedEntry, *m_cuedSecond);
}

void BellCue::Write(const Line& line, std::optional<MciHeardAt> heard)
{
    std::optional<double> heardMs;
    if (heard)
        heardMs = static_cast<double>(UsecsFromSecond(*heard, line.dueSecond)) / 1000.0;
    BellLog::Rung(line.entry, line.dueSecond, line.called, heardMs, line.note);
}
