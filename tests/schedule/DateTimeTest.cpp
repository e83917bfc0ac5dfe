/*
 * Checks how times are read from text and written back, how the format settings steer both, and
 * how the current time can be replaced. Parsing is tested with fixed valid and invalid texts and
 * then against a separate regular-expression reading of the same grammar on random texts.
 * Formatting tests feed their output back into the parser, so the two must agree on separators,
 * markers and the 12-hour clock. The settings and the clock used by default are shared by the
 * whole program, so tests that replace them put them back before they end.
 */
#include "Clock.h"
#include "Errors.h"
#include "FormatSettings.h"
#include "SteppedClock.h"
#include "TimeFormat.h"
#include "TimeParse.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>
#include <string>

namespace {

// Differs from the defaults in separators and markers only; the 24-hour clock and the leading zero
// stay as they are. The markers end in a full stop, which is also the time separator here.
TFormatSettings German()
{
    TFormatSettings fs;
    fs.timeSeparator = QLatin1Char('.');
    fs.decimalSeparator = QLatin1Char(',');
    fs.timeAMString = QStringLiteral("vorm.");
    fs.timePMString = QStringLiteral("nachm.");
    return fs;
}

struct ParseCase
{
    const char* text;
    // Parts left out of the text are expected as zero, so "8" means 08:00:00.000.
    int hour, minute, second, msec;
};

class StrToTimeValidTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(StrToTimeValidTest, Parses)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(StrToTime(QString::fromUtf8(c.text), TFormatSettings{}),
              QTime(c.hour, c.minute, c.second, c.msec));
}

// Blanks may surround any number or marker, and leading zeros do not count towards a number's
// size. Milliseconds are a plain number, not a decimal fraction: ".5" is 5 ms and ".25" is 25 ms.
// With a marker, 12 AM is hour 0, 12 PM stays 12 and 1 PM is 13.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToTimeValidTest,
    ::testing::Values(ParseCase{"08:05:03", 8, 5, 3, 0}, ParseCase{" 8:05:03", 8, 5, 3, 0},
                      ParseCase{"8 :05:03", 8, 5, 3, 0}, ParseCase{"0 :00:00", 0, 0, 0, 0},
                      ParseCase{"08: 5: 3", 8, 5, 3, 0}, ParseCase{"  8 : 05 : 03  ", 8, 5, 3, 0},
                      ParseCase{"8", 8, 0, 0, 0}, ParseCase{"8:05", 8, 5, 0, 0},
                      ParseCase{"23:59:59.999", 23, 59, 59, 999},
                      ParseCase{"8:05:03.5", 8, 5, 3, 5},
                      ParseCase{"0000000000000000000008:05:03", 8, 5, 3, 0},
                      ParseCase{"12:00 AM", 0, 0, 0, 0}, ParseCase{"12:00 PM", 12, 0, 0, 0},
                      ParseCase{"1 pm", 13, 0, 0, 0}, ParseCase{"11:59:59 Am", 11, 59, 59, 0},
                      ParseCase{"PM 12:30", 12, 30, 0, 0}, ParseCase{"  am  7:15:00", 7, 15, 0, 0},
                      ParseCase{"8:05:03.25PM", 20, 5, 3, 25}));

class StrToTimeInvalidTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(StrToTimeInvalidTest, RaisesConvertErrorNamingTheText)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        const QTime t = StrToTime(text, TFormatSettings{});
        // Reached only when parsing did not throw; the value it produced helps to find the wrongly
        // accepted text.
        ADD_FAILURE() << "parsed as " << t.toString().toStdString();
    } catch (const EConvertError& error) {
        // The message quotes the text exactly as given, blanks included.
        EXPECT_EQ(QString::fromStdString(error.what()),
                  QStringLiteral("'") + text + QStringLiteral("' is not a valid time"));
    }
}

// Refused are numbers out of range, hours outside 1 to 12 with a marker, two markers, a separator
// with no number after it, a blank inside a number or marker, signs, and tabs. Digits outside
// ASCII, such as the full-width 8, are not numbers here. The twenty-digit numbers do not fit in 64
// bits and must be refused rather than wrap round to a valid value.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToTimeInvalidTest,
    ::testing::Values("", "   ", "  :  :  ", " 8:  :03", "25:00:00", "24:00:00", "08:60:00",
                      "08:00:60", "8:05:03.1000", "0 AM", "13 PM", "AM", "AM PM 8", "8 AM PM",
                      "PM 8 AM", "8:", "8::05", "8:05:", "8:05:03.", "8:05:03:00", "08:05:03x",
                      "x08:05:03", "8.05.03", "-1:00", "+8:00", "8:05:03,5", "\t8:00", "8 0:00:00",
                      "99999999999999999999:00:00", "8:99999999999999999999:00",
                      "8:00:00.99999999999999999999", "\xd9\xa8:05:03", "８:05:03", "8:05:03 A M"));

TEST(StrToTimeTest, FollowsTheLocaleSeparatorsAndMarkers)
{
    const TFormatSettings fs = German();
    EXPECT_EQ(StrToTime(QStringLiteral("8.05.03,5"), fs), QTime(8, 5, 3, 5));
    EXPECT_EQ(StrToTime(QStringLiteral("nachm. 3.00"), fs), QTime(15, 0));
    EXPECT_EQ(StrToTime(QStringLiteral("3.00 NACHM."), fs), QTime(15, 0));
    EXPECT_EQ(StrToTime(QStringLiteral("3.00 PM"), fs), QTime(15, 0)); // English markers too
    // The locale's separators replace the default ones instead of being added to them, unlike the
    // markers.
    EXPECT_THROW(StrToTime(QStringLiteral("8:05:03"), fs), EConvertError);
    EXPECT_THROW(StrToTime(QStringLiteral("8.05.03.5"), fs), EConvertError);
}

TEST(StrToTimeTest, TakesTheLongestMarkerThatFits)
{
    TFormatSettings fs;
    fs.timeAMString = QStringLiteral("A");
    fs.timePMString = QStringLiteral("P");
    // "A" also fits the start of "AM". Taking the shorter marker would leave an "M" behind, and
    // the text would be refused.
    EXPECT_EQ(StrToTime(QStringLiteral("8 AM"), fs), QTime(8, 0));
    EXPECT_EQ(StrToTime(QStringLiteral("8 p"), fs), QTime(20, 0));
}

TEST(StrToTimeTest, HugeTextIsRefusedSafely)
{
    EXPECT_THROW(StrToTime(QString(200000, QLatin1Char('9')), TFormatSettings{}), EConvertError);
    // The first half of a surrogate pair with no second half, so the text is not valid UTF-16. It
    // must end in the ordinary conversion error too.
    const QChar lone[] = {QChar(0xD800), QLatin1Char('8')};
    EXPECT_THROW(StrToTime(QString(lone, 2), TFormatSettings{}), EConvertError);
}

// The time grammar read another way, as a regular expression over texts with the default
// settings: markers "AM" and "PM" in any case, ':' between the numbers, '.' before milliseconds.
std::optional<QTime> ReferenceTime(const std::string& text)
{
    // Groups 1 and 6 are the leading and trailing marker, and 2 to 5 are hour, minute, second and
    // milliseconds. The optional parts are nested, so milliseconds can follow only seconds. Being
    // static, the expression is compiled once for the thousands of calls.
    static const std::regex grammar(
        R"(^ *(?:(am|pm) *)?(\d+)(?: *: *(\d+)(?: *: *(\d+)(?: *\. *(\d+))?)?)? *(?:(am|pm) *)?$)",
        std::regex::icase);
    std::smatch m;
    // The pattern itself allows a marker at both ends, so that case is ruled out here.
    if (!std::regex_match(text, m, grammar) || (m[1].matched && m[6].matched))
        return std::nullopt;
    const auto number = [&m](int i) -> long long {
        if (!m[i].matched)
            return 0;
        std::string digits = m[i].str();
        // Strips leading zeros but keeps at least one digit: "0000000000007" becomes "7". For
        // "000" nothing but zeros is found, and the limit of size - 1 leaves "0".
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        // More than nine digits after stripping is far above any limit checked below, so a fixed
        // large value stands for them all and stoll cannot overflow.
        return digits.size() > 9 ? 1000000000LL : std::stoll(digits);
    };
    long long hour = number(2);
    const long long minute = number(3), second = number(4), msec = number(5);
    const std::ssub_match& marker = m[1].matched ? m[1] : m[6];
    if (marker.matched) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon's 12 hours are added: 12 AM gives 0,
        // 12 PM gives 12 and 1 PM gives 13.
        hour = hour % 12 + (std::tolower(marker.str()[0]) == 'p' ? 12 : 0);
    }
    // Checked while the values are still long long, so the casts to int below cannot cut a large
    // number down to a valid one.
    if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000)
        return std::nullopt;
    return QTime(int(hour), int(minute), int(second), int(msec));
}

TEST(StrToTimeTest, AgreesWithTheGrammarOnRandomTexts)
{
    // Texts shaped like times (blanks, markers, numbers in and out of range, separators), a third
    // of them then damaged by a piece put in at random or a character taken out.
    QRandomGenerator random(20240901);
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[random.bounded(int(choices.size()))]);
    };
    // The empty string is listed twice to make it come up half the time.
    const auto blank = [&] { return pick({"", "", " ", "  "}); };
    const auto number = [&] {
        return pick({"0", "8", "08", "12", "13", "23", "24", "59", "60", "999", "0000000000007"});
    };
    const auto marker = [&] {
        return random.bounded(3) == 0 ? pick({"AM", "pm", "Am"}) + blank() : "";
    };
    int parsed = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string text = blank() + marker() + number();
        for (int part = random.bounded(3); part > 0; --part)
            text += blank() + ":" + blank() + number();
        // Added whether or not there are seconds, so "8.59" also turns up and has to be refused.
        if (random.bounded(4) == 0)
            text += "." + number();
        text += blank() + marker();
        if (random.bounded(3) == 0) {
            // The position may be one past the last character, which allows a piece to be
            // appended; erasing is kept to positions inside the text. Erasing one byte removes a
            // whole character, because the text is plain ASCII until a piece is inserted.
            const auto at = std::size_t(random.bounded(int(text.size()) + 1));
            if (random.bounded(2) == 0 && at < text.size())
                text.erase(at, 1);
            else
                text.insert(at, pick({" ", ":", ".", ",", "8", "P", "M", "x", "\t", "\xc3\xa9"}));
        }
        const std::optional<QTime> expected = ReferenceTime(text);
        try {
            const QTime time = StrToTime(QString::fromStdString(text), TFormatSettings{});
            // Also fails when the parser accepts a text the reference refuses, since an empty
            // optional never equals a time.
            EXPECT_EQ(expected, std::optional<QTime>(time)) << '"' << text << '"';
            ++parsed;
        } catch (const EConvertError&) {
            // The message dereferences expected, but GoogleTest evaluates it only on failure,
            // which here means that expected holds a time.
            EXPECT_FALSE(expected)
                << '"' << text << "\" refused, expected "
                << expected->toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
        }
    }
    // Enough of the texts are times, and enough are not, for the comparison to mean something.
    EXPECT_GT(parsed, 2000);
    EXPECT_LT(parsed, 8000);
}

struct FormatCase
{
    const char* name;
    bool leadingZero;
    bool twelveHour;
    bool markerBefore;
    QTime time;
    const char* text;
};

class TimeToStrTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(TimeToStrTest, WritesTheLongTimeFormat)
{
    const FormatCase& c = GetParam();
    TFormatSettings fs;
    fs.hourLeadingZero = c.leadingZero;
    fs.twelveHour = c.twelveHour;
    fs.markerBeforeTime = c.markerBefore;
    const QDateTime when(QDate(2024, 9, 2), c.time);
    EXPECT_EQ(TimeToStr(when, fs), QString::fromUtf8(c.text));
    // Reading the text back must give the same time without its milliseconds. They are cut off,
    // not rounded: 23:59:59.999 is written as 23:59:59 and does not roll over to midnight.
    EXPECT_EQ(StrToTime(TimeToStr(when, fs), fs),
              QTime(c.time.hour(), c.time.minute(), c.time.second()));
}

// The function at the end turns each case's name into part of the test name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, TimeToStrTest,
    ::testing::Values(
        FormatCase{"H24Zero", true, false, false, QTime(8, 5, 3), "08:05:03"},
        FormatCase{"H24NoZero", false, false, false, QTime(8, 5, 3), "8:05:03"},
        FormatCase{"H24Midnight", false, false, false, QTime(0, 0), "0:00:00"},
        FormatCase{"H24Evening", true, false, false, QTime(23, 59, 59, 999), "23:59:59"},
        FormatCase{"H12Midnight", false, true, false, QTime(0, 5, 3), "12:05:03 AM"},
        FormatCase{"H12Morning", true, true, false, QTime(8, 5, 3), "08:05:03 AM"},
        FormatCase{"H12Noon", false, true, false, QTime(12, 0), "12:00:00 PM"},
        FormatCase{"H12Afternoon", false, true, false, QTime(13, 0), "1:00:00 PM"},
        FormatCase{"H12MarkerFirst", false, true, true, QTime(23, 7, 9), "PM 11:07:09"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeToStrLocaleTest, UsesTheLocaleSeparatorAndMarkers)
{
    TFormatSettings fs = German();
    const QDateTime when(QDate(2024, 9, 2), QTime(15, 4, 5));
    EXPECT_EQ(TimeToStr(when, fs), QStringLiteral("15.04.05"));
    fs.twelveHour = true;
    EXPECT_EQ(TimeToStr(when, fs), QStringLiteral("03.04.05 nachm."));
}

TEST(TimeToStr24Test, AlwaysTwentyFourHourWithLeadingZero)
{
    // Both settings are turned against the expected result to show that they are ignored. The
    // separator is still followed, as the German case below shows.
    TFormatSettings fs;
    fs.twelveHour = true;
    fs.hourLeadingZero = false;
    EXPECT_EQ(TimeToStr24(QDateTime(QDate(2024, 9, 2), QTime(8, 5, 3)), fs),
              QStringLiteral("08:05:03"));
    EXPECT_EQ(TimeToStr24(QDateTime(QDate(2024, 9, 2), QTime(17, 55, 0, 700)), fs),
              QStringLiteral("17:55:00"));
    EXPECT_EQ(TimeToStr24(QDateTime(QDate(2024, 9, 2), QTime(0, 0)), German()),
              QStringLiteral("00.00.00"));
}

TEST(FormatSettingsTest, SystemSettingsReadBackWhatTheyWrite)
{
    // Takes whatever locale the machine has, so the checks are about properties and round trips,
    // not fixed texts.
    const TFormatSettings fs = SystemFormatSettings();
    // A blank or a digit as separator could not be told apart from the padding and numbers around
    // it.
    EXPECT_FALSE(fs.timeSeparator.isSpace());
    EXPECT_FALSE(fs.timeSeparator.isDigit());
    // Steps of 7 minutes reach every hour of the day, so both markers and the hours 0 and 12 are
    // covered if the locale uses a 12-hour clock.
    for (int minute = 0; minute < 24 * 60; minute += 7) {
        const QDateTime when(QDate(2024, 9, 2), QTime(minute / 60, minute % 60, 30));
        EXPECT_EQ(StrToTime(TimeToStr(when, fs), fs), when.time())
            << TimeToStr(when, fs).toStdString();
        EXPECT_EQ(StrToTime(TimeToStr24(when, fs), fs), when.time());
    }
}

TEST(FormatSettingsTest, TestsCanReplaceAndResetTheSettings)
{
    // Changes the settings used by calls that pass none, such as the StrToTime call below.
    SetFormatSettings(German());
    EXPECT_EQ(FormatSettings().timeSeparator, QLatin1Char('.'));
    EXPECT_EQ(StrToTime(QStringLiteral("8.05")), QTime(8, 5));
    ResetFormatSettings();
    // Back to the user's locale, except that the program always writes and reads times with
    // ':', as its time fields and built-in timetable do.
    const TFormatSettings& fs = FormatSettings();
    const TFormatSettings system = SystemFormatSettings();
    EXPECT_EQ(fs.timeSeparator, QLatin1Char(':'));
    EXPECT_EQ(fs.twelveHour, system.twelveHour);
    EXPECT_EQ(fs.hourLeadingZero, system.hourLeadingZero);
    EXPECT_EQ(fs.timeAMString, system.timeAMString);
    EXPECT_EQ(fs.decimalSeparator, system.decimalSeparator);
    const QDateTime when(QDate(2024, 9, 2), QTime(8, 5, 3));
    EXPECT_EQ(TimeToStr24(when), QStringLiteral("08:05:03"));
    EXPECT_EQ(StrToTime(QStringLiteral("08:05:03")), QTime(8, 5, 3));
}

TEST(NowTest, ReadsTheInstalledClock)
{
    const SteppedClock clock(QDateTime(QDate(2024, 9, 2), QTime(7, 59, 58)));
    SetClock(&clock);
    EXPECT_EQ(Now(), QDateTime(QDate(2024, 9, 2), QTime(7, 59, 58)));
    // The installed clock is a local variable, so it is taken out before it goes out of scope. A
    // null pointer brings back the system clock, which the two readings around Now() then check.
    SetClock(nullptr);
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, QDateTime::currentDateTime());
}

} // namespace
