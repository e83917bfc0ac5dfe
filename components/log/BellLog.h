#pragma once

#include <QLoggingCategory>

#include <optional>

class QString;
class QTime;

// The technician's record of what the bells did: one line per event on standard error, which
// the desktop session's journal keeps. Nothing is written anywhere else.
Q_DECLARE_LOGGING_CATEGORY(lcBell)
Q_DECLARE_LOGGING_CATEGORY(lcClock)
Q_DECLARE_LOGGING_CATEGORY(lcError)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

namespace BellLog {

// Every line starts with the local date and time and its category; QT_MESSAGE_PATTERN, when
// set, still takes precedence.
void UsePattern();
// A bell the room heard: its entry, the second it was due, when Play was called, and when its
// first sample was heard by the sound server's report, in ms from the second.
void Rung(int entry, int dueSecond, const QTime& called, double heardMs);
// A bell whose Play was called but that nobody heard, and why ("the previous sound was still
// playing"); playedMs: when the server played it, where it did (into a muted output).
void NotHeard(int entry, int dueSecond, const QTime& called, const QString& why,
              std::optional<double> playedMs = std::nullopt);
// A bell readied for its second whose sound had gone to the sound server before it could be
// withdrawn: it rang whole all the same, and why it should not have ("it was changed in the
// last moment").
void RungAhead(int entry, int dueSecond, const QString& why);
// A bell whose Play the sound service refused, with the service's result code.
void NotRung(int entry, int dueSecond, unsigned code);
// A clock step the scheduler followed; the bells of the seconds skipped forward are not rung.
void ClockJump(int fromSecond, int toSecond, int seconds);
// A failure, in the words of the error box.
void Failure(const QString& text);
// A bell whose second a forward clock jump (a suspend, a clock set on) passed over.
void Missed(int entry, int dueSecond);
// Whether the system clock is synchronised; nullopt when the system would not say.
void ClockSynchronised(std::optional<bool> synchronised);
// The desktop service that keeps the machine from suspending ("the desktop portal"), or, with
// an empty name, that none does and why.
void KeptAwake(const QString& keeper, const QString& why);

} // namespace BellLog
