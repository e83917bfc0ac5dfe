/*
 * Turns the time part of a date-time into text, either by the locale's clock, padding and marker
 * or always as padded 24-hour time. Both forms take the separator from the settings.
 */
#include "TimeFormat.h"

namespace {

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString TimeToStr(const QDateTime& when, const TFormatSettings& fs)
{
    // The parts of an invalid time are -1, so midnight is shown instead.
    const QTime time = when.time().isValid() ? when.time() : QTime(0, 0);
    int hour = time.hour();
    if (fs.twelveHour) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString result = fs.hourLeadingZero ? TwoDigits(hour) : QString::number(hour);
    result +=
        fs.timeSeparator + TwoDigits(time.minute()) + fs.timeSeparator + TwoDigits(time.second());
    if (!fs.twelveHour)
        return result;
    // This needs the original hour, since the folded one no longer tells morning from afternoon.
    const QString& marker = time.hour() < 12 ? fs.timeAMString : fs.timePMString;
    if (marker.isEmpty())
        return result;
    return fs.markerBeforeTime ? marker + QLatin1Char(' ') + result
                               : result + QLatin1Char(' ') + marker;
}

QString TimeToStr24(const QDateTime& when, const TFormatSettings& fs)
{
    const QTime time = when.time().isValid() ? when.time() : QTime(0, 0);
    return TwoDigits(time.hour()) + fs.timeSeparator + TwoDigits(time.minute()) + fs.timeSeparator +
           TwoDigits(time.second());
}
