// The machine kept awake while the bells are due, against stand-in services on the test's
// private session bus: the real windows with the portal, the portal's Response (granted,
// refused, none) in the bell log, and the inhibitor itself with one service, none, a service
// killed while it holds and one that hangs.
#include "ProgramFixture.h"
#include "PreciseWait.h"
#include "StallProbe.h"
#include "StandIn.h"

#include "DBusSleepInhibitor.h"
#include "KernelClockSync.h"
#include "MachineWatch.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <optional>
#include <ostream>

// Failures print the log's lines and the services' calls as text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString Reason = QStringLiteral("School bells are due");
const QString PortalKeeps = QStringLiteral(
    "morvando.desktop: the desktop portal keeps the machine awake while the bells are due");
const QString PowerKeeps = QStringLiteral("morvando.desktop: the desktop's power management "
                                          "keeps the machine awake while the bells are due");

QString NoneKeeps(const QString& why)
{
    return QStringLiteral("morvando.desktop: no desktop service keeps the machine awake (") + why +
           QStringLiteral("): it may suspend and miss bells");
}

// The request object in the portal's record of an Inhibit: "portal.Inhibit ... -> HANDLE".
QString HandleOf(const QString& inhibitLine)
{
    return inhibitLine.section(QStringLiteral(" -> "), 1);
}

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
    // The request object is the one the portal names after the program's bus name and token.
    const QString handle = HandleOf(portal.Calls().value(0));
    const QString busName = QDBusConnection::sessionBus().baseService().mid(1).replace(u'.', u'_');
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/org/freedesktop/portal/desktop/request/") +
                                   QRegularExpression::escape(busName) +
                                   QStringLiteral("/[A-Za-z0-9_]+$"))
                    .match(handle)
                    .hasMatch())
        << handle.toStdString();
    EXPECT_EQ(portal.Calls().value(0), QStringLiteral("portal.Inhibit (sua{sv}) window='' "
                                                      "flags=4 reason='") +
                                           Reason + QStringLiteral("' -> ") + handle);
    ASSERT_TRUE(WaitFor([&] { return !log.Lines(QStringLiteral("morvando.desktop")).isEmpty(); }));
    EXPECT_EQ(log.Lines(QStringLiteral("morvando.desktop")), QStringList{PortalKeeps});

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
    ASSERT_TRUE(portal.WaitForCalls(3));
    EXPECT_EQ(portal.Calls().mid(1), (QStringList{QStringLiteral("portal.Response 0 ") + handle,
                                                  QStringLiteral("portal.Close ") + handle}));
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

// What the first line of the bell log must wait for.
enum class FirstLineAfter
{
    Response, // the portal's Response
    Bound     // the inhibitor's bound on it
};

// What the portal's Response makes of the inhibit, in the bell log and at the end.
struct ResponseCase
{
    const char* name;
    QStringList portal;    // the stand-in portal's options
    bool power;            // whether power management runs
    int responseTimeoutMs; // the inhibitor's bound on the Response
    FirstLineAfter after;
    QStringList log;  // the bell log's morvando.desktop lines, in order
    bool closed;      // the portal's request closed at the end
    bool unInhibited; // power management's inhibit let go at the end
};

void PrintTo(const ResponseCase& c, std::ostream* out)
{
    *out << c.name;
}

class PortalResponseTest : public ::testing::TestWithParam<ResponseCase>
{
};

// Until the portal's Response (or its bound) nothing is logged as keeping the machine awake;
// a refusal turns to power management, and only what holds is let go at the end.
TEST_P(PortalResponseTest, TheLogNamesTheKeeperOnlyOnceItHolds)
{
    const ResponseCase& c = GetParam();
    StandIn portal(QStringList{QStringLiteral("--portal")} + c.portal);
    std::optional<StandIn> power;
    if (c.power)
        power.emplace(QStringList{QStringLiteral("--power")});
    ASSERT_TRUE(portal.Ready() && (!power || power->Ready()));
    LogCatcher log;
    const QString desktop = QStringLiteral("morvando.desktop");
    QStringList portalAtFirstLine;
    qint64 msToFirstLine = -1;
    {
        DBusSleepInhibitor inhibitor({.responseTimeoutMs = c.responseTimeoutMs});
        MachineWatch watch(&inhibitor, nullptr);
        QElapsedTimer asked;
        asked.start();
        watch.BellsStarted();
        ASSERT_TRUE(WaitFor([&] { return !log.Lines(desktop).isEmpty(); }));
        msToFirstLine = asked.elapsed();
        portalAtFirstLine = portal.Calls();
        ASSERT_TRUE(WaitFor([&] { return log.Lines(desktop).size() >= c.log.size(); }));
        EXPECT_EQ(log.Lines(desktop), c.log);
    } // the end: the watch lets go

    const QStringList calls = portal.Calls();
    ASSERT_FALSE(calls.isEmpty());
    const QString handle = HandleOf(calls.value(0));
    if (c.after == FirstLineAfter::Response) {
        EXPECT_EQ(portalAtFirstLine.filter(QStringLiteral("portal.Response")).size(), 1)
            << "logged " << msToFirstLine << " ms after Inhibit, before the portal's Response";
    } else {
        EXPECT_GE(msToFirstLine, c.responseTimeoutMs - 50) << "logged before the bound";
    }
    EXPECT_EQ(calls.filter(QStringLiteral("portal.Close")),
              c.closed ? QStringList{QStringLiteral("portal.Close ") + handle} : QStringList{});
    if (power) {
        const QStringList expected =
            c.unInhibited ? QStringList{QStringLiteral("power.Inhibit (ss) application='Morvando' "
                                                       "reason='") +
                                            Reason + QStringLiteral("' -> 1"),
                                        QStringLiteral("power.UnInhibit (u) 1")}
                          : QStringList{};
        EXPECT_EQ(power->Calls(), expected);
    }
}

const QString PowerNotRunning = QStringLiteral("power management: not running");

INSTANTIATE_TEST_SUITE_P(
    Responses, PortalResponseTest,
    ::testing::Values(
        ResponseCase{"Granted",
                     {QStringLiteral("--response=0"), QStringLiteral("--response-delay=300")},
                     true,
                     2000,
                     FirstLineAfter::Response,
                     {PortalKeeps},
                     true,
                     false},
        ResponseCase{"RefusedPowerManagementTakesOver",
                     {QStringLiteral("--response=2"), QStringLiteral("--response-delay=300")},
                     true,
                     2000,
                     FirstLineAfter::Response,
                     {PowerKeeps},
                     false,
                     true},
        ResponseCase{"RefusedAtOnceAndNoPowerManagement",
                     {QStringLiteral("--response=2")},
                     false,
                     2000,
                     FirstLineAfter::Response,
                     {NoneKeeps(QStringLiteral("the desktop portal: refused (response 2); ") +
                                PowerNotRunning)},
                     false,
                     false},
        ResponseCase{"CancelledAndNoPowerManagement",
                     {QStringLiteral("--response=1"), QStringLiteral("--response-delay=300")},
                     false,
                     2000,
                     FirstLineAfter::Response,
                     {NoneKeeps(QStringLiteral("the desktop portal: cancelled by the user "
                                               "(response 1); ") +
                                PowerNotRunning)},
                     false,
                     false},
        // A portal that never sends a Response is taken at its word after the bound ...
        ResponseCase{"NoResponseTakenAsGranted",
                     {QStringLiteral("--response=none")},
                     true,
                     400,
                     FirstLineAfter::Bound,
                     {PortalKeeps},
                     true,
                     false},
        // ... and a refusal after the bound still turns to power management.
        ResponseCase{"RefusedAfterTheBound",
                     {QStringLiteral("--response=2"), QStringLiteral("--response-delay=900")},
                     true,
                     300,
                     FirstLineAfter::Bound,
                     {PortalKeeps, PowerKeeps},
                     false,
                     true}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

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
