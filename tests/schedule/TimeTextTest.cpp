/*
 * Checks the text functions for an eight-character time: Fit lays any value out as three
 * two-character parts, Read turns the shown underscores back into spaces, and FirstEmptyRequired
 * finds the first position that still needs a digit.
 */
#include "TimeText.h"

#include <gtest/gtest.h>

namespace {

struct FitCase
{
    const char* value;
    const char* shown;
};

class FitTest : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(FitTest, FitsIntoEightCharacters)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(TimeText::Fit(QString::fromUtf8(c.value)), QString::fromUtf8(c.shown));
}

// Each part keeps its last two characters and is filled on the left, so "123:45:678" gives
// "23:45:78" and "0800", a lone hour part, gives "00". Only the first two separators split: in
// "1:2:3:4" the third part is "3:4", which leaves ":4".
INSTANTIATE_TEST_SUITE_P(
    Examples, FitTest,
    ::testing::Values(FitCase{"08:05:03", "08:05:03"}, FitCase{"8:05:03", "_8:05:03"},
                      FitCase{"8:5:3", "_8:_5:_3"}, FitCase{"", "__:__:__"},
                      FitCase{"  :  :  ", "__:__:__"}, FitCase{"0800", "00:__:__"},
                      FitCase{"123:45:678", "23:45:78"}, FitCase{"8:05:03 AM", "_8:05:AM"},
                      FitCase{"8:05", "_8:05:__"}, FitCase{" 8: 5: 3", "_8:_5:_3"},
                      FitCase{"_8:05:03", "_8:05:03"}, FitCase{"1:2:3:4", "_1:_2::4"}));

TEST(FitSeparatorTest, UsesTheGivenSeparator)
{
    EXPECT_EQ(TimeText::Fit(QStringLiteral("8.5.3"), QLatin1Char('.')), QStringLiteral("_8._5._3"));
    // A colon is then an ordinary character of the hour part.
    EXPECT_EQ(TimeText::Fit(QStringLiteral("08:05"), QLatin1Char('.')), QStringLiteral("05.__.__"));
}

TEST(ReadTest, ReadsEmptyPositionsAsSpaces)
{
    EXPECT_EQ(TimeText::Read(QStringLiteral("_8:05:03")), QStringLiteral(" 8:05:03"));
    EXPECT_EQ(TimeText::Read(QStringLiteral("__:__:__")), QStringLiteral("  :  :  "));
    EXPECT_EQ(TimeText::Read(QStringLiteral("08:05:03")), QStringLiteral("08:05:03"));
}

// Fit must keep a trailing blank in its place: "1_" is read as "1 " and has to come back as "1_",
// not "_1".
TEST(ReadTest, WritingBackWhatWasReadShowsTheSameText)
{
    const char* values[] = {"08:05:03",   "8:05:03",    "8:5:3", "",        "0800",
                            "123:45:678", "8:05:03 AM", " : :",  "1_:2 :_3"};
    for (const char* value : values) {
        const QString shown = TimeText::Fit(QString::fromUtf8(value));
        EXPECT_EQ(TimeText::Fit(TimeText::Read(shown)), shown) << value;
    }
}

// Position 0 may be empty, so "__:05:03" gives 1 and "_8:05:03" gives -1. A letter counts as
// missing, hence 6 for "_8:05:AM".
TEST(FirstEmptyRequiredTest, FindsTheFirstRequiredPositionWithoutADigit)
{
    const std::pair<const char*, int> cases[] = {
        {"08:05:03", -1}, {"_8:05:03", -1}, {"__:05:03", 1}, {"08:_5:03", 3},
        {"08:0_:03", 4},  {"08:05:_3", 6},  {"08:05:0_", 7}, {"_8:05:AM", 6}};
    for (const auto& [shown, index] : cases)
        EXPECT_EQ(TimeText::FirstEmptyRequired(QString::fromUtf8(shown)), index) << shown;
}

} // namespace
