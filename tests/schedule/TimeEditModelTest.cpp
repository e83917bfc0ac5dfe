/*
 * Drives a TimeEditModel the way a user would, with keys, pastes, focus changes and Escape, and
 * checks the shown text, the cursor and whether each input was accepted. The field has eight
 * positions, digits at 0, 1, 3, 4, 6 and 7 and separators at 2 and 5, with the cursor running from
 * 0 to 8. Tables of cases feed the typing, paste and leave tests, and the typing and leave tables
 * write their input as key strings that Play turns into calls. The remaining tests follow one
 * field through a sequence, because modified, escape and checkLeave depend on what happened since
 * setText and focusIn.
 */
#include "TimeEditModel.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plays keys into a field and returns one '1' (accepted) or '0' (refused) per key.
// Keys: characters type themselves; {BS} {DEL} {LEFT} {RIGHT} {HOME} {END} {ALL}; a leading
// '+' in a brace key ({+RIGHT}) extends the marking.
std::string Play(TimeEditModel& field, const std::string& keys)
{
    std::string accepted;
    // The index walks characters, but a brace key is consumed whole, so one pass yields one result
    // character whichever form the key has.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '{') {
            accepted += field.typeChar(QLatin1Char(keys[i])) ? '1' : '0';
            continue;
        }
        const size_t close = keys.find('}', i);
        std::string key = keys.substr(i + 1, close - i - 1);
        // Leaves the index on the closing brace, so the loop's increment goes on with the
        // character after it.
        i = close;
        const bool extend = key.front() == '+';
        if (extend)
            key.erase(0, 1);
        // Moves and selectAll give no verdict here, so they count as accepted even when the cursor
        // cannot go further; only typing, backspace and delete can yield '0'.
        bool ok = true;
        if (key == "BS")
            ok = field.backspace();
        else if (key == "DEL")
            ok = field.deleteKey();
        else if (key == "LEFT")
            field.moveLeft(extend);
        else if (key == "RIGHT")
            field.moveRight(extend);
        else if (key == "HOME")
            field.home(extend);
        else if (key == "END")
            field.end(extend);
        else if (key == "ALL")
            field.selectAll();
        else
            ADD_FAILURE() << "unknown key " << key;
        accepted += ok ? '1' : '0';
    }
    return accepted;
}

// One row of the typing table. The accepted string has one digit per key, not per character of
// keys, so "{ALL}x" expects two.
struct TypingCase
{
    const char* name;
    const char* initial;
    int cursor;
    const char* keys;
    const char* shown;
    int cursorAfter;
    const char* accepted;
};

class TypingTest : public ::testing::TestWithParam<TypingCase>
{
};

// The cursor is placed before focusIn and the keys act from there, so gaining the focus must leave
// it where it was.
TEST_P(TypingTest, KeysGiveTextCursorAndBeeps)
{
    const TypingCase& c = GetParam();
    TimeEditModel field;
    field.setText(QString::fromUtf8(c.initial));
    field.setCursor(c.cursor);
    field.focusIn();
    EXPECT_EQ(Play(field, c.keys), c.accepted);
    EXPECT_EQ(field.shown(), QString::fromUtf8(c.shown));
    EXPECT_EQ(field.cursor(), c.cursorAfter);
}

// Positions explain the expected values. In OvertypesInTheMiddle the 9 lands on 4, the cursor
// steps over the separator at 5, and the 4 lands on 6, leaving 7. In DeleteEmptiesTheMarkedDigits
// the marking grows from 1 to 3 to 4, so digits 1 and 3 are emptied while the separator between
// them stays, and the cursor returns to the start of the marking.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypingTest,
    ::testing::Values(
        TypingCase{"DigitsOvertypeAndStepOverSeparators", "", 0, "080503", "08:05:03", 8, "111111"},
        TypingCase{"DigitAtTheEndIsRefused", "", 0, "0805031", "08:05:03", 8, "1111110"},
        TypingCase{"OvertypesInTheMiddle", "08:05:03", 4, "94", "08:09:43", 7, "11"},
        TypingCase{"SeparatorJumpsToTheNextPart", "", 0, "8:5:3", "8_:5_:3_", 7, "11111"},
        TypingCase{"SeparatorRightBeforeASeparatorJumps", "08:05:03", 1, ":", "08:05:03", 3, "1"},
        TypingCase{"SeparatorInTheSecondsIsRefused", "08:05:03", 6, ":{END}:", "08:05:03", 8,
                   "010"},
        TypingCase{"OtherCharactersAreRefused", "08:05:03", 3, "a -.", "08:05:03", 3, "0000"},
        TypingCase{"BackspaceEmptiesBackOverSeparators", "08:05:03", 3, "{BS}{BS}{BS}", "__:05:03",
                   0, "110"},
        TypingCase{"BackspaceFromTheEnd", "08:05:03", 8, "{BS}", "08:05:0_", 7, "1"},
        TypingCase{"DeleteEmptiesTheDigitAtTheCursor", "08:05:03", 0, "{DEL}", "_8:05:03", 0, "1"},
        TypingCase{"DeleteAtTheEndIsRefused", "08:05:03", 8, "{DEL}", "08:05:03", 8, "0"},
        TypingCase{"DeleteEmptiesTheMarkedDigits", "08:05:03", 1, "{+RIGHT}{+RIGHT}{DEL}",
                   "0_:_5:03", 1, "111"},
        TypingCase{"BackspaceEmptiesTheMarkedDigits", "08:05:03", 7, "{+LEFT}{+LEFT}{BS}",
                   "08:0_:_3", 4, "111"},
        TypingCase{"DigitReplacesTheMarking", "08:05:03", 3, "{+END}9", "08:9_:__", 4, "11"},
        TypingCase{"DigitReplacesEverythingMarked", "08:05:03", 4, "{ALL}1", "1_:__:__", 1, "11"},
        TypingCase{"RefusedCharacterKeepsTheMarking", "08:05:03", 0, "{ALL}x", "08:05:03", 8, "10"},
        TypingCase{"ArrowsSkipSeparators", "08:05:03", 1, "{RIGHT}{RIGHT}{LEFT}{LEFT}{LEFT}",
                   "08:05:03", 0, "11111"}),
    [](const auto& info) { return std::string(info.param.name); });

// A position on a separator moves forward to the next digit, 2 to 3 and 5 to 6, and one out of
// range is clamped to 0 or 8. Position 8, behind the last digit, is a valid resting place.
TEST(TimeEditModelTest, CursorNeverRestsOnASeparator)
{
    TimeEditModel field;
    field.setCursor(2);
    EXPECT_EQ(field.cursor(), 3);
    field.setCursor(5);
    EXPECT_EQ(field.cursor(), 6);
    field.setCursor(99);
    EXPECT_EQ(field.cursor(), 8);
    field.setCursor(-3);
    EXPECT_EQ(field.cursor(), 0);
}

// Short parts are set to the right, so 8 becomes "_8". shown() marks an empty position with an
// underscore where text() gives a space. With a dot as separator the colon is refused like any
// other character.
TEST(TimeEditModelTest, UsesTheGivenSeparator)
{
    TimeEditModel field(QLatin1Char('.'));
    field.setText(QStringLiteral("8.5.3"));
    EXPECT_EQ(field.shown(), QStringLiteral("_8._5._3"));
    EXPECT_EQ(field.text(), QStringLiteral(" 8. 5. 3"));
    field.setCursor(0);
    EXPECT_FALSE(field.typeChar(QLatin1Char(':')));
    EXPECT_TRUE(field.typeChar(QLatin1Char('.')));
    EXPECT_EQ(field.cursor(), 3);
}

// One row of the paste table; accepted is false as soon as part of the clipboard could not be
// placed, even if the rest was.
struct PasteCase
{
    const char* initial;
    int cursor;
    const char* clip;
    const char* shown;
    int cursorAfter;
    bool accepted;
};

class PasteTest : public ::testing::TestWithParam<PasteCase>
{
};

TEST_P(PasteTest, LaysTheClipboardOverTheField)
{
    const PasteCase& c = GetParam();
    TimeEditModel field;
    field.setText(QString::fromUtf8(c.initial));
    field.setCursor(c.cursor);
    EXPECT_EQ(field.paste(QString::fromUtf8(c.clip)), c.accepted);
    EXPECT_EQ(field.shown(), QString::fromUtf8(c.shown));
    EXPECT_EQ(field.cursor(), c.cursorAfter);
}

// The clipboard is laid on from the cursor, and its separators are absorbed where the field has
// one. For "123" at 6, the 1 and 2 fill the seconds and the 3 has no room, so the field changes
// and the paste still reports false. For "ab" both hour digits are emptied and the cursor goes on
// to 3. An empty clipboard changes nothing and is not accepted.
INSTANTIATE_TEST_SUITE_P(
    Clipboards, PasteTest,
    ::testing::Values(PasteCase{"", 0, "08:05:03", "08:05:03", 8, true},
                      PasteCase{"", 0, "080503", "08:05:03", 8, true},
                      PasteCase{"08:05:03", 3, "30", "08:30:03", 6, true},
                      // A separator on a digit position leaves it empty and shifts the rest.
                      PasteCase{"", 0, "8:05", "8_:05:__", 6, false},
                      PasteCase{"08:05:03", 0, "ab", "__:05:03", 3, false},
                      PasteCase{"08:05:03", 6, "123", "08:05:12", 8, false},
                      PasteCase{"08:05:03", 8, "1", "08:05:03", 8, false},
                      PasteCase{"08:05:03", 0, "", "08:05:03", 0, false}));

// The single digit takes the first marked position and the other marked digits are emptied, not
// kept.
TEST(PasteMarkingTest, ReplacesTheMarking)
{
    TimeEditModel field;
    field.setText(QStringLiteral("08:05:03"));
    field.selectAll();
    EXPECT_TRUE(field.paste(QStringLiteral("1")));
    EXPECT_EQ(field.shown(), QStringLiteral("1_:__:__"));
    EXPECT_TRUE(field.modified());
}

// Retyping a digit, jumping by separator and moving the cursor are accepted but leave modified
// false. setText clears the flag again, since it loads a value and is no edit.
TEST(ModifiedTest, OnlyEditsThatAlterTheTextCount)
{
    TimeEditModel field;
    field.setText(QStringLiteral("08:05:03"));
    field.focusIn();
    EXPECT_TRUE(field.typeChar(QLatin1Char('0'))); // the same digit again
    EXPECT_TRUE(field.typeChar(QLatin1Char(':')));
    field.moveRight();
    EXPECT_FALSE(field.modified());
    EXPECT_TRUE(field.typeChar(QLatin1Char('1')));
    EXPECT_TRUE(field.modified());
    field.setText(QStringLiteral("09:00:00"));
    EXPECT_FALSE(field.modified());
}

// With nothing to undo, escape returns false. The 4 typed before focusIn belongs to the saved text
// "08:45:03"; the 9 and the two backspaces after it are undone, and a second escape has nothing
// left.
TEST(EscapeTest, GivesBackTheTextFromFocusIn)
{
    TimeEditModel field;
    field.setText(QStringLiteral("08:05:03"));
    EXPECT_FALSE(field.escape());

    field.setCursor(3);
    field.typeChar(QLatin1Char('4'));
    field.focusIn(); // the text at this moment is what Escape restores
    field.typeChar(QLatin1Char('9'));
    field.backspace();
    field.backspace();
    EXPECT_EQ(field.shown(), QStringLiteral("08:__:03"));
    EXPECT_TRUE(field.escape());
    EXPECT_EQ(field.shown(), QStringLiteral("08:45:03"));
    EXPECT_FALSE(field.modified());
    EXPECT_FALSE(field.escape());
}

// A visit runs from the first focusIn to leave. Another focusIn in between must neither save the
// text anew nor clear modified, or Escape would give back the half-emptied "09:_0:00".
TEST(VisitTest, FocusComingBackIsTheSameVisitUntilTheFieldIsLeft)
{
    TimeEditModel field;
    field.setText(QStringLiteral("09:40:00"));
    field.focusIn();
    field.setCursor(3);
    field.deleteKey();
    field.focusIn(); // the focus was in another window or a box for a while
    EXPECT_TRUE(field.modified());
    EXPECT_THROW(field.checkLeave(), EDBEditError);
    EXPECT_TRUE(field.escape());
    EXPECT_EQ(field.shown(), QStringLiteral("09:40:00"));

    field.setCursor(3);
    field.typeChar(QLatin1Char('1'));
    field.focusIn();
    EXPECT_NO_THROW(field.checkLeave());
    field.leave();
    field.focusIn(); // a new visit: Escape now gives back what the field held at its start
    EXPECT_FALSE(field.modified());
    field.setCursor(3);
    field.deleteKey();
    EXPECT_TRUE(field.escape());
    EXPECT_EQ(field.shown(), QStringLiteral("09:10:00"));
}

// One row of the leave table; emptyAt is the position where the cursor must stand after a refused
// leave.
struct LeaveCase
{
    const char* initial;
    int cursor;
    const char* keys;
    int emptyAt; // -1: the field may be left
};

class CheckLeaveTest : public ::testing::TestWithParam<LeaveCase>
{
};

TEST_P(CheckLeaveTest, ChangedFieldNeedsEveryRequiredDigit)
{
    const LeaveCase& c = GetParam();
    TimeEditModel field;
    field.setText(QString::fromUtf8(c.initial));
    field.focusIn();
    field.setCursor(c.cursor);
    // The accepted string is ignored, because some rows type refused keys on purpose to show that
    // they do not count as a change.
    Play(field, c.keys);
    if (c.emptyAt < 0) {
        EXPECT_NO_THROW(field.checkLeave());
        return;
    }
    try {
        field.checkLeave();
        ADD_FAILURE() << "no error for " << field.shown().toStdString();
    } catch (const EDBEditError& error) {
        EXPECT_STREQ(error.what(), "Invalid input value.  Use escape key to abandon changes");
    }
    // A refused leave puts the cursor on the first missing digit. The row ending in {HOME} shows
    // it: the keys leave the cursor at 0, yet 7 is expected.
    EXPECT_EQ(field.cursor(), c.emptyAt);
}

// "8:05:03 AM" is shown as "_8:05:AM", so once a 0 is typed the first required position without a
// digit is 6, where the A stands.
INSTANTIATE_TEST_SUITE_P(
    Fields, CheckLeaveTest,
    ::testing::Values(LeaveCase{"", 0, "8", 1}, LeaveCase{"08:05:03", 3, "{DEL}", 3},
                      LeaveCase{"08:05:03", 0, "{END}{BS}{HOME}", 7},
                      LeaveCase{"8:05:03 AM", 0, "0", 6},
                      // The first hour digit is optional and the values are not tested.
                      LeaveCase{"08:05:03", 0, "{DEL}", -1}, LeaveCase{"", 0, "250000", -1},
                      LeaveCase{"", 0, "999999", -1},
                      // An unchanged field may be left as it is.
                      LeaveCase{"", 0, "", -1}, LeaveCase{"", 0, "x:", -1}));

} // namespace
