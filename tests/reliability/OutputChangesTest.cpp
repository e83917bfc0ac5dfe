// The desktop's output changed under a running day, through the real windows and the real sound
// service on a private server: an output muted or turned down to 0 % (or the program's own
// stream), and a new default output plugged in and unplugged again between bells.
#include "Pactl.h"
#include "SoundServerFixture.h"
#include "WaveFixtures.h"

#include "PulseWaveService.h"
#include "TLabel.h"
#include "TMediaPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>

using namespace wavefixtures;

namespace {

constexpr double ToneSeconds = 0.4;

QStringList g_lines;

void Catch(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("morvando.bell"))
        g_lines << message;
}

// Records the monitor of one sink while a bell sounds, and says how much of it was loud.
class Monitor
{
public:
    Monitor(const QString& server, const QString& sink, const QString& path) : m_path(path)
    {
        // 25 ms, not less: on PipeWire a recorder's latency sets the period of the whole graph.
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("--server"), server, QStringLiteral("-d"),
                          sink + QStringLiteral(".monitor"), QStringLiteral("--latency-msec=25"),
                          QStringLiteral("--file-format=wav"), path});
    }
    ~Monitor() { Stop(); }
    Q_DISABLE_COPY_MOVE(Monitor)

    // Audio flows: a tenth of a second of it has reached the file.
    bool Flowing()
    {
        return m_recorder.waitForStarted(3000) &&
               QTest::qWaitFor([this] { return QFileInfo(m_path).size() > 44 + 17640; }, 3000);
    }

    // Stops the recorder and returns the seconds of tone it heard.
    double LoudSeconds()
    {
        Stop();
        SF_INFO info = {};
        SNDFILE* file = sf_open(QFile::encodeName(m_path).constData(), SFM_READ, &info);
        if (!file)
            return -1;
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        const std::size_t window = static_cast<std::size_t>(info.samplerate / 100 * info.channels);
        double loud = 0;
        for (std::size_t at = 0; window > 0 && at + window <= samples.size(); at += window)
            if (std::any_of(samples.begin() + long(at), samples.begin() + long(at + window),
                            [](float x) { return std::fabs(x) > 0.02f; }))
                loud += 0.01;
        return loud;
    }

private:
    void Stop()
    {
        if (m_recorder.state() == QProcess::NotRunning)
            return;
        m_recorder.terminate();
        m_recorder.waitForFinished(3000);
    }

    QString m_path;
    QProcess m_recorder;
};

class OutputChangesTest : public SoundServerFixture
{
protected:
    OutputChangesTest() : SoundServerFixture(ToneSeconds) {}

    void SetUp() override
    {
        SoundServerFixture::SetUp();
        if (!Prepared())
            return;
        // Otherwise a new default output takes the default source along, and the server moves
        // the recorders there.
        ASSERT_TRUE(Pactl({QStringLiteral("set-default-source"), QStringLiteral("bell.monitor")}));
        // A desktop keeps what was set for the program's streams and gives it to each new one
        // (WirePlumber's restore-stream in the PipeWire session; PulseAudio's stream-restore,
        // which the private server does not load by itself).
        if (!ServerIsPipeWire()) {
            ASSERT_TRUE(
                Pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore"),
                       QStringLiteral("restore_device=false")}));
        }
        g_lines.clear();
        m_previous = qInstallMessageHandler(Catch);
        OpenProgram();
        Choose();
    }
    void TearDown() override
    {
        SoundServerFixture::TearDown();
        if (m_previous)
            qInstallMessageHandler(m_previous);
        // A PipeWire session outlives the test: leave its output as it was.
        if (!room2Module.isEmpty())
            Pactl({QStringLiteral("unload-module"), room2Module});
        Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("bell"), QStringLiteral("0")});
        Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("bell"), QStringLiteral("100%")});
        Pactl({QStringLiteral("set-default-sink"), QStringLiteral("bell")});
    }

    bool Pactl(const QStringList& arguments, QString* output = nullptr)
    {
        return ::Pactl(arguments, output, server.Address());
    }

    // The sound chosen as the operator does; returns once its preview has ended and the sound
    // service knows the output.
    void Choose()
    {
        ASSERT_NO_FATAL_FAILURE(ChooseRing());
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return Form2->MediaPlayer1->Output().state != OutputState::Unknown; }, 3000));
    }

    // The index of the program's own stream on the server: the one stream of the server, once
    // there is one (the program has one only while a sound of it plays or is about to).
    QString OwnStream()
    {
        QString index;
        static_cast<void>(QTest::qWaitFor( // empty when there is not just one
            [&] {
                QString list;
                Pactl({QStringLiteral("list"), QStringLiteral("short"),
                       QStringLiteral("sink-inputs")},
                      &list);
                const QStringList lines = list.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                index =
                    lines.size() == 1 ? lines.front().section(QLatin1Char('\t'), 0, 0) : QString();
                return !index.isEmpty();
            },
            3000));
        return index;
    }

    bool OutputIs(OutputState state)
    {
        return QTest::qWaitFor([state] { return Form2->MediaPlayer1->Output().state == state; },
                               3000);
    }

    // Rings entry n of the timetable at its second and returns its line in the bell log, once
    // its sound has ended; `readied` runs once the bell has been readied, a second before. That
    // second passes as it does for a bell: its stream is made, told of by the server and
    // started.
    QString Bell(int n, const std::function<void()>& readied = {})
    {
        const QTime due = QTime::fromString(Form4->Entry(n)->Text(), QStringLiteral("HH:mm:ss"));
        const QTime before = due.addSecs(-1);
        program->Second(before.hour(), before.minute(), before.second());
        QElapsedTimer second;
        second.start();
        if (readied)
            readied();
        QTest::qWait(static_cast<int>(std::max<qint64>(0, 1000 - second.elapsed())));
        const qsizetype lines = g_lines.size();
        program->Second(due.hour(), due.minute(), due.second());
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form2->MediaPlayer1->Playing(); }, 5000));
        EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
        return g_lines.size() > lines ? g_lines.at(lines) : QString();
    }

    QString room2Module;

private:
    QtMessageHandler m_previous = nullptr;
};

// Each way an output can be silenced is told once at Start (which goes on) and in the line of
// each bell played into it; once it is undone the next bell's line is a plain one.
TEST_F(OutputChangesTest, AMutedOrSilentOutputIsToldAtStartAndInEachBellsLine)
{
    const QString muted = QStringLiteral("The sound output is muted: the bells will not be heard.");
    const struct
    {
        const char* name;
        QString command; // pactl's, on the sink "bell" or on the program's own stream
        bool ownStream;
        QString on;
        QString off;
        OutputState state;
        QString box;
        QString note;
    } cases[] = {
        {"sink muted", QStringLiteral("set-sink-mute"), false, QStringLiteral("1"),
         QStringLiteral("0"), OutputState::SinkMuted, muted,
         QStringLiteral("not heard: it played into a muted output (sink bell muted)")},
        {"sink at 0 %", QStringLiteral("set-sink-volume"), false, QStringLiteral("0"),
         QStringLiteral("100%"), OutputState::SinkSilent,
         QStringLiteral("The sound output's volume is at 0 %: the bells will not be heard."),
         QStringLiteral("not heard: it played into a silent output (sink bell at 0 %)")},
        {"own stream muted", QStringLiteral("set-sink-input-mute"), true, QStringLiteral("1"),
         QStringLiteral("0"), OutputState::StreamMuted,
         QStringLiteral("Morvando's sound is muted in the desktop's volume settings: the bells "
                        "will not be heard."),
         QStringLiteral("not heard: it played into a muted output (the bell's own stream muted)")},
        {"own stream at 0 %", QStringLiteral("set-sink-input-volume"), true, QStringLiteral("0"),
         QStringLiteral("100%"), OutputState::StreamSilent,
         QStringLiteral("Morvando's sound is at 0 % in the desktop's volume settings: the bells "
                        "will not be heard."),
         QStringLiteral(
             "not heard: it played into a silent output (the bell's own stream at 0 %)")},
    };
    ASSERT_TRUE(OutputIs(OutputState::Audible));
    // A bell's line, heard or played into silence, for entry n.
    const auto rung = [](int n) {
        return QRegularExpression(
            QStringLiteral("^entry %1 \\(\\d\\d:\\d\\d:00\\) rung, Play \\+\\d+ ms, heard [-+]")
                .arg(n));
    };
    const auto playedInto = [](int n, const QString& note) {
        return QRegularExpression(
            QStringLiteral("^entry %1 \\(\\d\\d:\\d\\d:00\\) %2; Play \\+\\d+ ms, played [-+]")
                .arg(n)
                .arg(QRegularExpression::escape(note)));
    };
    int entry = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program->errors.clear();
        if (c.ownStream) {
            // Set as the operator sets it, in the desktop's volume settings while a sound of the
            // program plays: here its preview, the sound chosen again.
            program->ChooseSound(ring);
            const QString preview = OwnStream();
            ASSERT_FALSE(preview.isEmpty());
            ASSERT_TRUE(Pactl({c.command, preview, c.on}));
            ASSERT_TRUE(QTest::qWaitFor([] { return !Form2->MediaPlayer1->Playing(); }, 5000));
        } else {
            ASSERT_TRUE(Pactl({c.command, QStringLiteral("bell"), c.on}));
            ASSERT_TRUE(OutputIs(c.state));
        }

        program->Start();
        EXPECT_TRUE(Form2->Timer2->Enabled());
        EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !program->errors.isEmpty(); }, 3000));
        QTest::qWait(50);
        EXPECT_EQ(program->errors, QStringList{c.box});

        const QString silenced = Bell(entry);
        EXPECT_TRUE(silenced.contains(playedInto(entry++, c.note))) << silenced.toStdString();

        // Undone on the output, or on the stream made ready for the next bell, which the desktop
        // gave the setting.
        if (c.ownStream) {
            const QString heard = Bell(entry, [&] {
                const QString readied = OwnStream();
                ASSERT_FALSE(readied.isEmpty());
                ASSERT_TRUE(OutputIs(c.state));
                ASSERT_TRUE(Pactl({c.command, readied, c.off}));
                ASSERT_TRUE(OutputIs(OutputState::Audible));
            });
            EXPECT_TRUE(heard.contains(rung(entry++))) << heard.toStdString();
            EXPECT_FALSE(heard.contains(QStringLiteral("not heard"))) << heard.toStdString();
        } else {
            ASSERT_TRUE(Pactl({c.command, QStringLiteral("bell"), c.off}));
            ASSERT_TRUE(OutputIs(OutputState::Audible));
            const QString heard = Bell(entry);
            EXPECT_TRUE(heard.contains(rung(entry++))) << heard.toStdString();
            EXPECT_FALSE(heard.contains(QStringLiteral("not heard"))) << heard.toStdString();
        }
        EXPECT_EQ(program->errors, QStringList{c.box}); // the box only at Start

        Choose(); // enables Start again
    }
}

// The server hangs (SIGSTOP) as Start is pressed: Start goes on at once, and the box still comes,
// once, from what the server last told.
TEST_F(OutputChangesTest, AHungServerHoldsNeitherStartNorItsBox)
{
    ASSERT_TRUE(
        Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("bell"), QStringLiteral("1")}));
    ASSERT_TRUE(OutputIs(OutputState::SinkMuted));
    server.Pause();
    QElapsedTimer held;
    held.start();
    program->Start();
    EXPECT_LT(held.elapsed(), 100);
    EXPECT_TRUE(Form2->Timer2->Enabled());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !program->errors.isEmpty(); }, 1000));
    server.Resume();
    QTest::qWait(200);
    EXPECT_EQ(program->errors, QStringList{QStringLiteral(
                                   "The sound output is muted: the bells will not be heard.")});
}

// A second output made the default between two bells, then unplugged between two more: every
// bell is heard on the output that was the default at its second.
TEST_F(OutputChangesTest, TheBellsFollowTheDefaultOutputAsItChanges)
{
    program->Start();
    const auto heardOn = [this](int entry) {
        const QDir dir(temp.path());
        Monitor bell(server.Address(), QStringLiteral("bell"),
                     dir.filePath(QStringLiteral("bell-%1.wav").arg(entry)));
        std::optional<Monitor> room2;
        if (!room2Module.isEmpty())
            room2.emplace(server.Address(), QStringLiteral("room2"),
                          dir.filePath(QStringLiteral("room2-%1.wav").arg(entry)));
        EXPECT_TRUE(bell.Flowing());
        EXPECT_TRUE(!room2 || room2->Flowing());
        Bell(entry);
        QTest::qWait(150); // the recorders' own latency
        return std::pair{bell.LoudSeconds(), room2 ? room2->LoudSeconds() : 0.0};
    };
    const auto near = [](double seconds) { return std::fabs(seconds - ToneSeconds) < 0.1; };

    const double first = heardOn(1).first;
    EXPECT_TRUE(near(first)) << first;

    ASSERT_TRUE(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=room2")},
                      &room2Module));
    ASSERT_TRUE(Pactl({QStringLiteral("set-default-sink"), QStringLiteral("room2")}));
    for (int entry : {2, 3}) {
        const auto [bell, room2] = heardOn(entry);
        EXPECT_EQ(bell, 0.0) << "entry " << entry;
        EXPECT_TRUE(near(room2)) << "entry " << entry << ": " << room2;
    }

    ASSERT_TRUE(Pactl({QStringLiteral("unload-module"), room2Module}));
    room2Module.clear();
    for (int entry : {4, 5}) {
        const double bell = heardOn(entry).first;
        EXPECT_TRUE(near(bell)) << "entry " << entry << ": " << bell;
    }
    EXPECT_EQ(program->errors, QStringList{});
}

} // namespace
