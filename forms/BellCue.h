#pragma once

#include "BellScheduler.h"
#include "MultimediaService.h"

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TMediaPlayer;

// The coming bells readied seconds ahead (BellScheduler::LookAheadSeconds), so that the player
// can wake an output that sleeps between bells and each is heard on its second. A
// bell is only ever rung whole: a cue whose entry no longer calls for it just before its second,
// or whose second the clock has been set away from, is withdrawn, and one withdrawn too late
// rings whole and is logged so.
class BellCue
{
public:
    // dueAt(second): the entries due at that second as they read now.
    BellCue(TMediaPlayer& player, std::function<std::vector<int>(int)> dueAt);
    BellCue(const BellCue&) = delete;
    BellCue& operator=(const BellCue&) = delete;

    // Before the bells of a scheduler tick are played: a cue whose second is past is taken up by
    // a bell of this tick, or else withdrawn. Returns the entry and second of a cue withdrawn too
    // late, which rang whole and has its line already.
    std::optional<std::pair<int, int>> Settle(const BellScheduler::Tick& tick);
    // After each scheduler tick: the coming bells are readied.
    void Ticked(const BellScheduler::Tick& tick, const QTime& clock);
    // After the player was opened on another sound and its preview started: the cue went with
    // the sound that was closed, and the bell it stood for is readied on the new one.
    void Reopened();

    // How long before its second a cue is checked against its entries and the clock once more.
    static constexpr std::chrono::milliseconds RecheckBefore{40};
    // How far the clock may have been set since a cue was readied before it is withdrawn.
    static constexpr std::chrono::milliseconds ClockStepLimit{100};

private:
    void Recheck();
    bool Withdraw(); // true when it came too late and the cue rang whole
    bool ClockStepped() const;
    static int SecondsAhead(int second, const BellScheduler::Tick& tick);

    TMediaPlayer& m_player;
    std::function<std::vector<int>(int)> m_dueAt;
    std::optional<int> m_cuedSecond; // the second a cue was readied for
    int m_cuedEntry = 0;
    // A cue the recheck withdrew too late for a clock step, for the next Settle to return.
    std::optional<std::pair<int, int>> m_rangAhead;
    MciHeardAt m_cuedAt{}; // that second, on the steady clock
    QObject m_context;     // the recheck's timer dies with it
    QTimer m_recheck;
};
