#pragma once

#include <QChar>
#include <QString>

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
