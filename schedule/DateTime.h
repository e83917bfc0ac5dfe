#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// The user's locale settings that the time routines follow.
struct TFormatSettings
{
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char('.');
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    bool hourLeadingZero = true; // "08:05:03" rather than "8:05:03"
    bool twelveHour = false;
    bool markerBeforeTime = false; // twelve-hour only: "PM 8:05:03"
};

// The settings of the user's locale (LC_TIME), read afresh at each call.
TFormatSettings SystemFormatSettings();
// The settings the program uses: the user's locale unless a test set others.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
void ResetFormatSettings();

// Parses a time of day as the locale allows; raises EConvertError "'%s' is not a valid time".
QTime StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());

// Formats a time of day in the user's long time format.
QString TimeToStr(const QDateTime& when, const TFormatSettings& fs = FormatSettings());
// The same time on the 24-hour clock with a leading zero: what the clock field holds.
QString TimeToStr24(const QDateTime& when, const TFormatSettings& fs = FormatSettings());

// The clock that Now() reads: the system's, unless a test installs another.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
};

QDateTime Now();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(const IClock* clock);
