// The clock, Start, the bell scheduler, the set-up prompt and the sound double-click, driven by
// explicit ticks and a fake clock.
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TMediaPlayer.h"
#include "TTimer.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Time moves only as a test sets the fake clock, and the timers' Tick is called by hand, so each
// test decides which second is compared and in what order the two ticks come.
class ClockSchedulerTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        TFormatSettings fs;
        SetFormatSettings(fs); // 24-hour, leading zero, ':'
    }
    void TearDown() override
    {
        // The format settings live outside the fixture, so they are put back here; left as set,
        // they would carry over into whichever test runs next.
        ResetFormatSettings();
        FormsFixture::TearDown();
    }

    // One second of the program: the clock tick, then the scheduler tick.
    void Second(int h, int m, int s)
    {
        // The clock is set before either tick, so that both see the same second.
        clock.set(h, m, s);
        Form2->Timer1->Tick();
        // In the running program a disabled timer gives no tick, so the helper asks first. While
        // Timer2 is off, a second reaches the clock display alone.
        if (Form2->Timer2->Enabled())
            Form2->Timer2->Tick();
    }

    void ChooseSound()
    {
        // Choosing a sound starts its preview, which counts in playsStarted. It is ended here so
        // that the next bell does not find it still playing, and tests that count bells take their
        // starting number after this call.
        ChooseBell();
        sound.finish(); // the preview ends
    }
};

} // namespace

TEST_F(ClockSchedulerTest, TheClockShowsTheTimeInTheLabelAndTheField)
{
    // Until the first tick the label holds one space and the field its empty mask. The space stays
    // in front of the time in the label but not in the field, so the two expected texts differ by
    // it.
    EXPECT_EQ(Form2->Label1->Caption(), QStringLiteral(" "));
    EXPECT_EQ(Form2->MaskEdit1->Text(), QStringLiteral("  :  :  "));
    Second(8, 5, 3);
    EXPECT_EQ(Form2->Label1->Caption(), QStringLiteral(" 08:05:03"));
    EXPECT_EQ(Form2->MaskEdit1->Text(), QStringLiteral("08:05:03"));
}

TEST_F(ClockSchedulerTest, BeforeStartNoBellRings)
{
    ChooseSound();
    const int previews = sound.playsStarted;
    // 08:00:00 is the built-in time of entry 1, so this second would ring if the scheduler were
    // running.
    Second(8, 0, 0);
    EXPECT_EQ(sound.playsStarted, previews);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando"));
}

TEST_F(ClockSchedulerTest, ABuiltInDay)
{
    ChooseSound();
    EXPECT_TRUE(Form2->BitBtn3->Enabled());
    Second(7, 59, 58);
    Form2->BitBtn3->click(); // "Boshlash"
    EXPECT_FALSE(Form2->BitBtn3->Enabled());
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
    EXPECT_TRUE(Form2->Timer2->Enabled());

    // Plays are counted from here, after the preview: 07:59:59 adds none, 08:00:00 makes one,
    // 08:45:00 two and 17:55:00 three.
    const int before = sound.playsStarted;
    Second(7, 59, 59);
    EXPECT_EQ(sound.playsStarted, before);
    Second(8, 0, 0);
    EXPECT_EQ(sound.playsStarted, before + 1);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
    sound.finish();
    Second(8, 45, 0); // a jump: the clock's second is still compared
    EXPECT_EQ(sound.playsStarted, before + 2);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando"));
    sound.finish();
    // This jump from 08:45:00 passes over the bells between, such as 08:50:00. They must not be
    // made up for, or the count at 17:55:00 would be higher than three.
    Second(17, 54, 59);
    Second(17, 55, 0);
    EXPECT_EQ(sound.playsStarted, before + 3);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ClockSchedulerTest, ASchedulerTickBeforeTheClockTickRingsOnItsSecond)
{
    // A busy window thread can take the two ticks of a second in either order.
    ChooseSound();
    Form2->BitBtn3->click();
    Second(7, 59, 59);
    const int before = sound.playsStarted;
    clock.set(8, 0, 0);
    // Timer1 has not ticked for 08:00:00 yet, so the scheduler has to take the time from the clock
    // itself. If it compared the field as last written, it would still see 07:59:59 and miss the
    // bell.
    Form2->Timer2->Tick();
    EXPECT_EQ(sound.playsStarted, before + 1);
    EXPECT_EQ(Form2->MaskEdit1->Text(), QStringLiteral("08:00:00"));
    // The clock's tick for the same second comes late. Neither it nor the full second after it may
    // ring entry 1 again.
    Form2->Timer1->Tick();
    sound.finish();
    Second(8, 0, 1);
    EXPECT_EQ(sound.playsStarted, before + 1); // not twice
}

TEST_F(ClockSchedulerTest, AStartAndAnEndAtTheSameSecondPlayOnceEachAndEndOnMorvando)
{
    ChooseSound();
    Form4->BitBtn1->click();
    // Entry 2 ends the lesson and is due at 08:45:00 as built in; now it falls on the second of
    // entry 1, which starts it.
    Form4->Entry(2)->SetText(QStringLiteral("08:00:00"));
    Form2->BitBtn3->click();
    Second(7, 59, 59);
    // Play requests are counted here, since the second bell comes while the first sound has not
    // been finished.
    const int calls = static_cast<int>(sound.calls.count(QStringLiteral("play")));
    Second(8, 0, 0);
    EXPECT_EQ(sound.calls.count(QStringLiteral("play")), calls + 2);
    // Entry 1 sets "Dars" and entry 2 then sets "Morvando", so the later entry in the check order
    // decides the caption.
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando"));
}

TEST_F(ClockSchedulerTest, AnInvalidEntryIsReportedOnceAndTheOthersStillRing)
{
    ChooseSound();
    Form4->Entry(3)->SetText(QStringLiteral("25:00:00"));
    Form2->BitBtn3->click();
    Second(9, 39, 58);
    Second(9, 39, 59);
    // Both seconds meet the bad text. Pending events are run before counting, so a second report
    // still waiting in the queue would be caught.
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), QStringLiteral("'25:00:00' is not a valid time."));
    const int before = sound.playsStarted;
    Second(9, 40, 0); // entry 5, after entry 3 in the check order
    QCoreApplication::processEvents();
    EXPECT_EQ(sound.playsStarted, before + 1);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(ClockSchedulerTest, TheSoundDoubleClickStopsThePromptAndPreviews)
{
    EXPECT_TRUE(Form2->Timer4->Enabled());
    // Timer4 and Timer5 take turns: the tick that shows the prompt stops Timer4 and starts Timer5,
    // whose tick hides it again.
    Form2->Timer4->Tick(); // shown
    EXPECT_TRUE(Form2->Timer5->Enabled());
    EXPECT_FALSE(Form2->Timer4->Enabled());
    Form2->Timer5->Tick(); // hidden
    // isVisibleTo tells whether the label would show if its window did, so the check holds even
    // while the window itself is hidden.
    EXPECT_FALSE(Form2->Label3->isVisibleTo(Form2));
    EXPECT_FALSE(Form4->Label5->isVisibleTo(Form4));
    Form2->Timer4->Tick(); // shown again
    EXPECT_TRUE(Form4->Label1->isVisibleTo(Form4));

    ChooseSound();
    // Both timers must stop: one left running could show or hide the prompt again after the sound
    // was chosen.
    EXPECT_FALSE(Form2->Timer4->Enabled());
    EXPECT_FALSE(Form2->Timer5->Enabled());
    EXPECT_FALSE(Form2->Label3->isVisibleTo(Form2));
    EXPECT_TRUE(Form4->Label5->isVisibleTo(Form4)); // left as it was: shown
    EXPECT_TRUE(Form2->MediaPlayer1->IsOpen());
    EXPECT_EQ(sound.playsStarted, 1);
}

TEST_F(ClockSchedulerTest, ADoubleClickWithNothingSelectedReportsTheFailedOpen)
{
    sound.openResult = MciFileNotFound;
    Dispatch([] { Form4->FileListBox1DblClick(Form4->FileListBox1); });
    ASSERT_EQ(errors.size(), 1);
    // A failed open does not keep Start disabled, so the scheduler can run with no sound open and
    // the failure comes up again at the bell.
    EXPECT_TRUE(Form2->BitBtn3->Enabled());
    EXPECT_FALSE(Form2->MediaPlayer1->IsOpen());
    // With no sound open, a bell reports "No MCI device open".
    Form2->BitBtn3->click();
    Second(7, 59, 59);
    Second(8, 0, 0);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.back(), QStringLiteral("No MCI device open."));
}
