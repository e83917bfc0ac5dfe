/*
 * Turns text into a time of day and back under given format settings, and derives such settings
 * from the system locale. Parsing scans the text from left to right, then checks the ranges; the
 * scanning helpers report failure as an empty optional, and StrToTime turns that into an
 * exception. One shared settings object is built on first use and lasts until it is replaced or
 * reset.
 */
#include "DateTime.h"

#include "Errors.h"

#include <QLocale>

#include <optional>

namespace {

// A scanner over the text of StrToTime; every method leaves the position unchanged on failure.
class TimeScanner
{
public:
    explicit TimeScanner(const QString& text) : m_text(text) {}

    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    bool scanChar(QChar c)
    {
        // Blanks stay consumed even when the character does not match, which changes nothing for
        // the next scan, as it skips blanks first.
        skipSpaces();
        if (atEnd() || m_text.at(m_pos) != c)
            return false;
        ++m_pos;
        return true;
    }

    // One or more ASCII digits; values beyond Cap stay at Cap, which every range check refuses.
    std::optional<int> scanNumber()
    {
        static constexpr int Cap = 1000000;
        skipSpaces();
        int value = 0;
        qsizetype digits = 0;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            // Growth stops at Cap, so value never exceeds 9999999 and cannot overflow an int;
            // further digits are still consumed. "12345678" stops growing at 1234567 and returns
            // 1000000.
            if (value < Cap)
                value = value * 10 + (c.unicode() - u'0');
            ++m_pos;
            ++digits;
        }
        // Counting the digits tells "0" from no number at all.
        if (digits == 0)
            return std::nullopt;
        return value < Cap ? value : Cap;
    }

    // The morning or afternoon marker; the longest that matches wins (ties: morning).
    std::optional<bool> scanMarker(const TFormatSettings& fs)
    {
        skipSpaces();
        // Morning and afternoon alternate, so an odd index means afternoon; the English markers
        // are accepted whatever the settings hold.
        const QString candidates[] = {fs.timeAMString, fs.timePMString, QStringLiteral("AM"),
                                      QStringLiteral("PM")};
        qsizetype bestLength = 0;
        bool bestIsPm = false;
        for (int i = 0; i < 4; ++i) {
            const QString& marker = candidates[i];
            if (marker.isEmpty() || marker.size() <= bestLength ||
                marker.size() > m_text.size() - m_pos)
                continue;
            if (QStringView(m_text)
                    .mid(m_pos, marker.size())
                    .compare(marker, Qt::CaseInsensitive) == 0) {
                bestLength = marker.size();
                bestIsPm = (i % 2) == 1;
            }
        }
        if (bestLength == 0)
            return std::nullopt;
        m_pos += bestLength;
        return bestIsPm;
    }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

// Parts left out count as 0, so "8" is 08:00:00, but a separator once read needs a number after
// it, so "8:" is refused.
std::optional<QTime> ScanTime(const QString& text, const TFormatSettings& fs)
{
    TimeScanner scan(text);
    std::optional<bool> pm = scan.scanMarker(fs);
    const std::optional<int> hourScanned = scan.scanNumber();
    if (!hourScanned)
        return std::nullopt;
    int hour = *hourScanned;
    int minute = 0;
    int second = 0;
    int msec = 0;
    if (scan.scanChar(fs.timeSeparator)) {
        const std::optional<int> m = scan.scanNumber();
        if (!m)
            return std::nullopt;
        minute = *m;
        if (scan.scanChar(fs.timeSeparator)) {
            const std::optional<int> s = scan.scanNumber();
            if (!s)
                return std::nullopt;
            second = *s;
            // The digits are a count of milliseconds, not a decimal fraction: with '.' as the
            // separator, "8:00:00.5" is 5 ms past eight.
            if (scan.scanChar(fs.decimalSeparator)) {
                const std::optional<int> ms = scan.scanNumber();
                if (!ms)
                    return std::nullopt;
                msec = *ms;
            }
        }
    }
    // A marker is looked for here only when none came first, so "AM 8 AM" leaves text over and is
    // refused.
    if (!pm)
        pm = scan.scanMarker(fs);
    scan.skipSpaces();
    if (!scan.atEnd())
        return std::nullopt;
    // With a marker only 1 to 12 are valid hours. Turning 12 into 0 first makes 12 AM hour 0 and
    // 12 PM hour 12, while 1 PM becomes 13.
    if (pm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (hour == 12)
            hour = 0;
        if (*pm)
            hour += 12;
    }
    // Numbers held at Cap are refused here too; no lower bound is needed, as the scanner accepts
    // no sign.
    if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000)
        return std::nullopt;
    return QTime(hour, minute, second, msec);
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A separator must stand apart from the numbers and the blanks the parser skips.
bool UsableSeparator(QChar c)
{
    // The quote is excluded because it opens literal text in a Qt time pattern.
    return !c.isNull() && !c.isSpace() && !c.isDigit() && !c.isLetter() && c != QLatin1Char('\'') &&
           c.isPrint();
}

TFormatSettings SystemFormatSettingsImpl();

// The user's locale, except that times are always written and read with ':': the time fields
// and the built-in timetable use it, whatever the locale's own separator.
TFormatSettings ProgramSettings()
{
    TFormatSettings fs = SystemFormatSettingsImpl();
    fs.timeSeparator = QLatin1Char(':');
    return fs;
}

struct SettingsHolder
{
    TFormatSettings settings = ProgramSettings();
};

SettingsHolder& Holder()
{
    // Built on the first call, so the locale is not read during static initialisation.
    static SettingsHolder holder;
    return holder;
}

const IClock* g_clock = nullptr;

} // namespace

TFormatSettings SystemFormatSettings()
{
    return SystemFormatSettingsImpl();
}

namespace {

TFormatSettings SystemFormatSettingsImpl()
{
    TFormatSettings fs;
    const QLocale locale = QLocale::system();
    // The long format is preferred; the short one is used only when the long one names no hour.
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
        // Only the first run of hour letters counts, and its case matters: 'H' is always the
        // 24-hour form, while 'h' means twelve hours only together with an AM/PM field.
        if (hourAt < 0 && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
            hourAt = i;
            hourIsTwelve = c == QLatin1Char('h');
            while (i < pattern.size() && pattern.at(i) == c) {
                ++hourLength;
                ++i;
            }
            // Steps back onto the last hour letter, since the loop's own increment would otherwise
            // skip the character after it, perhaps an opening quote.
            --i;
        } else if (markerAt < 0 && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
            markerAt = i;
        }
    }
    if (hourAt < 0)
        return fs;

    fs.hourLeadingZero = hourLength >= 2;
    // "h:mm:ss AP" gives twelve hours, no leading zero and the marker last; "AP hh:mm" gives a
    // leading zero and the marker first.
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
    // The setting holds a single character, so a longer decimal point leaves the default in place.
    if (decimal.size() == 1 && UsableSeparator(decimal.at(0)))
        fs.decimalSeparator = decimal.at(0);
    return fs;
}

} // namespace

// The reference is to the shared object, so one that a caller keeps shows later changes as well.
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
    // Reads the system locale afresh instead of going back to a saved copy.
    Holder().settings = ProgramSettings();
}

QTime StrToTime(const QString& text, const TFormatSettings& fs)
{
    if (const std::optional<QTime> time = ScanTime(text, fs))
        return *time;
    // The message has no full stop; BellScheduler passes it on as it stands.
    throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text).toStdString());
}

QString TimeToStr(const QDateTime& when, const TFormatSettings& fs)
{
    // An invalid date and time is written as midnight.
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
    // Chosen by the unfolded hour, since the folded one no longer tells morning from afternoon:
    // 00:05:09 gets the morning marker.
    const QString& marker = time.hour() < 12 ? fs.timeAMString : fs.timePMString;
    if (marker.isEmpty())
        return result;
    return fs.markerBeforeTime ? marker + QLatin1Char(' ') + result
                               : result + QLatin1Char(' ') + marker;
}

// Takes only the separator from the settings and always writes two-digit 24-hour fields, so no
// marker is needed to read the text back.
QString TimeToStr24(const QDateTime& when, const TFormatSettings& fs)
{
    const QTime time = when.time().isValid() ? when.time() : QTime(0, 0);
    return TwoDigits(time.hour()) + fs.timeSeparator + TwoDigits(time.minute()) + fs.timeSeparator +
           TwoDigits(time.second());
}

QDateTime Now()
{
    return g_clock ? g_clock->now() : QDateTime::currentDateTime();
}

void SetClock(const IClock* clock)
{
    g_clock = clock;
}
