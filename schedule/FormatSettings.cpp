#include "FormatSettings.h"

#include <QLocale>

namespace {

// A separator must stand apart from the numbers and the blanks the parser skips.
bool UsableSeparator(QChar c)
{
    return !c.isNull() && !c.isSpace() && !c.isDigit() && !c.isLetter() && c != QLatin1Char('\'') &&
           c.isPrint();
}

// The user's locale, except that times are always written and read with ':': the time fields
// and the built-in timetable use it, whatever the locale's own separator.
TFormatSettings ProgramSettings()
{
    TFormatSettings fs = SystemFormatSettings();
    fs.timeSeparator = QLatin1Char(':');
    return fs;
}

struct SettingsHolder
{
    TFormatSettings settings = ProgramSettings();
};

SettingsHolder& Holder()
{
    static SettingsHolder holder;
    return holder;
}

} // namespace

TFormatSettings SystemFormatSettings()
{
    TFormatSettings fs;
    const QLocale locale = QLocale::system();
    QString pattern = locale.timeFormat(QLocale::LongFormat);
    if (!pattern.contains(QLatin1Char('h'), Qt::CaseInsensitive))
        pattern = locale.timeFormat(QLocale::ShortFormat);

    // Find the hour field and the AM/PM field outside quoted literals.
    qsizetype hourAt = -1;
    qsizetype hourLength = 0;
    bool hourIsTwelve = false;
    qsizetype markerAt = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (hourAt < 0 && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
            hourAt = i;
            hourIsTwelve = c == QLatin1Char('h');
            while (i < pattern.size() && pattern.at(i) == c) {
                ++hourLength;
                ++i;
            }
            --i;
        } else if (markerAt < 0 && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
            markerAt = i;
        }
    }
    if (hourAt < 0)
        return fs;

    fs.hourLeadingZero = hourLength >= 2;
    fs.twelveHour = hourIsTwelve && markerAt >= 0;
    fs.markerBeforeTime = fs.twelveHour && markerAt < hourAt;
    const qsizetype afterHour = hourAt + hourLength;
    if (afterHour < pattern.size() && UsableSeparator(pattern.at(afterHour)))
        fs.timeSeparator = pattern.at(afterHour);

    if (!locale.amText().isEmpty())
        fs.timeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        fs.timePMString = locale.pmText();
    const QString decimal = locale.decimalPoint();
    if (decimal.size() == 1 && UsableSeparator(decimal.at(0)))
        fs.decimalSeparator = decimal.at(0);
    return fs;
}

const TFormatSettings& FormatSettings()
{
    return Holder().settings;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    Holder().settings = settings;
}

void ResetFormatSettings()
{
    Holder().settings = ProgramSettings();
}
