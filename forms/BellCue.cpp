#include "BellCue.h"

#include "BellLog.h"
#include "Clock.h"
#include "TMediaPlayer.h"

#include <algorithm>
#include <cstdlib>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t UsecsPerDay = std::int64_t{86400} * 1000 * 1000;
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

std::optional<std::pair<int, int>> BellCue::Settle(const BellScheduler::Tick& tick)
{
    std::optional<std::pair<int, int>> rangAhead = std::exchange(m_rangAhead, std::nullopt);
    if (!m_cuedSecond || *m_cuedSecond == tick.nextSecond)
        return rangAhead;
    const bool taken = std::find(tick.rangSecond.begin(), tick.rangSecond.end(), *m_cuedSecond) !=
                       tick.rangSecond.end();
    if (!taken && Withdraw()) {
        BellLog::RungAhead(m_cuedEntry, *m_cuedSecond,
                           tick.jump ? QStringLiteral("the clock was set as it was due")
                                     : QStringLiteral("it was changed in the last moment"));
        rangAhead = std::pair(m_cuedEntry, *m_cuedSecond);
    }
    m_cuedSecond.reset();
    m_recheck.stop();
    return rangAhead;
}

void BellCue::Rung(int entry, int dueSecond, const QTime& called, const QString& note,
                   bool afterPlaying)
{
    const Line line{entry, dueSecond, called, note, afterPlaying, SteadyNow()};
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
    // The bells of the next second, readied when the clock field and the clock agree on it.
    const bool onTime =
        clock.isValid() && (clock.msecsSinceStartOfDay() / 1000 + 1) % 86400 == tick.nextSecond;
    if (!tick.next.empty() && !m_cuedSecond && onTime) {
        m_cuedAt = NextSecondOnSteadyClock();
        m_player.Cue(m_cuedAt);
        m_cuedSecond = tick.nextSecond;
        m_cuedEntry = tick.next.front();
        const auto recheckIn = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_cuedAt - RecheckBefore - SteadyNow());
        if (recheckIn.count() > 0)
            m_recheck.start(static_cast<int>(recheckIn.count()));
    }
    const SteadyClock::time_point now = SteadyNow();
    std::erase_if(m_reports, [now](MciHeardAt heard) { return now - heard > ReportWait; });
    std::erase_if(m_waiting, [this, now](const Line& line) {
        if (now - line.at < ReportWait)
            return false;
        WriteUnheard(line, line.afterPlaying
                               ? QStringLiteral("the previous sound was still playing")
                               : QStringLiteral("the sound server did not report it"));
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

void BellCue::PlayFailed(const QString& why)
{
    // The error box's sentence, as the reason in a line.
    QString reason = why;
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    for (const Line& line : m_waiting)
        WriteUnheard(line, reason);
    m_waiting.clear();
}

bool BellCue::Matches(const Line& line, MciHeardAt heard)
{
    return UsecsFromSecond(heard, line.dueSecond) >= -HeardBeforeSecondUsecs &&
           heard - line.at <= HeardAfterPlay;
}

bool BellCue::ClockStepped() const
{
    // Where the clock now puts the cue's moment, against the second it was readied for.
    const std::int64_t off = UsecsFromSecond(m_cuedAt, *m_cuedSecond);
    return std::abs(off) > std::chrono::microseconds(ClockStepLimit).count();
}

void BellCue::Recheck()
{
    // The entries may have been changed, or the clock set, since the tick that readied the cue.
    if (!m_cuedSecond)
        return;
    const bool stepped = ClockStepped();
    if (!stepped && !m_dueAt(*m_cuedSecond).empty())
        return;
    if (Withdraw()) {
        BellLog::RungAhead(m_cuedEntry, *m_cuedSecond,
                           stepped ? QStringLiteral("the clock was set as it was due")
                                   : QStringLiteral("it was changed in the last moment"));
        m_rangAhead = std::pair(m_cuedEntry, *m_cuedSecond);
    }
    m_cuedSecond.reset();
}

bool BellCue::Withdraw()
{
    return m_player.WithdrawCue();
}

void BellCue::Write(const Line& line, MciHeardAt heard)
{
    const double heardMs = static_cast<double>(UsecsFromSecond(heard, line.dueSecond)) / 1000.0;
    if (line.note.isEmpty())
        BellLog::Rung(line.entry, line.dueSecond, line.called, heardMs);
    else // played, into silence
        BellLog::NotHeard(line.entry, line.dueSecond, line.called,
                          QStringLiteral("it played ") + line.note, heardMs);
}

void BellCue::WriteUnheard(const Line& line, const QString& why)
{
    BellLog::NotHeard(line.entry, line.dueSecond, line.called, why);
}
