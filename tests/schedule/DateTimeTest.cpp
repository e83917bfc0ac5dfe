#include "Clock.h"
#include "Errors.h"
#include "FormatSettings.h"
#include "IClock.h"
#include "TimeFormat.h"
#include "TimeParse.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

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
        ADD_FAILURE() << "parsed as " << t.toString().toStdString();
    } catch (const EConvertError& error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
                  QStringLiteral("'") + text + QStringLiteral("' is not a valid time"));
    }
}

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
    EXPECT_THROW(StrToTime(QStringLiteral("8:05:03"), fs), EConvertError);
    EXPECT_THROW(StrToTime(QStringLiteral("8.05.03.5"), fs), EConvertError);
}

TEST(StrToTimeTest, TakesTheLongestMarkerThatFits)
{
    TFormatSettings fs;
    fs.timeAMString = QStringLiteral("A");
    fs.timePMString = QStringLiteral("P");
    EXPECT_EQ(StrToTime(QStringLiteral("8 AM"), fs), QTime(8, 0));
    EXPECT_EQ(StrToTime(QStringLiteral("8 p"), fs), QTime(20, 0));
}

TEST(StrToTimeTest, HugeAndArbitraryTextIsRefusedSafely)
{
    EXPECT_THROW(StrToTime(QString(200000, QLatin1Char('9')), TFormatSettings{}), EConvertError);
    const QChar lone[] = {QChar(0xD800), QLatin1Char('8')};
    EXPECT_THROW(StrToTime(QString(lone, 2), TFormatSettings{}), EConvertError);

    // Random texts from the characters the parser cares about: each either parses into a valid
    // time or raises EConvertError.
    const QString alphabet = QStringLiteral("0123456789: .,APMapm\u00e9\u200b");
    QRandomGenerator random(20240901);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = random.bounded(14);
        for (int k = 0; k < length; ++k)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        try {
            EXPECT_TRUE(StrToTime(text, TFormatSettings{}).isValid()) << text.toStdString();
        } catch (const EConvertError&) {
        }
    }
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
    EXPECT_EQ(StrToTime(TimeToStr(when, fs), fs),
              QTime(c.time.hour(), c.time.minute(), c.time.second()));
}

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
    const TFormatSettings fs = SystemFormatSettings();
    EXPECT_FALSE(fs.timeSeparator.isSpace());
    EXPECT_FALSE(fs.timeSeparator.isDigit());
    for (int minute = 0; minute < 24 * 60; minute += 7) {
        const QDateTime when(QDate(2024, 9, 2), QTime(minute / 60, minute % 60, 30));
        EXPECT_EQ(StrToTime(TimeToStr(when, fs), fs), when.time())
            << TimeToStr(when, fs).toStdString();
        EXPECT_EQ(StrToTime(TimeToStr24(when, fs), fs), when.time());
    }
}

TEST(FormatSettingsTest, TestsCanReplaceAndResetTheSettings)
{
    SetFormatSettings(German());
    EXPECT_EQ(FormatSettings().timeSeparator, QLatin1Char('.'));
    EXPECT_EQ(StrToTime(QStringLiteral("8.05")), QTime(8, 5));
    ResetFormatSettings();
    EXPECT_EQ(FormatSettings().timeSeparator, SystemFormatSettings().timeSeparator);
}

class FixedClock : public IClock
{
public:
    explicit FixedClock(QDateTime when) : m_when(std::move(when)) {}
    QDateTime now() const override { return m_when; }

private:
    QDateTime m_when;
};

TEST(NowTest, ReadsTheInstalledClock)
{
    const FixedClock clock(QDateTime(QDate(2024, 9, 2), QTime(7, 59, 58)));
    SetClock(&clock);
    EXPECT_EQ(Now(), QDateTime(QDate(2024, 9, 2), QTime(7, 59, 58)));
    SetClock(nullptr);
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, QDateTime::currentDateTime());
}

} // namespace
