// The bell log: the lines a technician reads for each bell, failure and clock jump, caught
// from Qt's message handler.
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TMediaPlayer.h"
#include "TTimer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

namespace {

QStringList g_lines;

void Catch(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message)
{
    g_lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

class BellLogTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        clock.steady = std::chrono::steady_clock::now();
        SetFormatSettings(TFormatSettings{});
        g_lines.clear();
        m_previous = qInstallMessageHandler(Catch);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        ResetFormatSettings();
        FormsFixture::TearDown();
    }

    // One second of the program at a given millisecond: the clock tick, then the scheduler's.
    // The steady clock the log reads is held still at each step and moved on with the clock,
    // across midnight too, so that a report's distance from the second is exact.
    void At(int h, int m, int s, int ms = 0)
    {
        Set(QTime(h, m, s, ms));
        Form2->Timer1->Tick();
        if (Form2->Timer2->Enabled())
            Form2->Timer2->Tick();
        QCoreApplication::processEvents(); // errors reach the box from the event loop
    }

    // The wall clock set to a time of day, with the steady clock moved on by `elapsedMs` (by
    // the wall clock's own step when not given).
    void Set(const QTime& time, std::optional<int> elapsedMs = std::nullopt)
    {
        const int day = 86400 * 1000;
        const int step = elapsedMs.value_or(
            ((time.msecsSinceStartOfDay() - clock.time.time().msecsSinceStartOfDay()) % day + day) %
            day);
        clock.setTimeOfDay(time);
        clock.steady = *clock.steady + std::chrono::milliseconds(step);
    }

    // A sound chosen, its preview ended, and "Boshlash" pressed.
    void Start()
    {
        ChooseBell();
        sound.finish();
        Form2->BitBtn3->click();
    }

    // The sound server reports the bell's first sample heard `ms` after the clock's time.
    void HeardAfter(double ms)
    {
        sound.heard(*clock.steady + std::chrono::microseconds(static_cast<long long>(ms * 1000)));
    }

    QStringList Lines(const char* prefix) const
    {
        return g_lines.filter(QRegularExpression(QStringLiteral("^") + QLatin1String(prefix)));
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Each line is written when the sound server has said when the bell was heard.
TEST_F(BellLogTest, EachBellIsLoggedWithTheDelayOfItsPlayAndWhenItWasHeard)
{
    Start();
    At(7, 59, 59);
    At(8, 0, 0, 4);
    EXPECT_TRUE(Lines("morvando.bell").isEmpty());
    HeardAfter(-3.5); // a cued bell is heard before the tick that plays it
    sound.finish();
    At(8, 44, 59);
    At(8, 45, 1, 250); // a late tick rings the second it caught up
    HeardAfter(12.0);
    sound.finish();
    Form4->Entry(1)->SetText(QStringLiteral("23:59:59"));
    At(23, 59, 58);
    At(0, 0, 0, 500); // the delay runs on across midnight
    HeardAfter(0.2);
    EXPECT_EQ(Lines("morvando.bell"),
              (QStringList{QStringLiteral(
                               "morvando.bell: entry 1 (08:00:00) rung, Play +4 ms, heard +0.5 ms"),
                           QStringLiteral("morvando.bell: entry 2 (08:45:00) rung, Play +1250 ms, "
                                          "heard +1262.0 ms"),
                           QStringLiteral("morvando.bell: entry 1 (23:59:59) rung, Play +1500 ms, "
                                          "heard +1500.2 ms")}));
}

// The bells of the next second are readied a tick ahead; a cue whose entry was changed in its
// last second is withdrawn, and rings whole (and is logged) only when that came too late.
TEST_F(BellLogTest, ACueIsTakenUpByItsBellOrWithdrawnWhenItsEntryChanged)
{
    Start();
    At(7, 59, 59, 3);
    EXPECT_EQ(sound.calls.filter(QStringLiteral("cue")).size(), 1);
    sound.calls.clear();
    At(8, 0, 0, 3);
    EXPECT_TRUE(sound.calls.contains(QStringLiteral("play")));
    EXPECT_FALSE(sound.calls.contains(QStringLiteral("withdraw")));
    sound.finish();

    for (const bool tooLate : {false, true}) {
        sound.withdrawTooLate = tooLate;
        At(8, 44, 59, 3); // entry 2 is due at 08:45:00: readied
        Form4->Entry(2)->SetText(QStringLiteral("08:46:00"));
        sound.calls.clear();
        At(8, 45, 0, 3);
        EXPECT_FALSE(sound.calls.contains(QStringLiteral("play")));
        EXPECT_TRUE(sound.calls.contains(QStringLiteral("withdraw")));
        Form4->Entry(2)->SetText(QStringLiteral("08:45:00"));
    }
    EXPECT_EQ(Lines("morvando.bell: entry 2"),
              QStringList{QStringLiteral("morvando.bell: entry 2 (08:45:00) rung whole: it was "
                                         "changed in the last moment, after its sound had gone "
                                         "out")});
}

// A bell is readied six seconds ahead, so that an output asleep between bells can wake for it.
// The clock set meanwhile lets the cue go at the next tick, and the bell is readied again for
// its second by the clock as it now reads; a bell rung while a later one is readied takes the
// player over from it, and the later one is readied again.
TEST_F(BellLogTest, ABellIsReadiedSecondsAheadAndReadiedAgainAfterAStepOrAnotherBell)
{
    using std::chrono::milliseconds;
    const auto cues = [this] { return sound.calls.filter(QStringLiteral("cue")).size(); };
    Start();
    At(7, 59, 53, 3);
    EXPECT_EQ(cues(), 0);
    At(7, 59, 54, 3);
    EXPECT_EQ(cues(), 1);
    EXPECT_EQ(sound.cuedAt, *clock.steady + milliseconds(5997));
    At(7, 59, 55, 3);
    EXPECT_EQ(cues(), 1);

    // Set forward by two seconds within one second of the steady clock.
    sound.calls.clear();
    Set(QTime(7, 59, 58, 3), 1000);
    Form2->Timer1->Tick();
    Form2->Timer2->Tick();
    EXPECT_TRUE(sound.calls.contains(QStringLiteral("withdraw")));
    EXPECT_EQ(cues(), 1);
    EXPECT_EQ(sound.cuedAt, *clock.steady + milliseconds(1997));

    Form4->Entry(2)->SetText(QStringLiteral("08:00:04"));
    At(7, 59, 59, 3);
    At(8, 0, 0, 3); // entry 1 takes its cue up; entry 2 is readied
    sound.finish();
    EXPECT_EQ(sound.cuedAt, *clock.steady + milliseconds(3997));
    const MciHeardAt entry2 = sound.cuedAt;
    At(8, 0, 1, 3);
    Form4->Entry(3)->SetText(QStringLiteral("08:00:02")); // too late to be readied
    sound.calls.clear();
    At(8, 0, 2, 3);
    const auto play = sound.calls.indexOf(QStringLiteral("play"));
    ASSERT_GE(play, 0);
    EXPECT_GT(sound.calls.lastIndexOf(QStringLiteral("cue")), play);
    EXPECT_EQ(sound.cuedAt, entry2);
}

// A sound chosen again closes the sound a bell was readied on. The bell of the next second is
// readied again on the new sound, for the same moment, once its preview has been started: a
// play called so near a cue's moment would take the cue up and wait for it. With nothing
// readied, a choice readies nothing.
TEST_F(BellLogTest, ASoundChosenAgainIsReadiedForTheBellTheClosedOneWasReadiedFor)
{
    // The calls of a choice, by name, in their order.
    const auto chosen = [this] {
        sound.calls.clear();
        ChooseBell();
        QStringList names;
        for (const QString& call : sound.calls)
            if (const QString name = call.section(QLatin1Char(' '), 0, 0);
                name == QLatin1String("open") || name == QLatin1String("play") ||
                name == QLatin1String("cue"))
                names << name;
        return names;
    };
    Start();
    At(7, 59, 59, 3);
    const MciHeardAt moment = sound.cuedAt;
    sound.cuedAt = {};
    EXPECT_EQ(chosen(),
              (QStringList{QStringLiteral("open"), QStringLiteral("play"), QStringLiteral("cue")}));
    EXPECT_EQ(sound.cuedAt, moment);
    sound.finish(); // the preview ends before the bell, which takes up the cue
    sound.calls.clear();
    At(8, 0, 0, 3);
    EXPECT_TRUE(sound.calls.contains(QStringLiteral("play")));
    EXPECT_FALSE(sound.calls.contains(QStringLiteral("withdraw")));
    sound.finish();

    At(8, 0, 1, 3); // no bell at the next second
    EXPECT_EQ(chosen(), (QStringList{QStringLiteral("open"), QStringLiteral("play")}));
}

TEST_F(BellLogTest, JumpsTheSchedulerFollowedAreLoggedWithTheBellsPassedOver)
{
    Start();
    At(8, 0, 0);
    At(8, 0, 3); // caught up: no jump
    At(9, 0, 0); // a suspend: 08:45 and 08:50 passed over
    At(8, 30, 0);
    EXPECT_EQ(
        Lines("morvando.clock: [fb]"),
        (QStringList{QStringLiteral("morvando.clock: forward from 08:00:03 to 09:00:00 "
                                    "(3597 s), the bells between not rung"),
                     QStringLiteral("morvando.clock: back from 09:00:00 to 08:30:00 (1800 s)")}));
    EXPECT_EQ(Lines("morvando.bell: .* not rung"),
              (QStringList{QStringLiteral("morvando.bell: entry 2 (08:45:00) not rung, the clock "
                                          "jumped over it"),
                           QStringLiteral("morvando.bell: entry 3 (08:50:00) not rung, the clock "
                                          "jumped over it")}));
}

// A machine asleep from the afternoon to the next morning: the clock went forward, not back,
// and the evening's bells were not rung.
TEST_F(BellLogTest, ANightAsleepIsLoggedAsAStepForwardPastTheEveningsBells)
{
    Start();
    At(16, 0, 0);
    clock.time = clock.time.addSecs(57000); // 07:50:00 the next day
    clock.steady = *clock.steady + std::chrono::seconds(57000);
    Form2->Timer1->Tick();
    Form2->Timer2->Tick();
    EXPECT_EQ(Lines("morvando.clock: [fb]"),
              QStringList{QStringLiteral("morvando.clock: forward from 16:00:00 to 07:50:00 "
                                         "(57000 s), the bells between not rung")});
    EXPECT_EQ(Lines("morvando.bell: .* not rung").size(), 5); // 16:15 to 17:55
}

TEST_F(BellLogTest, TheClockSynchronisationIsLoggedAtStartAndWhenItChanges)
{
    clockSync.state = ClockSyncState::NotSynchronised;
    At(7, 59, 59); // nothing before Start
    Start();
    At(8, 0, 0);
    clockSync.state = ClockSyncState::Synchronised;
    At(8, 0, 1);
    At(8, 0, 2);
    clockSync.state = ClockSyncState::Unknown;
    At(8, 0, 3);
    Start(); // said again at every Start
    At(8, 0, 4);
    EXPECT_EQ(Lines("morvando.clock"),
              (QStringList{QStringLiteral("morvando.clock: the system clock is not synchronised "
                                          "(the bells follow it as it is)"),
                           QStringLiteral("morvando.clock: the system clock is synchronised"),
                           QStringLiteral("morvando.clock: the system does not say whether its "
                                          "clock is synchronised"),
                           QStringLiteral("morvando.clock: the system does not say whether its "
                                          "clock is synchronised")}));
}

TEST_F(BellLogTest, TheDesktopIsAskedOnceFromStartToTheEndAndItsAnswersAreLogged)
{
    At(7, 59, 59);
    EXPECT_TRUE(inhibitor.calls.isEmpty());
    Start();
    Start();
    EXPECT_EQ(inhibitor.calls, QStringList{QStringLiteral("Inhibit School bells are due")});
    ASSERT_TRUE(inhibitor.answer);
    inhibitor.answer(SleepKeeper::Portal, QString());
    inhibitor.answer(SleepKeeper::PowerManagement, QString());
    inhibitor.answer(SleepKeeper::None, QStringLiteral("no session bus"));
    EXPECT_EQ(
        Lines("morvando.desktop"),
        (QStringList{QStringLiteral("morvando.desktop: the desktop portal keeps the machine awake "
                                    "while the bells are due"),
                     QStringLiteral("morvando.desktop: the desktop's power management keeps the "
                                    "machine awake while the bells are due"),
                     QStringLiteral("morvando.desktop: no desktop service keeps the machine awake "
                                    "(no session bus): it may suspend and miss bells")}));
    Close();
    EXPECT_EQ(inhibitor.calls.size(), 2);
    EXPECT_EQ(inhibitor.calls.value(1), QStringLiteral("Release"));
}

TEST_F(BellLogTest, FailuresAreLoggedInTheWordsOfTheErrorBox)
{
    Start();
    At(7, 59, 59);
    sound.playResult = MciNoSoundServer;
    At(8, 0, 0, 2);
    At(8, 44, 59);
    At(8, 45, 0); // the box is shown once per run of failures; each bell not rung is logged
    Form4->Entry(3)->SetText(QStringLiteral("25:00:00"));
    At(8, 45, 1);
    EXPECT_EQ(errors, (QStringList{QStringLiteral("fake text 6."),
                                   QStringLiteral("'25:00:00' is not a valid time.")}));
    EXPECT_EQ(Lines("morvando.error"),
              (QStringList{QStringLiteral("morvando.error: fake text 6."),
                           QStringLiteral("morvando.error: '25:00:00' is not a valid time.")}));
    EXPECT_EQ(
        Lines("morvando.bell"),
        (QStringList{
            QStringLiteral("morvando.bell: entry 1 (08:00:00) not rung, Play failed (code 6)"),
            QStringLiteral("morvando.bell: entry 2 (08:45:00) not rung, Play failed (code 6)")}));
}

// At Start the output is asked about once; the bells start before the answer, and only an
// output that will not be heard opens the box, once.
TEST_F(BellLogTest, StartTellsAMutedOrSilentOutputOnceWhenTheServerAnswers)
{
    const QString muted = QStringLiteral("The sound output is muted: the bells will not be heard.");
    const struct
    {
        OutputState answer;
        QStringList box;
    } cases[] = {
        {OutputState::Unknown, {}},
        {OutputState::Audible, {}},
        {OutputState::SinkMuted, {muted}},
        {OutputState::SinkSilent,
         {QStringLiteral("The sound output's volume is at 0 %: the bells will not be heard.")}},
        {OutputState::StreamMuted,
         {QStringLiteral("Morvando's sound is muted in the desktop's volume settings: the bells "
                         "will not be heard.")}},
        {OutputState::StreamSilent,
         {QStringLiteral("Morvando's sound is at 0 % in the desktop's volume settings: the bells "
                         "will not be heard.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        errors.clear();
        sound.outputChecks = 0;
        Start(); // a new choice enables Start again
        EXPECT_EQ(sound.outputChecks, 1);
        EXPECT_TRUE(Form2->Timer2->Enabled());
        EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(errors.isEmpty()); // nothing before the answer
        sound.answerOutput({c.answer, QStringLiteral("bell")});
        sound.answerOutput({c.answer, QStringLiteral("bell")}); // answered once only
        QCoreApplication::processEvents();
        EXPECT_EQ(errors, c.box);
    }

    // An answer that comes after the sound was chosen again belongs to no Start.
    errors.clear();
    Start();
    ChooseBell();
    sound.answerOutput({OutputState::SinkMuted, QStringLiteral("bell")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty());
}

// A line says "rung" only for a bell the server reported heard into an output that plays it;
// every other bell says that it was not heard, and why.
TEST_F(BellLogTest, EachBellSaysWhetherItWasHeardAndIfNotWhy)
{
    Start();
    enum class Then
    {
        Heard,
        NoReport,
        FailsLater,
        PlaysOn,
        PlaysOnHeardJustBefore // a preview begun 0.1 s before the second, reported heard
    };
    const struct
    {
        SoundOutput output;
        Then then;
        const char* line;
    } cases[] = {
        {{OutputState::Audible, QStringLiteral("bell")},
         Then::Heard,
         "rung, Play +3 ms, heard +4.0 ms"},
        {{OutputState::Unknown, {}}, Then::Heard, "rung, Play +3 ms, heard +4.0 ms"},
        {{OutputState::SinkMuted, QStringLiteral("bell")},
         Then::Heard,
         "not heard: it played into a muted output (sink bell muted); Play +3 ms, played +4.0 ms"},
        {{OutputState::SinkSilent, QStringLiteral("room2")},
         Then::Heard,
         "not heard: it played into a silent output (sink room2 at 0 %); Play +3 ms, played "
         "+4.0 ms"},
        {{OutputState::SinkMuted, {}},
         Then::Heard,
         "not heard: it played into a muted output (the output muted); Play +3 ms, played +4.0 ms"},
        {{OutputState::StreamMuted, QStringLiteral("bell")},
         Then::Heard,
         "not heard: it played into a muted output (the bell's own stream muted); Play +3 ms, "
         "played +4.0 ms"},
        {{OutputState::StreamSilent, QStringLiteral("bell")},
         Then::Heard,
         "not heard: it played into a silent output (the bell's own stream at 0 %); Play +3 ms, "
         "played +4.0 ms"},
        {{OutputState::Audible, QStringLiteral("bell")},
         Then::NoReport,
         "not heard: the sound server did not report it; Play +3 ms"},
        {{OutputState::Audible, QStringLiteral("bell")},
         Then::FailsLater,
         "not heard: fake text 7; Play +3 ms"},
        {{OutputState::Audible, QStringLiteral("bell")},
         Then::PlaysOn,
         "not heard: the previous sound was still playing; Play +3 ms"},
        {{OutputState::Audible, QStringLiteral("bell")},
         Then::PlaysOnHeardJustBefore,
         "not heard: the previous sound was still playing; Play +3 ms"},
    };
    At(9, 0, 0);
    QStringList expected;
    int second = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        sound.outputNow = c.output;
        const QString due = QStringLiteral("09:00:%1").arg(second, 2, 10, QLatin1Char('0'));
        Form4->Entry(1)->SetText(due);
        if (c.then == Then::PlaysOn)
            Form2->MediaPlayer1->Play(); // a long sound, still playing at the bell
        if (c.then == Then::PlaysOnHeardJustBefore) {
            At(9, 0, second - 1, 900);
            Form2->MediaPlayer1->Play();
            HeardAfter(1);
        }
        At(9, 0, second, 3);
        if (c.then == Then::Heard)
            HeardAfter(1);
        if (c.then == Then::FailsLater)
            sound.finish(MciPlaybackFailed);
        if (c.then == Then::NoReport || c.then == Then::PlaysOn ||
            c.then == Then::PlaysOnHeardJustBefore) {
            At(9, 0, second + 1, 500); // the report is waited for for 1.5 s
            EXPECT_EQ(Lines("morvando.bell").size(), expected.size());
        }
        At(9, 0, second + 2, 3);
        expected
            << QStringLiteral("morvando.bell: entry 1 (%1) %2").arg(due, QString::fromUtf8(c.line));
        EXPECT_EQ(Lines("morvando.bell"), expected);
        sound.finish();
        second += 3;
    }
}

// A bell readied for its second is let go when the clock is set in its last second (a time
// service's first step, a technician, a resume): nothing sounds at the step, a forward step's
// bells are each logged once as passed over, and after a step back the bell rings once when
// the clock reaches it.
TEST_F(BellLogTest, AClockSetWhileABellIsReadiedLetsItGoAndTheBellsFollowTheClock)
{
    const struct
    {
        QTime stepTo; // at 08:00:09.5, with entry 1 at 08:00:10 readied
        QStringList clockLines;
        QStringList bellLines;
    } cases[] = {
        {QTime(8, 0, 30, 500),
         {QStringLiteral("morvando.clock: forward from 08:00:09 to 08:00:31 (22 s), the bells "
                         "between not rung")},
         {QStringLiteral("morvando.bell: entry 1 (08:00:10) not rung, the clock jumped over it")}},
        {QTime(8, 0, 5, 500),
         {QStringLiteral("morvando.clock: back from 08:00:09 to 08:00:06 (3 s)")},
         {QStringLiteral("morvando.bell: entry 1 (08:00:10) rung, Play +3 ms, heard +0.0 ms")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepTo.toString().toStdString());
        Form4->Entry(1)->SetText(QStringLiteral("08:00:10"));
        Start();
        At(8, 0, 9, 3); // readied for 08:00:10
        g_lines.clear();
        ASSERT_EQ(sound.calls.filter(QStringLiteral("cue")).size(), 1);
        sound.calls.clear();
        Set(c.stepTo, 497);
        // The recheck just before the second, with the window's own ticks held meanwhile.
        Form2->Timer1->SetEnabled(false);
        Form2->Timer2->SetEnabled(false);
        QTest::qWait(1000);
        Form2->Timer1->SetEnabled(true);
        Form2->Timer2->SetEnabled(true);
        EXPECT_TRUE(sound.calls.contains(QStringLiteral("withdraw")));
        sound.calls.clear();
        At(c.stepTo.hour(), c.stepTo.minute(), c.stepTo.second() + 1, 3);
        EXPECT_FALSE(sound.calls.contains(QStringLiteral("play")));
        if (c.stepTo < QTime(8, 0, 9)) {
            // The clock reaches the bell's second again: it rings then, once.
            for (int second = c.stepTo.second() + 2; second <= 10; ++second)
                At(8, 0, second, 3);
            HeardAfter(-3);
            EXPECT_EQ(sound.calls.filter(QStringLiteral("play")).size(), 1);
        }
        EXPECT_EQ(Lines("morvando.clock: [fb]").join(u'\n').toStdString(),
                  c.clockLines.join(u'\n').toStdString());
        EXPECT_EQ(Lines("morvando.bell").join(u'\n').toStdString(),
                  c.bellLines.join(u'\n').toStdString());
        sound.finish();
        Form2->Timer2->SetEnabled(false);
    }
}

// Two entries of one second share its bell: the second's Play finds the first's sound playing,
// and both lines take its report.
TEST_F(BellLogTest, TwoEntriesOfOneSecondShareItsBellAndAreBothRung)
{
    Start();
    At(9, 0, 0);
    Form4->Entry(1)->SetText(QStringLiteral("09:00:05"));
    Form4->Entry(2)->SetText(QStringLiteral("09:00:05"));
    At(9, 0, 5, 3);
    HeardAfter(1);
    At(9, 0, 7, 3);
    EXPECT_EQ(
        Lines("morvando.bell"),
        (QStringList{
            QStringLiteral("morvando.bell: entry 1 (09:00:05) rung, Play +3 ms, heard +4.0 ms"),
            QStringLiteral("morvando.bell: entry 2 (09:00:05) rung, Play +3 ms, heard +4.0 ms")}));
}
