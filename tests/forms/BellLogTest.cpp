// The bell log: the lines a technician reads for each bell, failure and clock jump, caught
// from Qt's message handler.
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TTimer.h"

#include <QCoreApplication>
#include <QRegularExpression>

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
    void At(int h, int m, int s, int ms = 0)
    {
        clock.time.setTime(QTime(h, m, s, ms));
        Form2->Timer1->Tick();
        if (Form2->Timer2->Enabled())
            Form2->Timer2->Tick();
        QCoreApplication::processEvents(); // errors reach the box from the event loop
    }

    // A sound chosen, its preview ended, and "Boshlash" pressed.
    void Start()
    {
        ChooseBell();
        sound.finish();
        Form2->BitBtn3->click();
    }

    // The sound server reports the bell's first sample heard `ms` after the clock's time. The
    // log reads the report against the real clock when it writes the line, a few microseconds
    // later: the report is made 40 us later than asked, so that the line shows `ms` to its tenth
    // for up to 90 us between the two on a busy machine.
    void HeardAfter(double ms)
    {
        sound.heard(std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<long long>(ms * 1000) + 40));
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

// Each bell's line says what it was played into, as the service knew it at the Play call; a
// muted output is no failure of the bell.
TEST_F(BellLogTest, ABellPlayedIntoSilenceSaysSoInItsLine)
{
    Start();
    const struct
    {
        SoundOutput output;
        QString note;
    } cases[] = {
        {{OutputState::SinkMuted, QStringLiteral("bell")},
         QStringLiteral(", into a muted output (sink bell muted)")},
        {{OutputState::SinkSilent, QStringLiteral("room2")},
         QStringLiteral(", into a silent output (sink room2 at 0 %)")},
        {{OutputState::SinkMuted, {}}, QStringLiteral(", into a muted output (the output muted)")},
        {{OutputState::StreamMuted, QStringLiteral("bell")},
         QStringLiteral(", into a muted output (the bell's own stream muted)")},
        {{OutputState::StreamSilent, QStringLiteral("bell")},
         QStringLiteral(", into a silent output (the bell's own stream at 0 %)")},
        {{OutputState::Audible, QStringLiteral("bell")}, {}},
        {{OutputState::Unknown, {}}, {}},
    };
    At(9, 0, 0);
    QStringList expected;
    int second = 1;
    for (const auto& c : cases) {
        sound.outputNow = c.output;
        const QString due = QStringLiteral("09:00:%1").arg(second, 2, 10, QLatin1Char('0'));
        Form4->Entry(1)->SetText(due);
        At(9, 0, second, 3);
        HeardAfter(1);
        sound.finish();
        expected << QStringLiteral("morvando.bell: entry 1 (%1) rung, Play +3 ms, heard +4.0 ms%2")
                        .arg(due, c.note);
        ++second;
    }
    EXPECT_EQ(Lines("morvando.bell"), expected);
}
