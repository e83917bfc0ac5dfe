#pragma once

#include "MultimediaService.h"

#include <QString>
#include <QTime>

#include <chrono>
#include <vector>

// Each bell's line in the bell log, written once the sound server has told when the bell was
// heard, or once it is known that it was not: the play failed, or no report came in time. A
// report is matched to the lines of the bells it can belong to; one that comes before its line
// (a readied bell is heard at its second, before the tick that plays it) is kept for a while.
class BellLines
{
public:
    // A bell whose Play was called. note: what the output was when Play was called
    // (OutputNote); afterPlaying: a sound was still playing then, which Play let play on.
    void Rung(int entry, int dueSecond, const QTime& called, const QString& note,
              bool afterPlaying);
    // The player's report of when a play's first sample was heard.
    void Heard(MciHeardAt at);
    // A play ended with a failure, in the words of the error box: the lines still waiting for
    // their report say so.
    void PlayFailed(const QString& why);
    // At each scheduler tick: lines that waited ReportWait for their report are written.
    void Expire();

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
    static void Write(const Line& line, MciHeardAt heard);
    static void WriteUnheard(const Line& line, const QString& why);

    std::vector<Line> m_waiting;       // lines waiting for the heard report
    std::vector<MciHeardAt> m_reports; // reports that came before their lines, the last few
};
