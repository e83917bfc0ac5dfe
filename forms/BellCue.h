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
#include <vector>

class TMediaPlayer;

// The bells of the next second readied a tick ahead, so that each is heard on its second; and
// each rung bell's line in the bell log, written once the sound server has told when the bell
// was heard. A bell is only ever rung whole: a cue whose entry no longer calls for it just
// before its second is withdrawn, and one withdrawn too late rings whole and is logged so.
class BellCue
{
public:
    // dueAt(second): the entries due at that second as they read now.
    BellCue(TMediaPlayer& player, std::function<std::vector<int>(int)> dueAt);
    BellCue(const BellCue&) = delete;
    BellCue& operator=(const BellCue&) = delete;

    // A bell whose Play was called: logged when its first sample is heard.
    void Rung(int entry, int dueSecond, const QTime& called, const QString& note);
    // After each scheduler tick: a cue no bell of this tick took up is withdrawn, the bells due
    // at the next second are readied, and lines still waiting for a report are written.
    void Ticked(const BellScheduler::Tick& tick, const QTime& clock);
    // The player's report of when a play's first sample was heard.
    void Heard(MciHeardAt at);

    // How long before its second a cue is checked against its entries once more.
    static constexpr std::chrono::milliseconds RecheckBefore{40};

private:
    struct Line
    {
        int entry;
        int dueSecond;
        QTime called;
        QString note;
        std::chrono::steady_clock::time_point at;
    };
    static bool Matches(const Line& line, MciHeardAt heard);
    void Recheck();
    void Write(const Line& line, std::optional<MciHeardAt> heard);
    void Withdraw();

    TMediaPlayer& m_player;
    std::function<std::vector<int>(int)> m_dueAt;
    std::optional<int> m_cuedSecond; // the second a cue was readied for
    int m_cuedEntry = 0;
    std::vector<Line> m_waiting;       // lines waiting for the heard report
    std::vector<MciHeardAt> m_reports; // reports that came before their lines, the last few
    QObject m_context;                 // the recheck's timer dies with it
    QTimer m_recheck;
};
