#include "BellLog.h"

#include <QString>
#include <QTime>

#include <cmath>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcBell, "morvando.bell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClock, "morvando.clock", QtInfoMsg)
Q_LOGGING_CATEGORY(lcError, "morvando.error", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "morvando.desktop", QtInfoMsg)

namespace {

constexpr int MsecsPerDay = 86400 * 1000;

QString Clock(int second)
{
    return QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

namespace BellLog {

void UsePattern()
{
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-dd HH:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
}

void Rung(int entry, int dueSecond, const QTime& called, std::optional<double> heardMs,
          const QString& note)
{
    // Play called after midnight for a bell due before it still counts from that bell.
    const int delay =
        ((called.msecsSinceStartOfDay() - dueSecond * 1000) % MsecsPerDay + MsecsPerDay) %
        MsecsPerDay;
    const QString heard = heardMs
                              ? QStringLiteral("heard %1%2 ms")
                                    .arg(*heardMs < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                                    .arg(std::abs(*heardMs), 0, 'f', 1)
                              : QStringLiteral("heard: not reported");
    qCInfo(lcBell).noquote().nospace()
        << "entry " << entry << " (" << Clock(dueSecond) << ") rung, Play +" << delay << " ms, "
        << heard << (note.isEmpty() ? QString() : QStringLiteral(", ") + note);
}

void RungAhead(int entry, int dueSecond)
{
    qCInfo(lcBell).noquote().nospace()
        << "entry " << entry << " (" << Clock(dueSecond)
        << ") rung whole: it was changed in the last moment, after its sound had gone out";
}

void NotRung(int entry, int dueSecond, unsigned code)
{
    qCWarning(lcBell).noquote().nospace() << "entry " << entry << " (" << Clock(dueSecond)
                                          << ") not rung, Play failed (code " << code << ")";
}

void ClockJump(int fromSecond, int toSecond, int seconds)
{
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
    if (!synchronised)
        qCWarning(lcClock) << "the system does not say whether its clock is synchronised";
    else if (*synchronised)
        qCInfo(lcClock) << "the system clock is synchronised";
    else
        qCWarning(lcClock) << "the system clock is not synchronised (the bells follow it as it is)";
}

void KeptAwake(const QString& keeper, const QString& why)
{
    if (!keeper.isEmpty())
        qCInfo(lcDesktop).noquote() << keeper << "keeps the machine awake while the bells are due";
    else
        qCWarning(lcDesktop).noquote().nospace() << "no desktop service keeps the machine awake ("
                                                 << why << "): it may suspend and miss bells";
}

} // namespace BellLog
