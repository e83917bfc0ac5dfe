// The wall clock changed under a running day (set by hand, daylight saving, a suspended
// machine) and an error box left open while bells come due, through the real windows.
#include "ProgramFixture.h"
#include "RecordingService.h"

#include "Timetable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <QRegularExpression>

#include <set>

namespace {

QStringList g_passedOver; // the times of the bells the bell log lists as jumped over

void CatchPassedOver(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                     const QString& message)
{
    static const QRegularExpression line(
        QStringLiteral("^entry \\d+ \\((.*)\\) not rung, the clock jumped over it$"));
    const QRegularExpressionMatch match = line.match(message);
    if (match.hasMatch())
        g_passedOver << match.captured(1);
}

QString Text(int second)
{
    return QTime::fromMSecsSinceStartOfDay(second * 1000).toString(QStringLiteral("HH:mm:ss"));
}

int SecondOf(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

// The seconds of the day at which the built-in timetable rings.
std::multiset<int> BuiltInBells()
{
    std::multiset<int> bells;
    for (const ScheduleEntry& entry : Timetable())
        bells.insert(
            QTime::fromString(QString::fromLatin1(entry.builtInText), QStringLiteral("HH:mm:ss"))
                .msecsSinceStartOfDay() /
            1000);
    return bells;
}

class ClockFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sound.clockText = [] { return Form2->MaskEdit1->Text(); };
    }

    // Chooses the sound and starts the bells with the clock at `second`.
    void StartAt(ProgramFixture& program, int second)
    {
        program.ChooseBell();
        sound.finish(); // the preview ends
        sound.playedAt.clear();
        program.clock.setTimeOfDay(QTime::fromMSecsSinceStartOfDay(second * 1000));
        program.Tick();
        program.Start();
    }

    RecordingService sound;
};

struct JumpCase
{
    const char* name;
    int before;   // the clock runs second by second up to here ...
    int after;    // ... and the next tick reads this
    int runUntil; // then it runs second by second again up to here
};

void PrintTo(const JumpCase& c, std::ostream* os)
{
    *os << c.name;
}

const JumpCase Jumps[] = {
    // Set back an hour: 08:45, 08:50, 09:35 and 09:40 ring again, by the corrected clock.
    {"BackOneHour", SecondOf(9, 40, 30), SecondOf(8, 40, 30), SecondOf(9, 41, 0)},
    // Forward an hour: the skipped hour's six bells stay silent, the next ones ring on time.
    {"ForwardOneHour", SecondOf(8, 40, 30), SecondOf(9, 40, 30), SecondOf(10, 31, 0)},
    // A machine asleep for ten minutes across the 12:05 bell.
    {"SuspendedAcrossABell", SecondOf(12, 0, 0), SecondOf(12, 10, 0) + 1, SecondOf(12, 56, 0)},
    // Set back across midnight and forward across it.
    {"BackOverMidnight", SecondOf(0, 30, 0), SecondOf(23, 30, 0), SecondOf(23, 59, 59)},
    {"ForwardOverMidnight", SecondOf(23, 30, 0), SecondOf(8, 0, 0) - 10, SecondOf(8, 46, 0)},
};

class ClockJumpTest : public ClockFaultsTest, public ::testing::WithParamInterface<JumpCase>
{
};

TEST_P(ClockJumpTest, NoBurstAtTheJumpAndTheBellsFollowTheNewClock)
{
    const JumpCase& c = GetParam();
    ProgramFixture program(&sound, true);
    g_passedOver.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CatchPassedOver);
    StartAt(program, c.before - 60);
    for (int s = c.before - 59; s <= c.before; ++s) {
        program.clock.setTimeOfDay(QTime::fromMSecsSinceStartOfDay(s * 1000));
        program.Tick();
    }
    sound.playedAt.clear();

    program.clock.setTimeOfDay(QTime::fromMSecsSinceStartOfDay(c.after * 1000));
    program.Tick();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(sound.playedAt.isEmpty())
        << "at the jump: " << sound.playedAt.join(u' ').toStdString();
    // The bell log lists the bells a forward jump passed over; going back passes over none.
    QStringList passedOver;
    const int forward = ((c.after - c.before) % 86400 + 86400) % 86400;
    for (const int bell : BuiltInBells()) {
        const int after = ((bell - c.before) % 86400 + 86400) % 86400;
        if (forward <= 43200 && after > 0 && after < forward)
            passedOver << Text(bell);
    }
    EXPECT_EQ(g_passedOver, passedOver);

    QStringList expected;
    for (const int bell : BuiltInBells())
        if (bell > c.after && bell <= c.runUntil)
            expected << Text(bell);
    for (int s = c.after + 1; s <= c.runUntil; ++s) {
        program.clock.setTimeOfDay(QTime::fromMSecsSinceStartOfDay(s * 1000));
        program.Tick();
    }
    EXPECT_EQ(sound.playedAt, expected);
    EXPECT_TRUE(program.errors.isEmpty()) << program.errors.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jumps, ClockJumpTest, ::testing::ValuesIn(Jumps),
                         [](const auto& info) { return std::string(info.param.name); });

// The real error box, opened by a wrong time, stays open for a simulated minute while the
// ticks go on in its own event loop: the bell in that minute rings, and a second error that
// comes up meanwhile does not open a second box.
TEST_F(ClockFaultsTest, ABellRingsWhileAnErrorBoxIsLeftOpen)
{
    ProgramFixture program(&sound, false);
    StartAt(program, SecondOf(7, 59, 0));
    Form4->Entry(5)->SetText(QStringLiteral("25:00:00"));

    int ticks = 0;
    int boxesSeen = 0;
    int mostBoxes = 0;
    QStringList playsWhileOpen;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        int boxes = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                ++boxes;
        mostBoxes = std::max(mostBoxes, boxes);
        if (boxes == 0)
            return; // the box has not opened yet
        boxesSeen = 1;
        if (ticks == 60) {
            playsWhileOpen = sound.playedAt;
            driver.stop();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
            return;
        }
        ++ticks;
        program.clock.time = program.clock.time.addSecs(1);
        if (ticks == 30)
            Form4->Entry(7)->SetText(QStringLiteral("26:00:00")); // a second wrong time
        program.Tick();
    });
    driver.start();

    program.Tick(); // the wrong time is reported: the box opens from the event loop
    QElapsedTimer waited;
    waited.start();
    while (driver.isActive() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    driver.stop();

    EXPECT_EQ(boxesSeen, 1);
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(playsWhileOpen, QStringList({QStringLiteral("08:00:00")}));
    EXPECT_FALSE(Application->ErrorBoxOpen());
    // The program goes on after the box: the next bell rings.
    for (int s = SecondOf(8, 44, 58); s <= SecondOf(8, 45, 0); ++s) {
        program.clock.setTimeOfDay(QTime::fromMSecsSinceStartOfDay(s * 1000));
        program.Tick();
    }
    EXPECT_EQ(sound.playedAt.back(), QStringLiteral("08:45:00"));
    QCoreApplication::processEvents();
}

} // namespace
