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

// The bells of the next second readied a tick ahead, so that each is heard on its second; and
// each bell's line in the bell log, written once the sound server has told when the bell was
// heard, or once it is known that it was not. A bell is only ever rung whole: a cue whose entry
// no longer calls for it just before its second, or whose second the clock has been set away
// from, is withdrawn, and one withdrawn too late rings whole and is logged so.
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
    // A bell whose Play was called: logged when its first sample is heard, or when it is known
    // that it will not be. note: what the output was when Play was called (OutputNote);
    // afterPlaying: a sound was still playing then, which Play let play on.
    void Rung(int entry, int dueSecond, const QTime& called, const QString& note,
              bool afterPlaying);
    // After each scheduler tick: the bells due at the next second are readied, and lines still
    // waiting for a report are written.
    void Ticked(const BellScheduler::Tick& tick, const QTime& clock);
    // The player's report of when a play's first sample was heard.
    void Heard(MciHeardAt at);
    // A play ended with a failure, in the words of the error box: the lines still waiting for
    // their report say so.
    void PlayFailed(const QString& why);

    // How long before its second a cue is checked against its entries and the clock once more.
    static constexpr std::chrono::milliseconds RecheckBefore{40};
    // How far the clock may have been set since a cue was readied before it is withdrawn.
    static constexpr std::chrono::milliseconds ClockStepLimit{100};
    // A line is written without the heard report once it has waited this long for it.
    static constexpr std::chrono::milliseconds ReportWait{1500};

private:
    struct Line
    {
        int entry;
        int dueSecond;
        QTime called;
        QString note;
        bool afterPlaying;
        std::chrono::steady_clock::time_point at;
    };
    static bool Matches(const Line& line, MciHeardAt heard);
    void Recheck();
    void Write(const Line& line, MciHeardAt heard);
    void WriteUnheard(const Line& line, const QString& why);
    bool Withdraw(); // true when it came too late and the cue rang whole
    bool ClockStepped() const;

    TMediaPlayer& m_player;
    std::function<std::vector<int>(int)> m_dueAt;
    std::optional<int> m_cuedSecond; // the second a cue was readied for
    int m_cuedEntry = 0;
    // A cue the recheck withdrew too late for a clock step, for the next Settle to return.
    std::optional<std::pair<int, int>> m_rangAhead;
    MciHeardAt m_cuedAt{};             // that second, on the steady clock
    std::vector<Line> m_waiting;       // lines waiting for the heard report
    std::vector<MciHeardAt> m_reports; // reports that came before their lines, the last few
    QObject m_context;                 // the recheck's timer dies with it
    QTimer m_recheck;
};
