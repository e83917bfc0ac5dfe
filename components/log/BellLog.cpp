/*
 * Turns bell, clock, error and desktop events into single log lines, each sent to its own logging
 * category. Times of day, delays and signed offsets are formatted by the three helpers, so they
 * read alike in every message. Warnings mark bells that were not heard or rung, failures, and a
 * clock or desktop that cannot be relied on; the rest is informational. UsePattern has to run
 * first for the lines to carry their timestamp.
 */
#include "BellLog.h"

#include <QString>
#include <QTime>

#include <cmath>
#include <cstdlib>

// QtInfoMsg is the lowest level enabled by default, so debug messages stay off unless logging
// rules turn them on.
Q_LOGGING_CATEGORY(lcBell, "morvando.bell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClock, "morvando.clock", QtInfoMsg)
Q_LOGGING_CATEGORY(lcError, "morvando.error", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "morvando.desktop", QtInfoMsg)

namespace {

constexpr int MsecsPerDay = 86400 * 1000;

QString Clock(int second)
{
    // Counts from midnight and wraps after a day: 3661 gives 01:01:01, 86400 gives 00:00:00.
    return QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
}

// Play called after midnight for a bell due before it still counts from that bell.
int PlayDelay(const QTime& called, int dueSecond)
{
    // The remainder can be negative, so a day is added and the remainder taken again, keeping the
    // result from 0 to just under a day. Due at 86399 (23:59:59) and called at 00:00:00.200, the
    // difference of -86398800 becomes 1200 ms.
    return ((called.msecsSinceStartOfDay() - dueSecond * 1000) % MsecsPerDay + MsecsPerDay) %
           MsecsPerDay;
}

QString Signed(double ms)
{
    // The sign is written by hand because number() puts none on positive values: 12.34 reads
    // +12.3.
    return (ms < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QString::number(std::abs(ms), 'f', 1);
}

} // namespace

namespace BellLog {

void UsePattern()
{
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-dd HH:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
}

void Rung(int entry, int dueSecond, const QTime& called, double heardMs)
{
    // nospace leaves the spacing to the literals, and noquote keeps quotation marks off the
    // QString parts. The plus before the Play delay can be fixed text since PlayDelay is never
    // negative.
    qCInfo(lcBell).noquote().nospace()
        << "entry " << entry << " (" << Clock(dueSecond) << ") rung, Play +"
        << PlayDelay(called, dueSecond) << " ms, heard " << Signed(heardMs) << " ms";
}

void NotHeard(int entry, int dueSecond, const QTime& called, const QString& why,
              std::optional<double> playedMs)
{
    qCWarning(lcBell).noquote().nospace()
        << "entry " << entry << " (" << Clock(dueSecond) << ") not heard: " << why << "; Play +"
        << PlayDelay(called, dueSecond) << " ms"
        << (playedMs ? QStringLiteral(", played ") + Signed(*playedMs) + QStringLiteral(" ms")
                     : QString());
}

void RungAhead(int entry, int dueSecond, const QString& why)
{
    qCInfo(lcBell).noquote().nospace()
        << "entry " << entry << " (" << Clock(dueSecond) << ") rung whole: " << why
        << ", after its sound had gone out";
}

void NotRung(int entry, int dueSecond, unsigned code)
{
    qCWarning(lcBell).noquote().nospace() << "entry " << entry << " (" << Clock(dueSecond)
                                          << ") not rung, Play failed (code " << code << ")";
}

void ClockJump(int fromSecond, int toSecond, int seconds)
{
    // The direction comes from the sign of seconds, not from comparing the two times, which would
    // mislead across midnight: 23:59:50 to 00:00:10 with 20 is a forward jump.
    QString line = QStringLiteral("%1 from %2 to %3 (%4 s)")
                       .arg(seconds < 0 ? QStringLiteral("back") : QStringLiteral("forward"),
                            Clock(fromSecond), Clock(toSecond))
                       .arg(std::abs(seconds));
    if (seconds > 0)
        line += QStringLiteral(", the bells between not rung");
    qCInfo(lcClock).noquote() << line;
}

void Failure(const QString& text)
{
    qCWarning(lcError).noquote() << text;
}

void Missed(int entry, int dueSecond)
{
    qCWarning(lcBell).noquote().nospace()
        << "entry " << entry << " (" << Clock(dueSecond) << ") not rung, the clock jumped over it";
}

void ClockSynchronised(std::optional<bool> synchronised)
{
    // The optional itself is tested first, as it must hold a value before it is dereferenced
    // below.
    if (!synchronised)
        qCWarning(lcClock) << "the system does not say whether its clock is synchronised";
    else if (*synchronised)
        qCInfo(lcClock) << "the system clock is synchronised";
    else
        qCWarning(lcClock) << "the system clock is not synchronised (the bells follow it as it is)";
}

void KeptAwake(const QString& keeper, const QString& why)
{
    // An empty keeper selects the warning, the one case in which why is used.
    if (!keeper.isEmpty())
        qCInfo(lcDesktop).noquote() << keeper << "keeps the machine awake while the bells are due";
    else
        qCWarning(lcDesktop).noquote().nospace() << "no desktop service keeps the machine awake ("
                                                 << why << "): it may suspend and miss bells";
}

} // namespace BellLog
