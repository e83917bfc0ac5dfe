// The windows' flow: every move between them, as the operator makes it.
#include "Activation.h"
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TImage.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TPanel.h"
#include "Timetable.h"

#include <QApplication>
#include <QTest>

namespace {

// The four flags follow the order Form1, Form2, Form3, Form4. Callers fill them by position, so
// changing the order of the members would silently change what each expectation means: {false,
// true, true, false} is Form2 and Form3 shown together.
struct Visible
{
    bool welcome, main, about, settings;
};

// Checks all four windows on every call, so a window that wrongly stays open is caught as well as
// one that fails to open. EXPECT lets the remaining checks run after a mismatch.
void ExpectVisible(Visible v)
{
    EXPECT_EQ(Form1->Visible(), v.welcome);
    EXPECT_EQ(Form2->Visible(), v.main);
    EXPECT_EQ(Form3->Visible(), v.about);
    EXPECT_EQ(Form4->Visible(), v.settings);
}

} // namespace

using FlowTest = FormsFixture;

TEST_F(FlowTest, StartShowsOnlyTheWelcomeWindowAndEnterConfirmsIt)
{
    Form1->Show();
    // Qt reports a focus widget only while one of the program's windows is active, so the focus
    // check and the key press below depend on this.
    ASSERT_TRUE(Activate(Form1));
    QApplication::processEvents();
    ExpectVisible({true, false, false, false});
    ASSERT_EQ(QApplication::focusWidget(), Form1->BitBtn1)
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ExpectVisible({false, true, false, false});
    EXPECT_FALSE(app->Terminated());
}

TEST_F(FlowTest, EveryMoveBetweenWindows)
{
    Form1->Show();
    Form1->BitBtn1->click(); // "OK"
    ExpectVisible({false, true, false, false});

    QTest::mouseClick(Form2->Image1, Qt::LeftButton); // tools icon
    ExpectVisible({false, false, false, true});

    Form4->BitBtn1->click(); // "Taxrirlash" unlocks
    for (int n = 1; n <= 24; ++n)
        EXPECT_TRUE(Form4->Entry(n)->Enabled()) << n;
    Form4->BitBtn3->click(); // "Ok" locks and goes back
    ExpectVisible({false, true, false, false});
    for (int n = 1; n <= 24; ++n)
        EXPECT_FALSE(Form4->Entry(n)->Enabled()) << n;

    QTest::mouseClick(Form2->Panel6, Qt::LeftButton); // "HELP"
    ExpectVisible({false, true, true, false});
    QTest::mouseClick(Form2->Panel6, Qt::LeftButton); // again: the same window, still one
    ExpectVisible({false, true, true, false});
    // Form2 stayed visible behind Form3, so hiding Form3 needs no other window to be shown again.
    Form3->close(); // its close box hides it
    ExpectVisible({false, true, false, false});

    QTest::mouseClick(Form2->Panel5, Qt::LeftButton); // "-"
    EXPECT_EQ(Form2->WindowState(), TWindowState::Minimized);

    Form2->BitBtn1->click(); // "Chiqish"
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(FlowTest, CloseRequestsHideOnlyThatWindowAndTheWelcomeWindowEndsTheProgram)
{
    Form1->Show();
    Form1->BitBtn1->click();
    Form2->Image1->OnClick(Form2->Image1);
    Form4->BitBtn1->click(); // unlocked
    Form4->close();          // a close request does not lock or show the main window
    ExpectVisible({false, false, false, false});
    // BitBtn3 would have locked the entries; entry 1 still being enabled shows that closing did
    // not go through that button's action.
    EXPECT_TRUE(Form4->Entry(1)->Enabled());
    EXPECT_FALSE(app->Terminated());

    // Opening Form4 hid Form2, so it has to be shown again before its own close can be tested.
    Form2->Show();
    Form2->close();
    ExpectVisible({false, false, false, false});
    EXPECT_FALSE(app->Terminated());

    Form1->Show();
    Form1->close();
    EXPECT_TRUE(app->Terminated());
}

TEST_F(FlowTest, WelcomeChiqishEndsTheProgram)
{
    Form1->Show();
    Form1->BitBtn2->click();
    EXPECT_TRUE(app->Terminated());
}

TEST_F(FlowTest, LockingAndUnlockingKeepTheTexts)
{
    // Entries count from 1 and the timetable from 0: entry 1 is compared with element 0, entry 24
    // with element 23.
    for (int n = 1; n <= 24; ++n)
        EXPECT_EQ(Form4->Entry(n)->Text(),
                  QString::fromLatin1(Timetable()[static_cast<std::size_t>(n - 1)].builtInText));
    Form4->BitBtn1->click();
    // A second press, with the fields already unlocked, must not reset the texts either.
    Form4->BitBtn1->click();
    Form4->BitBtn3->click();
    for (int n = 1; n <= 24; ++n)
        EXPECT_EQ(Form4->Entry(n)->Text(),
                  QString::fromLatin1(Timetable()[static_cast<std::size_t>(n - 1)].builtInText));
}

TEST_F(FlowTest, AWindowIsCentredOnlyAtItsFirstShowing)
{
    Form1->Show();
    Form1->BitBtn1->click();
    const QPoint first = Form2->pos();
    // The offset makes a second centring visible: a window centred at (100, 100) now stands at
    // (130, 140) and would jump back to (100, 100).
    Form2->move(first + QPoint(30, 40));
    Form2->SetVisible(false);
    Form2->Show();
    EXPECT_EQ(Form2->pos(), first + QPoint(30, 40));
}
