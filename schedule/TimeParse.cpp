/*
 * Reads a time of day from free text, from left to right with one scanner. ScanTime takes an
 * optional marker, the hour, optional further parts and a marker at the end if none came first,
 * then checks the ranges. It reports failure as an empty optional, which StrToTime turns into
 * EConvertError.
 */
#include "TimeParse.h"

#include "Errors.h"

#include <optional>

namespace {

// A scanner over the text of StrToTime; every method leaves the position unchanged on failure.
class TimeScanner
{
public:
    // Only a reference is kept, so the text must outlive the scanner.
    explicit TimeScanner(const QString& text) : m_text(text) {}

    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    bool scanChar(QChar c)
    {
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
            // Growth stops once Cap is reached, so value stays below 10000000 and cannot overflow
            // however many digits follow. The remaining digits are still consumed.
            if (value < Cap)
                value = value * 10 + (c.unicode() - u'0');
            ++m_pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return value < Cap ? value : Cap;
    }

    // The morning or afternoon marker; the longest that matches wins (ties: morning).
    std::optional<bool> scanMarker(const TFormatSettings& fs)
    {
        skipSpaces();
        // Even indexes are morning and odd ones afternoon, which the i % 2 test below relies on.
        // The English markers are accepted in any locale.
        const QString candidates[] = {fs.timeAMString, fs.timePMString, QStringLiteral("AM"),
                                      QStringLiteral("PM")};
        qsizetype bestLength = 0;
        bool bestIsPm = false;
        for (int i = 0; i < 4; ++i) {
            const QString& marker = candidates[i];
            // Requiring a strictly longer match makes the earlier candidate win a tie. If the
            // locale's marker is "p", the text "PM" still matches whole, where taking only "p"
            // would leave an "M" that fails the parse.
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
    // Minutes and seconds may be missing and count as 0, so "8" is 08:00:00. Once a separator is
    // read a number must follow, so "08:05:  " is refused.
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
            if (scan.scanChar(fs.decimalSeparator)) {
                const std::optional<int> ms = scan.scanNumber();
                if (!ms)
                    return std::nullopt;
                msec = *ms;
            }
        }
    }
    // A marker in front rules out a second one: in "AM 8 PM" the "PM" is left over and the text is
    // refused.
    if (!pm)
        pm = scan.scanMarker(fs);
    scan.skipSpaces();
    if (!scan.atEnd())
        return std::nullopt;
    // With a marker the hour must be 1 to 12, whatever fs.twelveHour says; without one it is read
    // on the 24-hour clock. 12 becomes 0 before the afternoon adds 12, so "12 AM" gives 0, "12 PM"
    // 12 and "8 PM" 20.
    if (pm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (hour == 12)
            hour = 0;
        if (*pm)
            hour += 12;
    }
    if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000)
        return std::nullopt;
    return QTime(hour, minute, second, msec);
}

} // namespace

QTime StrToTime(const QString& text, const TFormatSettings& fs)
{
    if (const std::optional<QTime> time = ScanTime(text, fs))
        return *time;
    throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text).toStdString());
}
