#pragma once

#include "FormatSettings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Decides which bells ring at a scheduler tick. It compares every second after the last one it
// compared up to the clock's, so late or merged ticks lose no bell and no second rings twice;
// a clock that went back, or forward by more than MaxCatchUpSeconds, is followed from its new
// second without replaying or flooding; the bells it passed over going forward are listed as
// missed. Entries that do not parse are skipped and reported once
// per invalid text.
class BellScheduler
{
public:
    static constexpr int MaxCatchUpSeconds = 5;
    // How far ahead a tick tells the bells to come: time enough for the player to wake an output
    // that sleeps between bells before the first of them.
    static constexpr int LookAheadSeconds = 6;

    // A step of the clock that the scheduler followed without comparing the seconds between.
    struct Jump
    {
        int from = 0; // the last second compared before the step, 0..86399
        int to = 0;   // the clock's second after it
        // The step, negative when it went back: by the full date and time when the caller gave
        // them, else the shorter way round the day.
        int seconds = 0;
    };

    struct Tick
    {
        std::vector<int> rang;       // entry numbers in the order they act (may repeat seconds)
        std::vector<int> rangSecond; // the second of the day each of them was due, 0..86399
        std::vector<QString> errors; // new error messages to report (already with no full stop)
        std::optional<Jump> jump;    // set when this tick followed a clock that went back or far on
        // The entries a forward jump passed over, in the order they would have rung, each with
        // its second: due after the last second compared and before the clock's.
        std::vector<int> missed;
        std::vector<int> missedSecond;
        // The entries due at the nearest second with any within LookAheadSeconds after the
        // clock's, as they read now, in check order: the bells a tick ahead will ring unless an
        // entry is changed meanwhile. Empty when none is due that soon.
        std::vector<int> coming;
        int comingSecond = 0; // that second, 0..86399
        int nextSecond = 0;   // the second after the clock's, 0..86399
    };

    // clockText: the clock field's text; entryText(N): entry N's text, N = 1..24; fs: the
    // settings both are parsed with. elapsedSeconds: how far the wall clock went since the last
    // tick by its full date and time, when the caller knows it. A step of the clock is then
    // measured by it rather than the shorter way round the day, so that a machine asleep from
    // the afternoon to the next morning steps forward and lists the evening's bells.
    Tick tick(const QString& clockText, const std::function<QString(int)>& entryText,
              const TFormatSettings& fs, std::optional<std::int64_t> elapsedSeconds = std::nullopt);

    // The entries due at a second (0..86399) as they read now, in check order; entries that do
    // not parse are left out and not reported.
    static std::vector<int> DueAt(int second, const std::function<QString(int)>& entryText,
                                  const TFormatSettings& fs);

    // Forgets the last compared second (the next tick compares only the current one).
    void reset();
    std::optional<int> lastSecond() const { return m_last; }

private:
    std::optional<int> m_last; // second of the day, 0..86399
    // The invalid text last reported, per entry number (index 0 unused) and for the clock;
    // empty while the text parses, so a text that was valid in between is reported again.
    std::array<std::optional<QString>, 25> m_reportedEntry{};
    std::optional<QString> m_reportedClock;
};
