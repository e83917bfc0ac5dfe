// The keyboard: Enter on the default button, the tab orders, and typing into time fields.
#include "Activation.h"
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TMaskEdit.h"
#include "TTimer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWindow>

namespace {

// Adds to the four windows a way to open Form4 as the active window and a way to record where Tab
// takes the focus. Both work on the application-wide focus, so the window under test must be
// active before keys are sent.
class KeyboardTest : public FormsFixture
{
protected:
    // Goes through Form2's image handler, as the program does, and leaves the fields locked; tests
    // that type into them call BitBtn1Click next. A failed ASSERT_TRUE returns from this helper
    // only, not from the calling test.
    void OpenSettings()
    {
        Form2->Show();
        Form2->Image1Click(nullptr);
        ASSERT_TRUE(Activate(Form4));
        QApplication::processEvents();
    }
    // Notes the focused control before each press, so the first name is the starting control and
    // the focus ends one step past the last name. Some control must hold the focus throughout,
    // since its name is read each time.
    std::vector<QString> TabCycle(int presses)
    {
        std::vector<QString> names;
        for (int i = 0; i < presses; ++i) {
            names.push_back(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    }
};

// Builds the same type that TabCycle returns, so the two lists can be compared directly.
std::vector<QString> Names(std::initializer_list<const char*> names)
{
    std::vector<QString> v;
    for (const char* n : names)
        v.push_back(QString::fromLatin1(n));
    return v;
}

} // namespace

TEST_F(KeyboardTest, MainWindowFocusStartsOnChiqishSoEnterEndsTheProgram)
{
    Form1->Show();
    Form1->BitBtn1Click(nullptr);
    ASSERT_TRUE(Activate(Form2));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), Form2->BitBtn1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(KeyboardTest, WelcomeWindowHoldsOkBeforeItWasEverActive)
{
    // A key that reaches the new window before the desktop has activated it goes to "OK".
    EXPECT_EQ(Form1->focusWidget(), Form1->BitBtn1);
    Form1->show();
    // The key goes to the native window, not to a chosen widget, so Qt itself picks the receiver.
    // The handle exists only once the window has been shown.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(Form2->Visible());
}

TEST_F(KeyboardTest, AfterStartNoButtonHoldsTheFocusAndOnlyTabReachesChiqish)
{
    Form1->Show();
    Form1->BitBtn1Click(nullptr);
    ASSERT_TRUE(Activate(Form2));
    Form2->BitBtn3->SetEnabled(true); // a sound was chosen
    QTest::mouseClick(Form2->BitBtn3, Qt::LeftButton);
    // The clicked button has disabled itself while holding the focus, which is the situation the
    // rest of the test examines. Timer2 running is the state that stray keys must not end.
    ASSERT_FALSE(Form2->BitBtn3->Enabled());
    ASSERT_TRUE(Form2->Timer2->Enabled());
    QWindow* window = Form2->windowHandle();
    // No focus widget at all also counts: qobject_cast turns a null pointer into null.
    const auto noButtonFocused = [] {
        return !qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    };
    EXPECT_TRUE(noButtonFocused());
    QTest::keyClick(window, Qt::Key_Return); // the default button, disabled: nothing
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Enter);
    // The window leaves and regains the desktop's focus; still no button takes it.
    ASSERT_TRUE(ActivateAnotherProgram());
    ASSERT_TRUE(Activate(Form2));
    EXPECT_TRUE(noButtonFocused());
    QTest::keyClick(window, Qt::Key_Return);
    // Handles anything the keys left queued, so a delayed end of the program would show in the
    // next check.
    QApplication::processEvents();
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(Form2->Timer2->Enabled());
    EXPECT_TRUE(errors.isEmpty());

    // Tab is the deliberate way to the button; Space then presses it, although the same key did
    // nothing earlier.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form2->BitBtn1);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(KeyboardTest, AFocusedControlDisabledOrHiddenLeavesTheFocusWithTheWindow)
{
    struct Case
    {
        const char* name;
        bool hide; // else disable
    };
    const Case cases[] = {
        {"BitBtn1", false},  {"BitBtn1", true},         {"MaskEdit3", false},
        {"MaskEdit3", true}, {"DriveComboBox1", false}, {"FileListBox1", true},
    };
    // Either no widget or the form itself may hold the focus; what matters is that no control
    // inside the form does.
    const auto noControlFocused = [] {
        return QApplication::focusWidget() == nullptr || QApplication::focusWidget() == Form4;
    };
    OpenSettings();
    // The mask edits must be enabled, or they could not take the focus that each case starts from.
    Form4->BitBtn1Click(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.hide ? " hidden" : " disabled"));
        auto* control = Form4->findChild<QWidget*>(QString::fromLatin1(c.name));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        if (c.hide)
            control->hide();
        else
            control->setEnabled(false);
        EXPECT_EQ(QApplication::activeWindow(), Form4);
        EXPECT_TRUE(noControlFocused());
        // Reactivating a window is when Qt may hand the focus back to a control, so the check is
        // repeated after a round trip.
        ASSERT_TRUE(ActivateAnotherProgram());
        ASSERT_TRUE(Activate(Form4));
        EXPECT_TRUE(noControlFocused());
        // Tab starts again from the beginning of the keyboard order.
        QTest::keyClick(Form4->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Form4->BitBtn3);
        // Undoes both changes whichever was made, so the next case and its Tab order start with
        // every control usable.
        control->setEnabled(true);
        control->show();
    }
}

TEST_F(KeyboardTest, SettingsTabOrderLockedAndUnlocked)
{
    OpenSettings();
    ASSERT_EQ(QApplication::focusWidget(), Form4->BitBtn3);
    // Five controls take part while the fields are locked, so the sixth name is the first again.
    // The disabled mask edits are skipped.
    EXPECT_EQ(TabCycle(6), Names({"BitBtn3", "BitBtn1", "DriveComboBox1", "FileListBox1",
                                  "DirectoryListBox1", "BitBtn3"}));
    Form4->BitBtn1Click(nullptr);
    // The cycle above left the focus one step past BitBtn3; setting it back makes the indexes
    // below count from that button.
    Form4->BitBtn3->setFocus();
    // With the fields unlocked, MaskEdit n is expected at index n + 1: MaskEdit1 at 2, MaskEdit12
    // at 13 and MaskEdit24 at 25, with the drive list following at 26.
    const std::vector<QString> order = TabCycle(28);
    EXPECT_EQ(order[2], QStringLiteral("MaskEdit1"));
    EXPECT_EQ(order[13], QStringLiteral("MaskEdit12"));
    EXPECT_EQ(order[14], QStringLiteral("MaskEdit13"));
    EXPECT_EQ(order[25], QStringLiteral("MaskEdit24"));
    EXPECT_EQ(order[26], QStringLiteral("DriveComboBox1"));
}

TEST_F(KeyboardTest, EnterFromAnyControlThatIsNotAButtonActsAsOk)
{
    for (const char* name : {"MaskEdit5", "FileListBox1", "DirectoryListBox1", "DriveComboBox1"}) {
        SCOPED_TRACE(name);
        // Enter closes the window in each round, so it is opened and unlocked afresh for the next
        // control.
        OpenSettings();
        Form4->BitBtn1Click(nullptr);
        auto* control = Form4->findChild<QWidget*>(QString::fromLatin1(name));
        control->setFocus();
        const QString dir = Form4->DirectoryListBox1->Directory();
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_FALSE(Form4->Visible());
        EXPECT_TRUE(Form2->Visible());
        // A locked entry shows that the full action of BitBtn3 ran, not just that the window was
        // hidden.
        EXPECT_FALSE(Form4->Entry(5)->Enabled());
        EXPECT_EQ(Form4->DirectoryListBox1->Directory(), dir); // no folder opened
    }
    // Enter on a focused button acts on that button.
    OpenSettings();
    Form4->BitBtn1->setFocus();
    QTest::keyClick(Form4->BitBtn1, Qt::Key_Return);
    EXPECT_TRUE(Form4->Visible());
    // The last round above left the entries locked, so this one can only be enabled through the
    // key press on BitBtn1.
    EXPECT_TRUE(Form4->Entry(1)->Enabled());
}

TEST_F(KeyboardTest, TypingThroughRealKeys)
{
    struct Case
    {
        const char* keys; // typed from the first digit; '<' Backspace, '!' Escape
        const char* text;
        // Counted from 0 with the colons included: in "08:00:00" the minutes start at 3 and the
        // seconds at 6.
        int cursor;
    };
    // Each case starts from "08:00:00" and typing overwrites. For "9:3", 9 replaces the first 0,
    // the colon moves the cursor from 1 to 3, and 3 lands there, giving "98:30:00" with the cursor
    // at 4.
    const Case cases[] = {
        {"0915", "09:15:00", 6},
        {"9:3", "98:30:00", 4},   // ':' after the first hour digit jumps to the minutes
        {":30", "08:30:00", 6},   // ':' jumps to the minutes
        {"x", "08:00:00", 0},     // a letter beeps
        {"12<", "1 :00:00", 1},   // Backspace empties the digit before the cursor
        {"1234!", "08:00:00", 0}, // Escape gives back the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        OpenSettings();
        Form4->BitBtn1Click(nullptr);
        TMaskEdit* field = Form4->Entry(1);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Home);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '<')
                QTest::keyClick(field, Qt::Key_Backspace);
            else if (*k == '!')
                QTest::keyClick(field, Qt::Key_Escape);
            else
                QTest::keyClick(field, *k);
        }
        EXPECT_EQ(field->Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(field->cursorPosition(), c.cursor);
        // Puts back a complete text, since "12<" leaves a digit empty and the next case expects to
        // start from "08:00:00". BitBtn3Click then closes the window for the next opening.
        field->SetText(QStringLiteral("08:00:00"));
        Form4->BitBtn3Click(nullptr);
    }
}

TEST_F(KeyboardTest, EnterInAChangedIncompleteFieldKeepsTheWindowOpen)
{
    OpenSettings();
    Form4->BitBtn1Click(nullptr);
    TMaskEdit* field = Form4->Entry(2);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Home);
    // Moves from position 0 to 1, so Delete empties the 8 of "08:45:00".
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, Qt::Key_Delete); // "0_:45:00": a required digit emptied
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Form4->Visible());
    EXPECT_TRUE(Form4->Entry(2)->Enabled());
    // Has to stop the test if the list is empty, because the next check reads its first message.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(),
              QStringLiteral("Invalid input value.  Use escape key to abandon changes."));
    // The focus is back in the field after the error, so the operator can press Escape or correct
    // the digit straight away.
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->Text(), QStringLiteral("08:45:00"));
    // The same key that was refused now closes the window, because Escape restored a complete
    // text.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(Form4->Visible());
}
