// The machine kept awake while the bells are due, against stand-in services on the test's
// private session bus: the real windows with the portal, and the inhibitor itself with one
// service, none, a service killed while it holds and one that hangs.
#include "ProgramFixture.h"
#include "PreciseWait.h"
#include "StallProbe.h"
#include "StandIn.h"

#include "DBusSleepInhibitor.h"
#include "KernelClockSync.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

const QString Reason = QStringLiteral("School bells are due");

QStringList g_lines;

void Catch(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message)
{
    g_lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

// Catches the bell log's lines while it lives.
class LogCatcher
{
public:
    LogCatcher()
    {
        g_lines.clear();
        m_previous = qInstallMessageHandler(Catch);
    }
    ~LogCatcher() { qInstallMessageHandler(m_previous); }
    Q_DISABLE_COPY_MOVE(LogCatcher)

    QStringList Lines(const QString& prefix) const
    {
        return g_lines.filter(QRegularExpression(QStringLiteral("^") + prefix));
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// Each answer of an inhibitor, as "keeper why".
struct Answers
{
    QStringList list;
    ISleepInhibitor::KeeperChanged Note()
    {
        return [this](SleepKeeper keeper, const QString& why) {
            const char* names[] = {"none", "portal", "power"};
            list << QString::fromLatin1(names[static_cast<int>(keeper)]) +
                        (why.isEmpty() ? QString() : QStringLiteral(" ") + why);
        };
    }
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The real windows, with the real inhibitor on the test's session bus.
class MachineAwakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program.clock.set(7, 59, 50);
        program.Open(&sound, true, false, true);
        program.ChooseBell();
        sound.finish(); // the preview ends
    }

    FakeMultimediaService sound;
    ProgramFixture program;
};

TEST_F(MachineAwakeTest, PortalHoldsFromTheFirstStartToTheEnd)
{
    StandIn portal({QStringLiteral("--portal")});
    ASSERT_TRUE(portal.Ready());
    LogCatcher log;

    program.Second(7, 59, 51);
    QCoreApplication::processEvents();
    EXPECT_TRUE(portal.Calls().isEmpty()) << "asked before Start";

    program.Start();
    ASSERT_TRUE(portal.WaitForCalls(1));
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t1");
    EXPECT_EQ(portal.Calls(), QStringList{QStringLiteral("portal.Inhibit (sua{sv}) window='' "
                                                         "flags=4 reason='") +
                                          Reason + QStringLiteral("' -> ") + handle});
    ASSERT_TRUE(WaitFor([&] { return !log.Lines(QStringLiteral("morvando.desktop")).isEmpty(); }));
    EXPECT_EQ(log.Lines(QStringLiteral("morvando.desktop")),
              QStringList{QStringLiteral("morvando.desktop: the desktop portal keeps the machine "
                                         "awake while the bells are due")});

    // A second Start (a new sound chosen) asks nothing more; the bells ring.
    program.ChooseBell();
    sound.finish();
    program.Start();
    const int previews = sound.plays;
    for (int s = 52; s <= 59; ++s)
        program.Second(7, 59, s);
    program.Second(8, 0, 0);
    EXPECT_EQ(sound.plays, previews + 1);

    // "Chiqish" ends the program: the inhibit is let go once, on its handle.
    Form2->BitBtn1->click();
    program.Close();
    ASSERT_TRUE(portal.WaitForCalls(2));
    EXPECT_EQ(portal.Calls().mid(1), QStringList{QStringLiteral("portal.Close ") + handle});
    EXPECT_TRUE(program.errors.isEmpty()) << program.errors.join(u'\n').toStdString();
}

TEST_F(MachineAwakeTest, WithNeitherServiceTheLogSaysSoAndTheBellsRing)
{
    LogCatcher log;
    program.Start();
    const int previews = sound.plays;
    ASSERT_TRUE(WaitFor([&] { return !log.Lines(QStringLiteral("morvando.desktop")).isEmpty(); }));
    for (int s = 51; s <= 59; ++s)
        program.Second(7, 59, s);
    program.Second(8, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Lines(QStringLiteral("morvando.desktop")),
              QStringList{QStringLiteral(
                  "morvando.desktop: no desktop service keeps the machine awake (the desktop "
                  "portal: not running; power management: not running): it may suspend and "
                  "miss bells")});
    EXPECT_EQ(sound.plays, previews + 1);
    EXPECT_TRUE(program.errors.isEmpty()) << program.errors.join(u'\n').toStdString();
}

TEST(SleepInhibitorTest, PowerManagementWhereThereIsNoPortal)
{
    StandIn power({QStringLiteral("--power")});
    ASSERT_TRUE(power.Ready());
    Answers answers;
    {
        DBusSleepInhibitor inhibitor;
        inhibitor.Inhibit(Reason, answers.Note());
        ASSERT_TRUE(WaitFor([&] { return !answers.list.isEmpty(); }));
        EXPECT_EQ(answers.list, QStringList{QStringLiteral("power")});
        EXPECT_EQ(power.Calls(), QStringList{QStringLiteral("power.Inhibit (ss) "
                                                            "application='Morvando' reason='") +
                                             Reason + QStringLiteral("' -> 1")});
    }
    ASSERT_TRUE(power.WaitForCalls(2));
    EXPECT_EQ(power.Calls().mid(1), QStringList{QStringLiteral("power.UnInhibit (u) 1")});
}

TEST(SleepInhibitorTest, NoSessionBus)
{
    Answers answers;
    DBusSleepInhibitor inhibitor({.busAddress = QStringLiteral("unix:path=/nonexistent/bus")});
    inhibitor.Inhibit(Reason, answers.Note());
    ASSERT_TRUE(WaitFor([&] { return !answers.list.isEmpty(); }));
    EXPECT_EQ(answers.list, QStringList{QStringLiteral("none no session bus")});
}

// The portal is killed while it holds: its inhibit went with it, so the services are asked
// again and power management takes over; nothing waits and the end lets go of the new one.
TEST(SleepInhibitorTest, PortalKilledWhileItHolds)
{
    StandIn portal({QStringLiteral("--portal")});
    StandIn power({QStringLiteral("--power")});
    ASSERT_TRUE(portal.Ready() && power.Ready());
    Answers answers;
    {
        DBusSleepInhibitor inhibitor;
        inhibitor.Inhibit(Reason, answers.Note());
        ASSERT_TRUE(WaitFor([&] { return !answers.list.isEmpty(); }));
        portal.Kill();
        ASSERT_TRUE(WaitFor([&] { return answers.list.size() == 2; }));
        EXPECT_EQ(answers.list, (QStringList{QStringLiteral("portal"), QStringLiteral("power")}));
        ASSERT_TRUE(power.WaitForCalls(1));
        QElapsedTimer released;
        released.start();
        inhibitor.Release();
        EXPECT_LT(released.elapsed(), 400);
    }
    EXPECT_EQ(power.Calls().size(), 2);
    EXPECT_EQ(power.Calls().value(1), QStringLiteral("power.UnInhibit (u) 1"));
}

// A portal that hangs (SIGSTOP) never stalls the event loop: the inhibitor gives up on it
// after its bound and turns to power management; a holder that hangs at the end delays the
// release by the release bound at most.
TEST(SleepInhibitorTest, HungServicesNeverStallTheEventLoop)
{
    StandIn portal({QStringLiteral("--portal")});
    StandIn power({QStringLiteral("--power")});
    ASSERT_TRUE(portal.Ready() && power.Ready());
    portal.Signal(SIGSTOP);

    Answers answers;
    QElapsedTimer asked;
    {
        DBusSleepInhibitor inhibitor({.answerTimeoutMs = 1000, .releaseTimeoutMs = 500});
        {
            // The same bound as for a hung sound server: a wait for the portal (1 s) on the
            // window thread would be far past it.
            StallProbe probe;
            ASSERT_TRUE(probe.watchesTheEventLoop());
            asked.start();
            inhibitor.Inhibit(Reason, answers.Note());
            ASSERT_TRUE(waitPrecisely([&] { return !answers.list.isEmpty(); }, 5000));
            EXPECT_GE(asked.elapsed(), 900); // the bus library's timers may end a little early
            EXPECT_EQ(answers.list, QStringList{QStringLiteral("power")});
            EXPECT_LE(probe.longestHeldMs(), 20.0) << probe.describe();
        }

        power.Signal(SIGSTOP);
        QElapsedTimer released;
        released.start();
        inhibitor.Release();
        EXPECT_GE(released.elapsed(), 450);
        EXPECT_LT(released.elapsed(), 1000);
    }
    power.Signal(SIGCONT);
    portal.Signal(SIGCONT);
    ASSERT_TRUE(power.WaitForCalls(2));
    EXPECT_EQ(power.Calls().value(1), QStringLiteral("power.UnInhibit (u) 1"));
}

TEST(ClockSyncTest, TheKernelAnswersOnThisMachine)
{
    EXPECT_NE(KernelClockSync().State(), ClockSyncState::Unknown);
}

} // namespace
