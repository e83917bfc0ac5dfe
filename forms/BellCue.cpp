#include "BellCue.h"

#include "BellLog.h"
#include "Clock.h"
#include "TMediaPlayer.h"

#include <algorithm>
#include <cstdlib>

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
    if (!m_cuedSecond || SecondsAhead(*m_cuedSecond, tick) >= 0)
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

void BellCue::Ticked(const BellScheduler::Tick& tick, const QTime& clock)
{
    // A cue readied seconds ahead is checked at every tick: an entry changed or the clock set
    // meanwhile lets it go at once, and the bell is readied again by the entries and the clock
    // as they now read.
    Recheck();
    // A bell rung at this tick while a later one was readied took the player over from it: the
    // later one is readied again, to start once this one has played.
    if (m_cuedSecond && !tick.rang.empty())
        m_player.Cue(m_cuedAt);
    // The coming bells, readied when the clock field and the clock agree on the next second.
    const bool onTime =
        clock.isValid() && (clock.msecsSinceStartOfDay() / 1000 + 1) % 86400 == tick.nextSecond;
    if (!tick.coming.empty() && !m_cuedSecond && onTime) {
        m_cuedAt =
            NextSecondOnSteadyClock() + std::chrono::seconds(SecondsAhead(tick.comingSecond, tick));
        m_player.Cue(m_cuedAt);
        m_cuedSecond = tick.comingSecond;
        m_cuedEntry = tick.coming.front();
        const auto recheckIn = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_cuedAt - RecheckBefore - SteadyNow());
        if (recheckIn.count() > 0)
            m_recheck.start(static_cast<int>(recheckIn.count()));
    }
}

int BellCue::SecondsAhead(int second, const BellScheduler::Tick& tick)
{
    // How far a second lies after the tick's next one, round midnight; -1 when it is the tick's
    // own second or before it.
    const int ahead = ((second - tick.nextSecond) % 86400 + 86400) % 86400;
    return ahead < BellScheduler::LookAheadSeconds ? ahead : -1;
}

void BellCue::Reopened()
{
    // Readied for the same moment. Called after the preview's play, not before: a play this
    // near a cue's moment takes the cue up, and the preview would wait for the bell's second.
    // A preview still sounding at the moment plays on, as any sound does.
    if (m_cuedSecond)
        m_player.Cue(m_cuedAt);
}

// Call only with a cue open, since m_cuedSecond is read unchecked.
bool BellCue::ClockStepped() const
{
    // Where the clock now puts the cue's moment, against the second it was readied for.
    const std::int64_t off = MicrosecondsFromSecondAt(m_cuedAt, *m_cuedSecond);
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
