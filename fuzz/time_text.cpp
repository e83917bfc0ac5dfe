// Any bytes, read as UTF-8 and as Latin-1, through the time-of-day text routines: fitting a text
// into a field, reading it back, and parsing it as a time under two locales.
#include "Errors.h"
#include "TimeFormat.h"
#include "TimeParse.h"
#include "TimeText.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Parse(const QString& text, const TFormatSettings& fs)
{
    QTime time;
    try {
        time = StrToTime(text, fs);
    } catch (const EConvertError&) {
        return;
    }
    Check(time.isValid());
    // What the clock field would show of that time parses back to the same whole second.
    const QString shown = TimeToStr24(QDateTime(QDate(2026, 9, 1), time), fs);
    const QTime again = StrToTime(shown, fs);
    Check(again == QTime(time.hour(), time.minute(), time.second()));
}

void Exercise(const QString& text)
{
    for (const QChar separator : {QLatin1Char(':'), QLatin1Char('.')}) {
        const QString shown = TimeText::Fit(text, separator);
        Check(shown.size() == TimeText::Length);
        Check(shown.at(2) == separator && shown.at(5) == separator);
        const QString read = TimeText::Read(shown);
        Check(read.size() == TimeText::Length && !read.contains(TimeText::Blank));
        const int empty = TimeText::FirstEmptyRequired(shown);
        Check(empty == -1 || TimeText::IsRequiredPosition(empty));
    }
    TFormatSettings twentyFour;
    Parse(text, twentyFour);
    TFormatSettings twelve;
    twelve.twelveHour = true;
    twelve.hourLeadingZero = false;
    twelve.timeSeparator = QLatin1Char('.');
    twelve.decimalSeparator = QLatin1Char(',');
    twelve.timeAMString = QString::fromUtf8("до полудня");
    twelve.timePMString = QStringLiteral("PM");
    Parse(text, twelve);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    Exercise(QString::fromUtf8(bytes, length));
    Exercise(QString::fromLatin1(bytes, length));
    return 0;
}
