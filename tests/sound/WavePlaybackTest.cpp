#include "MCIDeviceError.h"
#include "Pactl.h"
#include "PreciseWait.h"
#include "PrivateSoundServer.h"
#include "PulseWaveService.h"
#include "SoundServerProcess.h"
#include "TMediaPlayer.h"
#include "WaveFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include <csignal>

using namespace wavefixtures;

namespace {

// Starts recording the monitor of the test server's "bell" sink and returns once audio flows.
bool startRecorder(QProcess& recorder, const QString& path)
{
    // 25 ms, not less: on PipeWire a recorder's latency sets the period of the whole graph.
    recorder.setProgram(QStringLiteral("parec"));
    recorder.setArguments({QStringLiteral("-d"), QStringLiteral("bell.monitor"),
                           QStringLiteral("--latency-msec=25"), QStringLiteral("--file-format=wav"),
                           path});
    recorder.start();
    if (!recorder.waitForStarted(3000))
        return false;
    // A tenth of a second of 16-bit stereo at 44100 Hz beyond the header.
    return QTest::qWaitFor([&path] { return QFileInfo(path).size() > 44 + 17640; }, 3000);
}

struct Recording
{
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
};

Recording stopRecorder(QProcess& recorder, const QString& path)
{
    recorder.terminate();
    recorder.waitForFinished(3000);
    Recording recording;
    SF_INFO info = {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return recording;
    recording.rate = info.samplerate;
    recording.channels = info.channels;
    recording.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, recording.samples.data(), info.frames);
    sf_close(file);
    return recording;
}

// What was heard, counted in short windows: the time of tone, the longest hole inside it, and
// per channel the peak and the RMS inside the tone.
struct Heard
{
    double seconds = 0;
    double hole = 0; // the longest run of near-zero samples between the first and last loud one
    std::vector<double> peak;
    std::vector<double> rms;
};

// The longest run of samples near zero on every channel, from the first loud sample to the last,
// in seconds. A sine's zero crossing lasts a sample or two at these levels; a dropped quantum or
// a stream that ran dry lasts a millisecond or more.
double longestHole(const Recording& r)
{
    const auto channels = static_cast<std::size_t>(r.channels);
    const std::size_t frames = channels ? r.samples.size() / channels : 0;
    const auto level = [&](std::size_t frame) {
        float most = 0;
        for (std::size_t c = 0; c < channels; ++c)
            most = std::max(most, std::fabs(r.samples[frame * channels + c]));
        return most;
    };
    std::size_t first = 0;
    while (first < frames && level(first) <= 0.02f)
        ++first;
    std::size_t last = frames;
    while (last > first && level(last - 1) <= 0.02f)
        --last;
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = first; i < last; ++i) {
        run = level(i) < 0.01f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) / r.rate;
}

Heard analyse(const Recording& r)
{
    Heard heard;
    if (r.channels == 0)
        return heard;
    const auto channels = static_cast<std::size_t>(r.channels);
    const std::size_t window = static_cast<std::size_t>(r.rate) / 400;
    const std::size_t windows = r.samples.size() / channels / window;
    std::vector<bool> loud(windows, false);
    for (std::size_t w = 0; w < windows; ++w)
        for (std::size_t i = w * window * channels; i < (w + 1) * window * channels; ++i)
            if (std::fabs(r.samples[i]) > 0.02f)
                loud[w] = true;
    heard.peak.assign(channels, 0.0);
    heard.rms.assign(channels, 0.0);
    std::size_t counted = 0;
    for (std::size_t w = 0; w < windows; ++w) {
        if (!loud[w])
            continue;
        heard.seconds += double(window) / r.rate;
        // The RMS leaves out windows next to silence, where the tone starts, ends or pauses.
        const bool inner = w > 0 && w + 1 < windows && loud[w - 1] && loud[w + 1];
        for (std::size_t i = w * window; i < (w + 1) * window; ++i) {
            counted += inner;
            for (std::size_t c = 0; c < channels; ++c) {
                const double x = r.samples[i * channels + c];
                heard.peak[c] = std::max(heard.peak[c], std::fabs(x));
                if (inner)
                    heard.rms[c] += x * x;
            }
        }
    }
    heard.hole = longestHole(r);
    for (double& sum : heard.rms)
        sum = counted ? std::sqrt(sum / double(counted)) : 0.0;
    return heard;
}

// Who made a hole: the program's stream running dry (the sound thread logs each time) or the
// server itself (PipeWire logs each xrun of its graph; PulseAudio an underrun of its sink), as
// counted from its making to Whose().
class DropoutWatch
{
public:
    DropoutWatch() : m_serverBefore(ServerLines())
    {
        const std::lock_guard lock(s_mutex);
        s_dry.clear();
        s_previous = qInstallMessageHandler(Catch);
        // Every time it ran dry, also in front of the sound or after its end (logged for
        // debugging).
        QLoggingCategory::setFilterRules(QStringLiteral("morvando.sound.debug=true"));
    }
    ~DropoutWatch()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(s_previous);
    }
    DropoutWatch(const DropoutWatch&) = delete;
    DropoutWatch& operator=(const DropoutWatch&) = delete;

    // Times the program's stream ran dry inside its sound, which leaves a hole in it.
    int DryInside() const
    {
        const std::lock_guard lock(s_mutex);
        return static_cast<int>(s_dry.filter(QStringLiteral("the stream ran dry inside")).size());
    }

    std::string Whose() const
    {
        QStringList server = ServerLines().mid(m_serverBefore.size());
        const std::lock_guard lock(s_mutex);
        return "the program's stream ran dry " + std::to_string(s_dry.size()) + " times (" +
               s_dry.join(QStringLiteral("; ")).toStdString() + "); the server logged " +
               std::to_string(server.size()) + " dropouts of its own (" +
               server.join(QStringLiteral("; ")).toStdString() + ")";
    }

private:
    // The server's log lines about its own dropouts, from the log of the test session's server.
    static QStringList ServerLines()
    {
        const bool pipeWire = qEnvironmentVariableIsSet("PIPEWIRE_SCRATCH");
        QFile log(pipeWire
                      ? qEnvironmentVariable("PIPEWIRE_SCRATCH") + QStringLiteral("/pipewire.log")
                      : qEnvironmentVariable("MORVANDO_SCRATCH") + QStringLiteral("/pulse.log"));
        QStringList lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        const QString word = pipeWire ? QStringLiteral("xrun") : QStringLiteral("underrun");
        for (const QByteArray& line : log.readAll().split('\n'))
            if (QString::fromUtf8(line).contains(word, Qt::CaseInsensitive))
                lines << QString::fromUtf8(line).trimmed();
        return lines;
    }
    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (QLatin1String(context.category) == QLatin1String("morvando.sound") &&
            message.startsWith(QStringLiteral("the stream ran dry"))) {
            const std::lock_guard lock(s_mutex);
            s_dry << message;
        }
        if (type == QtDebugMsg &&
            QLatin1String(context.category) == QLatin1String("morvando.sound"))
            return; // turned on here only for the lines above
        if (s_previous)
            s_previous(type, context, message);
    }

    QStringList m_serverBefore;
    static inline std::mutex s_mutex; // the sound thread logs too
    static inline QStringList s_dry;
    static inline QtMessageHandler s_previous = nullptr;
};

struct ToneCase
{
    const char* name;
    int format;
    int rate;
    std::vector<double> amplitudes; // per channel of the file
    double seconds;
    bool claimsMoreData = false; // the data chunk claims ten times what the file holds
    double peakTolerance = 0.06; // of the level; a speech codec overshoots on a pure tone
};

void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.name;
}

const ToneCase Tones[] = {
    {"Pcm16Stereo48k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, {0.5, 0.25}, 0.4},
    {"Pcm16FullScale", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {1.0, 1.0}, 0.3},
    {"FloatFullScale", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, {1.0}, 0.3},
    {"Pcm24Mono22k", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, {0.5}, 0.4},
    {"Pcm8Mono22k", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, {0.5}, 0.4},
    {"MuLawMono22k", SF_FORMAT_WAV | SF_FORMAT_ULAW, 22050, {0.5}, 0.4},
    {"ImaAdpcmStereo22k", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, {0.5, 0.25}, 0.4},
    {"DoubleExtensible48k", SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, 48000, {0.5}, 0.3},
    {"DataChunkLongerThanFile", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, 0.3, true},
    // Encodings that libsndfile decodes but cannot seek in; mono at 8 kHz, as they are made.
    // 15 blocks: the data chunk has a pad byte, which libsndfile would decode as a 16th block.
    {"Gsm610Mono8k", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, {0.5}, 0.6, false, 0.15},
    {"G721Mono8k", SF_FORMAT_WAV | SF_FORMAT_G721_32, 8000, {0.5}, 0.4},
    {"NmsAdpcmMono8k", SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_32, 8000, {0.5}, 0.4},
};

// The longest hole PipeWire's graph makes by dropping periods of a stream it holds: two of its
// periods. The test session's graph runs at the desktop's period, 1024 frames at 48 kHz: no
// client there asks for less (the recorders ask 25 ms, the program's stream 100 ms).
constexpr double ServerPeriod = 1024.0 / 48000;
constexpr double ServerHoleMax = 2 * ServerPeriod + 0.0005;

class WavePlaybackTest : public ::testing::TestWithParam<ToneCase>
{
protected:
    // PipeWire's graph drops whole periods of a stream whose samples it already holds, a plain
    // player's as well as the program's, without telling the client: the benchmark's holes
    // (docs/benchmark.md) found 37 bells in 1000 with such a hole for paplay there (63 for the
    // program), each hole one or two of its periods (5.3 ms then), and none for paplay on
    // PulseAudio. The samples of a dropped period are not heard: the tone is that much shorter.
    // On PipeWire a hole of at most two periods, with the program's stream not run dry, is
    // counted as the server's instead of failing its ring; the table's 24 rings may have five
    // of them (at the rates measured, more come in fewer than one run in 200). A longer hole, a
    // hole on PulseAudio, or one after the stream ran dry fails, and so does a hole in every
    // ring.
    static constexpr int ServerHolesAllowed = 5;
    static inline int serverHoles = 0; // of this run of the table

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            GTEST_SKIP() << "no test sound server (PULSE_SERVER is not set)";
        ASSERT_TRUE(temp.isValid());
    }

    static bool OnPipeWire() { return ServerIsPipeWire(); }

    QTemporaryDir temp;
};

// Two bells in a row, as the player rings them (a seek to the start before the second): each is
// heard whole, with no hole of a millisecond or more, at its loudness. A hole says who made it.
TEST_P(WavePlaybackTest, EveryBellHearsTheWholeToneAtItsLoudness)
{
    const ToneCase& c = GetParam();
    const QDir dir(temp.path());
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeTone(path, c.format, c.rate, c.amplitudes, c.seconds));
    if (c.claimsMoreData) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf("data");
        ASSERT_GT(at, 0);
        const auto claimed = static_cast<std::uint32_t>((bytes.size() - at - 8) * 10);
        file.seek(at + 4);
        for (int i = 0; i < 4; ++i)
            file.putChar(static_cast<char>((claimed >> (8 * i)) & 0xFF));
    }

    // The peak the file holds, per channel. A lossy encoding overshoots the level where its
    // decoder starts adapting (G.721 0.545 and GSM 6.10 0.69 in their first 20 ms for a tone at
    // 0.5): that is in what the program hands to the server, and a server that resamples it
    // faithfully (PipeWire 1.4) plays it, where others smooth it away.
    std::vector<double> held(c.amplitudes.size(), 0.0);
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        const sf_count_t frames = sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        ASSERT_EQ(static_cast<std::size_t>(info.channels), held.size());
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames * info.channels); ++i)
            held[i % held.size()] = std::max(held[i % held.size()], double(std::fabs(samples[i])));
    }

    PulseWaveService service;
    MciDeviceId id = 0;
    ASSERT_EQ(service.open(path, id), MciOk);

    for (const int bell : {1, 2}) {
        SCOPED_TRACE("bell " + std::to_string(bell));
        QProcess recorder;
        const QString recordingPath = dir.filePath(QStringLiteral("heard%1.wav").arg(bell));
        ASSERT_TRUE(startRecorder(recorder, recordingPath));
        if (bell > 1) {
            ASSERT_EQ(service.seekToStart(id), MciOk);
        }
        const DropoutWatch dropouts;
        std::optional<MciResult> ended;
        qint64 endedAfter = -1; // taken in the notice, not after the wait that sees it
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(service.play(id,
                               [&](MciResult result) {
                                   ended = result;
                                   endedAfter = clock.elapsed();
                               }),
                  MciOk);
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_TRUE(
            QTest::qWaitFor([&ended] { return ended.has_value(); }, int(c.seconds * 1000) + 3000));
        EXPECT_EQ(ended, MciOk);
        // The notice waits for the last sample, not for the last write to the server.
        EXPECT_GE(endedAfter, int(c.seconds * 1000) - 10);
        std::int64_t position = -1;
        std::int64_t length = -2;
        EXPECT_EQ(service.status(id, position, length), MciOk);
        EXPECT_EQ(position, length);
        QTest::qWait(100); // the recorder's own latency: the tail of the sound reaches its file
        const Heard heard = analyse(stopRecorder(recorder, recordingPath));

        const bool serversHole = OnPipeWire() && heard.hole >= 0.001 &&
                                 heard.hole <= ServerHoleMax && dropouts.DryInside() == 0;
        if (serversHole) {
            ++serverHoles;
            std::cout << "bell " << bell << ": a hole of " << heard.hole * 1000
                      << " ms, the server's (" << serverHoles << " in this run of the table); "
                      << dropouts.Whose() << "\n";
            EXPECT_LE(serverHoles, ServerHolesAllowed)
                << "more of the server's holes in the table than its measured rate explains";
        } else {
            EXPECT_LT(heard.hole, 0.001)
                << "a hole of " << heard.hole * 1000 << " ms inside the tone; " << dropouts.Whose();
        }
        EXPECT_NEAR(heard.seconds, c.seconds, 0.015 + (serversHole ? heard.hole : 0.0));
        ASSERT_EQ(heard.peak.size(), 2u);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            // A mono file sounds on both sides of the stereo sink.
            const std::size_t fileChannel = std::min(channel, c.amplitudes.size() - 1);
            const double expected = c.amplitudes[fileChannel];
            const double loudest = std::max(expected, held[fileChannel]);
            // A peak above what the file holds is a click where a dropped stretch made the tone
            // jump; the tone starting again after the server's hole overshoots as it is
            // resampled, and only the level it lost counts there.
            EXPECT_GE(heard.peak[channel], expected * (1 - c.peakTolerance))
                << "channel " << channel;
            if (!serversHole) {
                EXPECT_LE(heard.peak[channel], loudest * (1 + c.peakTolerance))
                    << "channel " << channel << " (the file holds " << held[fileChannel] << "); "
                    << dropouts.Whose();
            }
            EXPECT_NEAR(heard.rms[channel], expected / std::sqrt(2.0), expected * 0.04)
                << "channel " << channel;
        }
    }
    EXPECT_EQ(service.close(id), MciOk);
}

INSTANTIATE_TEST_SUITE_P(Encodings, WavePlaybackTest, ::testing::ValuesIn(Tones),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveServerTest, PlayWithoutAServerReturnsAtOnceAndEndsWithNoSoundServer)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDir dir(temp.path());
    const QString path = dir.filePath(QStringLiteral("ring.wav"));
    ASSERT_TRUE(writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, 0.2));

    PulseWaveService service(QStringLiteral("unix:") + dir.filePath(QStringLiteral("no/native")));
    MciDeviceId id = 0;
    ASSERT_EQ(service.open(path, id), MciOk); // opening does not need the server
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<MciResult> ended;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
        EXPECT_LT(clock.elapsed(), 50);
        EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended.has_value(); }, 1000));
        EXPECT_EQ(ended, MciNoSoundServer);
        std::int64_t position = -1;
        std::int64_t length = -1;
        EXPECT_EQ(service.status(id, position, length), MciOk);
        EXPECT_EQ(position, 0); // nothing was heard: the next play starts at the beginning
    }
    EXPECT_EQ(service.close(id), MciOk);
}

// A private server of the test's own, so that it can be killed, stopped and started again.
class ServerLossTest : public ::testing::Test
{
protected:
    // A play the sound thread lets go half a second after its moment has ended by then, with
    // time for the end to reach the window's event loop.
    static constexpr int CueGiveUpBound =
        static_cast<int>(PulseWaveService::CueGiveUp.count()) + 100;

    void SetUp() override
    {
        if (!PrivateSoundServer::Available())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(temp.isValid());
        path = temp.filePath(QStringLiteral("ring.wav"));
        ASSERT_TRUE(writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, 1.0));
        ASSERT_TRUE(server.Start());
        service = std::make_unique<PulseWaveService>(server.Address());
        player = std::make_unique<TMediaPlayer>(nullptr, service.get());
        player->OnPlayError = [this](const QString& text) { reported << text; };
        player->FileName = path;
        player->Open();
    }
    void TearDown() override
    {
        player.reset();
        service.reset();
    }

    // Plays and returns how long the call held the caller, in ms.
    qint64 Play()
    {
        QElapsedTimer clock;
        clock.start();
        player->Play();
        return clock.elapsed();
    }
    // Precise: the callers measure how long the play went on.
    bool WaitForTheEnd(int ms)
    {
        return waitPrecisely([this] { return !player->Playing(); }, ms);
    }
    std::int64_t Position()
    {
        std::int64_t position = 0;
        std::int64_t length = 0;
        EXPECT_EQ(service->status(player->DeviceID(), position, length), MciOk);
        return position;
    }

    QTemporaryDir temp;
    QString path;
    PrivateSoundServer server;
    std::unique_ptr<PulseWaveService> service;
    std::unique_ptr<TMediaPlayer> player;
    QStringList reported;
};

TEST_F(ServerLossTest, ABellAfterTheServerCameBackSounds)
{
    Play();
    ASSERT_EQ(player->Error(), MciOk);
    // Into the sound: the server has played some of it (a busy machine may take a while).
    ASSERT_TRUE(QTest::qWaitFor([this] { return Position() > 0; }, 2000));
    ASSERT_TRUE(player->Playing());

    // The server dies in the middle of the sound: the play ends, cut off, and says so.
    server.Kill();
    EXPECT_TRUE(WaitForTheEnd(2000));
    EXPECT_EQ(player->Error(), MciPlaybackFailed);
    // The bells while it is away fail at once, without a second report.
    EXPECT_LT(Play(), 50);
    EXPECT_TRUE(WaitForTheEnd(1000));
    EXPECT_EQ(player->Error(), MciNoSoundServer);
    EXPECT_LT(Play(), 50);
    EXPECT_TRUE(WaitForTheEnd(1000));
    EXPECT_EQ(reported, QStringList({service->errorText(MciPlaybackFailed)}));

    // Back again: the next bell sounds in full.
    ASSERT_TRUE(server.Start());
    QElapsedTimer clock;
    clock.start();
    EXPECT_LT(Play(), 50);
    EXPECT_EQ(player->Error(), MciOk);
    EXPECT_TRUE(player->Playing());
    QTest::qWait(300); // into the sound
    const std::int64_t halfWay = Position();
    EXPECT_GT(halfWay, 0);
    Play(); // still sounding: plays on
    EXPECT_GE(Position(), halfWay);
    EXPECT_TRUE(WaitForTheEnd(4000));
    EXPECT_EQ(player->Error(), MciOk);
    EXPECT_GT(clock.elapsed(), 950); // the whole second, not what was left when the server died
    std::int64_t position = 0;
    std::int64_t length = 0;
    EXPECT_EQ(service->status(player->DeviceID(), position, length), MciOk);
    EXPECT_EQ(position, 44100);
    EXPECT_EQ(length, 44100);

    // Closing while it sounds stops it at once.
    Play();
    QTest::qWait(200); // into the sound
    clock.restart();
    player->Close();
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_FALSE(player->IsOpen());
    QTest::qWait(200); // time for a late notice to show
    EXPECT_EQ(reported.size(), 1);
}

// The sound thread asks the server where a sounding stream stands every few milliseconds. A
// sound closed while such questions are still out (here: held up in a stopped server, then
// answered) must leave nothing that the answers could reach; under AddressSanitizer a late
// answer to a closed sound fails the test.
TEST_F(ServerLossTest, AnswersToQuestionsAboutAClosedSoundFindNothing)
{
    Play();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Position() > 0; }, 2000));
    server.Pause();
    QTest::qWait(150); // questions asked of the stopped server
    player->Close();
    QTest::qWait(50); // the close reaches the sound thread
    server.Resume();
    QTest::qWait(300); // the answers come in

    // The service goes on: the sound opened again rings in full.
    player->Open();
    EXPECT_LT(Play(), 50);
    EXPECT_TRUE(WaitForTheEnd(4000));
    EXPECT_EQ(player->Error(), MciOk);
}

namespace {

QStringList g_soundLines; // the sound thread's lines, as the bell log gets them

void CatchSoundLines(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("morvando.sound"))
        g_soundLines << message;
}

} // namespace

// An output that stops taking sound while the server answers (a stalled USB card, a Bluetooth
// speaker that dropped out, an output suspended): a readied bell is let go within half a second
// of its moment and is never heard late, the play ends with a failure of its own, told once,
// and the server is neither given up nor connected again; once the output plays again the next
// bell is heard on its second.
TEST_F(ServerLossTest, AnOutputThatDoesNotPlayLetsItsBellsGoAndKeepsTheServer)
{
    using namespace std::chrono;
    const auto pactl = [this](const QString& suspend) {
        return QProcess::execute(QStringLiteral("pactl"),
                                 {QStringLiteral("--server"), server.Address(),
                                  QStringLiteral("suspend-sink"), QStringLiteral("bell"),
                                  suspend}) == 0;
    };
    std::vector<MciHeardAt> heard;
    player->OnHeard = [&heard](MciHeardAt at) { heard.push_back(at); };
    g_soundLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CatchSoundLines);
    // A bell readied a second ahead and played at its moment, as the window does; how long
    // after its moment its play ended, in ms.
    const auto bell = [this] {
        const MciHeardAt at = steady_clock::now() + seconds(1);
        player->Cue(at);
        EXPECT_TRUE(waitPrecisely([at] { return steady_clock::now() >= at; }, 1500));
        Play();
        EXPECT_TRUE(WaitForTheEnd(3000));
        return std::pair(at, duration_cast<milliseconds>(steady_clock::now() - at).count());
    };

    Play(); // connected, and a stream made ready
    ASSERT_TRUE(WaitForTheEnd(3000)) << g_soundLines.join(QLatin1Char('\n')).toStdString();
    heard.clear();
    ASSERT_TRUE(pactl(QStringLiteral("1")));
    if (server.OnPipeWire()) {
        // PipeWire's pulse server suspends the output's node until a stream plays on it: the
        // bell wakes it and is heard on its second.
        const auto [at, endedAfter] = bell();
        EXPECT_EQ(player->Error(), MciOk);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_LE(std::abs(duration_cast<microseconds>(heard[0] - at).count()), 20000);
        heard.clear();
    } else {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const auto [at, endedAfter] = bell();
            EXPECT_EQ(player->Error(), MciOutputNotPlaying);
            EXPECT_LE(endedAfter, CueGiveUpBound);
        }
        EXPECT_EQ(reported, QStringList{service->errorText(MciOutputNotPlaying)});
    }

    ASSERT_TRUE(pactl(QStringLiteral("0")));
    QTest::qWait(1000); // a bell held by the output would be heard now
    EXPECT_TRUE(heard.empty());
    const auto [at, endedAfter] = bell();
    EXPECT_EQ(player->Error(), MciOk);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_LE(std::abs(duration_cast<microseconds>(heard[0] - at).count()), 20000);
    qInstallMessageHandler(previous);
    for (const QString& line : g_soundLines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("sound server"))) << line.toStdString();
}

// A bell readied while the server is lost (restarting after a crash, say) and back seconds
// before the bell's moment: the cue waits for the server, its stream is made once it answers,
// and the bell is heard on its second, not as late as a play that was not readied.
TEST_F(ServerLossTest, ABellReadiedWhileTheServerIsLostIsHeardOnItsSecondOnceItIsBack)
{
    using namespace std::chrono;
    std::vector<MciHeardAt> heard;
    player->OnHeard = [&heard](MciHeardAt at) { heard.push_back(at); };
    Play(); // connected
    ASSERT_TRUE(WaitForTheEnd(3000));
    server.Kill();
    Play(); // the loss is known
    ASSERT_TRUE(WaitForTheEnd(1000));
    ASSERT_EQ(player->Error(), MciNoSoundServer);
    heard.clear();

    // Readied as the window readies a bell, six seconds ahead; the server starts again half a
    // second later and the service finds it at its next try.
    const MciHeardAt at = steady_clock::now() + seconds(6);
    player->Cue(at);
    QTest::qWait(500);
    ASSERT_TRUE(server.Start());
    ASSERT_LT(
        steady_clock::now() + PulseWaveService::RetryInterval + PulseWaveService::CueLeastLead, at)
        << "the server took too long to start for the bell to be readied";
    EXPECT_TRUE(waitPrecisely([at] { return steady_clock::now() >= at; }, 6000));
    Play();
    EXPECT_TRUE(WaitForTheEnd(3000));
    EXPECT_EQ(player->Error(), MciOk);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_LE(std::abs(duration_cast<microseconds>(heard[0] - at).count()), 20000);
}

struct HangCase
{
    const char* name;
    bool whileSounding; // stopped in the middle of the sound, else before the bell
    MciResult ends;
};

void PrintTo(const HangCase& c, std::ostream* os)
{
    *os << c.name;
}

class HungServerTest : public ServerLossTest, public ::testing::WithParamInterface<HangCase>
{
};

// A stopped server keeps its connections open and never answers: nothing waits for it, the
// play is given up within the service's bounds and reported once, and once the server runs
// again the next bell sounds in full.
TEST_P(HungServerTest, NothingWaitsAndTheNextBellAfterItSounds)
{
    const HangCase& c = GetParam();
    if (c.whileSounding) {
        Play();
        QTest::qWait(300); // into the sound
        ASSERT_TRUE(player->Playing());
        server.Pause();
        EXPECT_LT(Play(), 50); // still sounding as far as anyone knows
    } else {
        // A first bell, so that the connection is there when the server stops, right as it
        // ends: the server may still be telling the service about the stream readied for the
        // next bell, and what it sent just before it stopped must not pass for the play's
        // answer.
        Play();
        ASSERT_TRUE(WaitForTheEnd(3000));
        server.Pause();
        EXPECT_LT(Play(), 50);
        EXPECT_TRUE(player->Playing()); // reaching the server counts as sounding
    }
    QElapsedTimer clock;
    clock.start();
    const auto wake = static_cast<int>(PulseWaveService::WakeTimeout.count());
    EXPECT_TRUE(WaitForTheEnd(wake + 3000));
    // Where only PipeWire's graph stops, its pulse server still answers about the stream it had
    // ready: the output is what does not play, and a play that was not readied gives it the time
    // an output waking from suspend may take before it says so. Stopped right as the first bell
    // ends, the graph may stop before the pulse server has the next bell's stream ready, and
    // then nothing about that stream is ever answered: the server counts as lost. Either is said
    // once.
    MciResult ends = c.ends;
    if (qgetenv("MORVANDO_PIPEWIRE_KILL") == "daemon")
        ends = c.whileSounding || player->Error() != MciNoSoundServer ? MciOutputNotPlaying
                                                                      : MciNoSoundServer;
    EXPECT_LT(clock.elapsed(),
              ends == MciOutputNotPlaying && !c.whileSounding ? wake + 1500 : 3000);
    EXPECT_EQ(player->Error(), ends);
    EXPECT_EQ(reported, QStringList({service->errorText(ends)}));

    // Still stopped: a bell is given up again, unreported, and closing does not wait for it.
    EXPECT_LT(Play(), 50);
    EXPECT_TRUE(WaitForTheEnd(5000));
    EXPECT_EQ(player->Error(), MciNoSoundServer);
    EXPECT_EQ(reported.size(), 1);

    // A bell called while the service waits for the stopped server (its new connection made
    // just now, as the last one was given up), the server running again 0.8 s later, within
    // that connection's bound: the bell is let go, not heard late.
    EXPECT_LT(Play(), 50);
    QTest::qWait(800);
    server.Resume();
    EXPECT_TRUE(WaitForTheEnd(3000));
    EXPECT_EQ(player->Error(), MciNoSoundServer) << "played late, once the server was back";
    EXPECT_EQ(Position(), 0); // nothing of it went out
    EXPECT_EQ(reported.size(), 1);
    server.Pause();
    EXPECT_LT(Play(), 50); // given up while stopped again, as before
    EXPECT_TRUE(WaitForTheEnd(5000));

    server.Resume();
    QTest::qWait(200); // time for the server to catch up; nothing outside shows when
    clock.restart();
    EXPECT_LT(Play(), 50);
    EXPECT_TRUE(WaitForTheEnd(5000));
    EXPECT_EQ(player->Error(), MciOk);
    EXPECT_GT(clock.elapsed(), 950);
    EXPECT_EQ(reported.size(), 1);

    server.Pause();
    Play();
    clock.restart();
    player->Close();
    EXPECT_LT(clock.elapsed(), 100);
    server.Resume();
}

const HangCase Hangs[] = {
    {"BeforeTheBell", false, MciNoSoundServer},
    {"WhileItSounds", true, MciPlaybackFailed},
};

INSTANTIATE_TEST_SUITE_P(Stopped, HungServerTest, ::testing::ValuesIn(Hangs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The tones heard, one after another: how long each lasted, a pause of 50 ms or more ending one.
std::vector<double> tonesHeard(const Recording& r)
{
    std::vector<double> tones;
    if (r.channels == 0)
        return tones;
    const auto channels = static_cast<std::size_t>(r.channels);
    const std::size_t frames = r.samples.size() / channels;
    const std::size_t pause = static_cast<std::size_t>(r.rate) / 20;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (std::fabs(r.samples[i * channels]) <= 0.02f)
            continue;
        if (first && i - last > pause) {
            tones.push_back(double(last - *first + 1) / r.rate);
            first.reset();
        }
        if (!first)
            first = i;
        last = i;
    }
    if (first)
        tones.push_back(double(last - *first + 1) / r.rate);
    return tones;
}

} // namespace

// A bell readied ahead of its second: the play at the second takes it up, and a cue that is
// withdrawn, at whatever moment, leaves either nothing or the whole tone, never a part of it.
class CuedPlayTest : public ::testing::Test
{
protected:
    static constexpr double ToneSeconds = 0.3;

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            GTEST_SKIP() << "no test sound server (PULSE_SERVER is not set)";
        ASSERT_TRUE(temp.isValid());
        const QString path = temp.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, ToneSeconds));
        ASSERT_EQ(service.open(path, id), MciOk);
        service.tellHeard(id, [this](MciHeardAt at) { heard.push_back(at); });
        recordingPath = temp.filePath(QStringLiteral("heard.wav"));
        ASSERT_TRUE(startRecorder(recorder, recordingPath));
    }
    void TearDown() override
    {
        if (id != 0) {
            EXPECT_EQ(service.close(id), MciOk);
        }
    }

    static MciHeardAt in(int ms)
    {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    static void waitUntil(MciHeardAt at)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            at - std::chrono::steady_clock::now());
        if (left.count() > 0)
            QTest::qWait(static_cast<int>(left.count()));
    }
    // Cues and plays as the player does at a bell: from the start again once the last play
    // reached the end.
    void rewind()
    {
        std::int64_t position = 0;
        std::int64_t length = 0;
        ASSERT_EQ(service.status(id, position, length), MciOk);
        if (position == length) {
            ASSERT_EQ(service.seekToStart(id), MciOk);
        }
    }
    void cue(MciHeardAt at)
    {
        rewind();
        service.cue(id, at);
    }
    void playNow()
    {
        rewind();
        ended.reset();
        ASSERT_EQ(service.play(id, [this](MciResult result) { ended = result; }), MciOk);
    }
    std::vector<double> tones()
    {
        QTest::qWait(150); // the recorder's own latency
        return tonesHeard(stopRecorder(recorder, recordingPath));
    }

    QTemporaryDir temp;
    PulseWaveService service;
    MciDeviceId id = 0;
    QProcess recorder;
    QString recordingPath;
    std::optional<MciResult> ended;
    std::vector<MciHeardAt> heard;
};

TEST_F(CuedPlayTest, ThePlayAtTheMomentTakesTheCueUpAndItIsHeardOnceWhole)
{
    for (int bell = 1; bell <= 2; ++bell) {
        SCOPED_TRACE("bell " + std::to_string(bell));
        const MciHeardAt at = in(700);
        cue(at);
        waitUntil(at + std::chrono::milliseconds(3));
        playNow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return ended.has_value(); }, 3000));
        EXPECT_EQ(ended, MciOk);
    }
    // A play long after the sound of its cue went out is not the cue's: it plays anew.
    const std::vector<double> heardTones = tones();
    ASSERT_EQ(heardTones.size(), 2u);
    for (const double seconds : heardTones)
        EXPECT_NEAR(seconds, ToneSeconds, 0.02);
    EXPECT_EQ(heard.size(), 2u); // the server told when each was heard
}

TEST_F(CuedPlayTest, APlayLateForItsCueFindsItPlayedOutAndDoesNotRingAgain)
{
    const MciHeardAt at = in(600);
    cue(at);
    waitUntil(at + std::chrono::milliseconds(700)); // the window was held up: the tone is over
    playNow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return ended.has_value(); }, 1000));
    EXPECT_EQ(ended, MciOk);
    // The next bell rings as usual.
    playNow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return ended.has_value(); }, 3000));
    EXPECT_EQ(tones().size(), 2u);
}

// Withdrawn at moments around the second: each cue is either not heard at all or heard whole,
// and withdrawCue says which.
TEST_F(CuedPlayTest, AWithdrawnCueIsHeardWholeOrNotAtAll)
{
    int rungWhole = 0;
    for (const int offset : {-200, -60, -30, -15, -8, -4, 0, 4, 100}) {
        const MciHeardAt at = in(600);
        cue(at);
        waitUntil(at + std::chrono::milliseconds(offset));
        const bool tooLate = service.withdrawCue(id);
        if (offset <= -200) {
            EXPECT_FALSE(tooLate);
        }
        if (offset >= 100) {
            EXPECT_TRUE(tooLate);
        }
        rungWhole += tooLate;
        QTest::qWait(600); // the tone, if it sounds, is over
    }
    const std::vector<double> heardTones = tones();
    EXPECT_EQ(int(heardTones.size()), rungWhole);
    for (const double seconds : heardTones)
        EXPECT_NEAR(seconds, ToneSeconds, 0.02);
}

// The server held up for a moment while a bell is placed, as a busy or virtual machine's
// scheduling does now and then: the stream readied with silence runs dry and starts again, and
// the bell is placed anew from the server's time after that. It still rings, once and whole,
// and its time heard is still told.
TEST_F(CuedPlayTest, AServerHeldUpWhileTheBellIsPlacedStillRingsItOnceWhole)
{
    const pid_t server = SoundServerProcess();
    ASSERT_GT(server, 0) << "cannot find the sound server's process";
    const int before[] = {150, 40, 12, 2};
    for (const int ms : before) {
        SCOPED_TRACE("held up " + std::to_string(ms) + " ms before the bell");
        const MciHeardAt at = in(600);
        cue(at);
        waitUntil(at - std::chrono::milliseconds(ms));
        ::kill(server, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(server, SIGCONT);
        waitUntil(at + std::chrono::milliseconds(3));
        playNow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return ended.has_value(); }, 3000));
        EXPECT_EQ(ended, MciOk);
        QTest::qWait(300); // apart from the next one
    }
    const std::vector<double> heardTones = tones();
    ASSERT_EQ(heardTones.size(), std::size(before));
    for (const double seconds : heardTones)
        EXPECT_NEAR(seconds, ToneSeconds, 0.02);
    EXPECT_EQ(heard.size(), std::size(before));
}

// Bells a second apart, as a timetable's last minutes can have them: each is readied while the
// one before still sounds, and the tick that plays one is late now and then. Every bell is
// heard, once and whole.
TEST_F(CuedPlayTest, BellsOnConsecutiveSecondsAreEachHeardOnceEvenAfterALateTick)
{
    MciHeardAt at = in(700);
    cue(at);
    const int lateBy[] = {3, 60, 3, 3, 120, 3};
    for (const int late : lateBy) {
        waitUntil(at + std::chrono::milliseconds(late));
        playNow();
        at += std::chrono::seconds(1);
        cue(at); // the next second's bell, while this one sounds
    }
    waitUntil(at); // the last cue is not played: withdrawn, as an entry changed in its last second
    static_cast<void>(service.withdrawCue(id));
    QTest::qWait(500);
    const std::vector<double> heardTones = tones();
    // Six played; the seventh either not at all or whole, as the withdraw came at its moment.
    ASSERT_GE(heardTones.size(), 6u);
    ASSERT_LE(heardTones.size(), 7u);
    for (const double seconds : heardTones)
        EXPECT_NEAR(seconds, ToneSeconds, 0.02);
}

namespace {

// A tone heard, with its pitch.
struct PitchedTone
{
    double seconds = 0;
    double hz = 0;
};

// The tones heard, one after another: a pause of 50 ms or more ends one, and so does a period
// more than 10 % off the tone's so far (a tone cut short by the next). The pitch is counted by
// the rising zero crossings. Pieces shorter than 30 ms (a cut's click, the first milliseconds of
// a sound closed as it starts) are left out.
std::vector<PitchedTone> pitchedTones(const Recording& r)
{
    std::vector<PitchedTone> tones;
    if (r.channels == 0)
        return tones;
    const auto channels = static_cast<std::size_t>(r.channels);
    const std::size_t frames = r.samples.size() / channels;
    const std::size_t pause = static_cast<std::size_t>(r.rate) / 20;
    const std::size_t shortest = static_cast<std::size_t>(r.rate) * 3 / 100; // 30 ms
    const auto rate = static_cast<double>(r.rate);
    bool on = false;
    std::size_t start = 0, last = 0, first = 0, lastCrossing = 0, crossings = 0;
    double period = 0;
    const auto endTone = [&](std::size_t end) {
        if (crossings > 1 && end > start && end - start >= shortest)
            tones.push_back({double(end - start) / rate,
                             double(crossings - 1) * rate / double(lastCrossing - first)});
    };
    float previous = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = r.samples[i * channels];
        if (std::fabs(v) > 0.05f) {
            if (!on || (i - last > pause / 5 && last - start < shortest)) {
                // A tone begins; a scrap shorter than a tone followed by quiet is left out, even
                // one too short for its pitch to be told from the next tone's.
                on = true;
                start = i;
                crossings = 0;
            }
            last = i;
        }
        if (on) {
            // Crossings are counted within 10 ms of a loud sample: not in the quiet that ends it.
            if (previous < 0 && v >= 0 && i - last < pause / 5) {
                const double step = double(i - lastCrossing);
                if (crossings >= 3 && step > 2 * period) {
                    // A gap shorter than a pause between the tone and the next.
                    endTone(lastCrossing);
                    start = i;
                    crossings = 0;
                } else if (crossings >= 3 && std::fabs(step - period) > 0.1 * period) {
                    endTone(lastCrossing);
                    start = lastCrossing;
                    first = lastCrossing;
                    crossings = 1;
                }
                if (crossings == 0)
                    first = i;
                ++crossings;
                lastCrossing = i;
                if (crossings > 1)
                    period = double(lastCrossing - first) / double(crossings - 1);
            }
            if (i - last > pause) {
                endTone(last);
                on = false;
            }
        }
        previous = v;
    }
    if (on)
        endTone(last);
    return tones;
}

} // namespace

// A sound chosen again: the bell's sound is closed and the new one opened and played at once,
// whatever the closed one was doing at that moment. Nothing of the closed sound is heard after
// the close, and the new one is heard whole, at its own pitch, once.
struct ChosenAgainCase
{
    const char* name;
    int closeMs;  // the close, from the moment the closed sound's bell was readied for
    bool playCue; // the play at the moment (3 ms after it) came before the close
    bool bell;    // the closed sound's bell is heard before the new one, whole or cut short
};

class ChosenAgainTest : public ::testing::TestWithParam<ChosenAgainCase>
{
protected:
    static constexpr double ToneSeconds = 0.3;

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            GTEST_SKIP() << "no test sound server (PULSE_SERVER is not set)";
        ASSERT_TRUE(temp.isValid());
        oldPath = temp.filePath(QStringLiteral("old.wav"));
        newPath = temp.filePath(QStringLiteral("new.wav"));
        ASSERT_TRUE(
            writeTone(oldPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, ToneSeconds, 880.0));
        ASSERT_TRUE(
            writeTone(newPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, ToneSeconds, 660.0));
        recordingPath = temp.filePath(QStringLiteral("heard.wav"));
        ASSERT_TRUE(startRecorder(recorder, recordingPath));
    }
    void TearDown() override
    {
        if (id != 0) {
            EXPECT_EQ(service.close(id), MciOk);
        }
    }

    QTemporaryDir temp;
    QString oldPath;
    QString newPath;
    PulseWaveService service;
    MciDeviceId id = 0;
    QProcess recorder;
    QString recordingPath;
};

TEST_P(ChosenAgainTest, NothingOfTheClosedSoundIsHeardAndTheNewOneIsHeardWhole)
{
    const ChosenAgainCase& c = GetParam();
    const DropoutWatch dropouts;
    ASSERT_EQ(service.open(oldPath, id), MciOk);
    const MciHeardAt at = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    service.cue(id, at);
    const auto waitUntil = [](MciHeardAt when) {
        waitPrecisely([] { return false; },
                      static_cast<int>(std::max<std::int64_t>(
                          0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                 when - std::chrono::steady_clock::now())
                                 .count())));
    };
    if (c.playCue) {
        waitUntil(at + std::chrono::milliseconds(3));
        ASSERT_EQ(service.play(id, {}), MciOk);
    }
    waitUntil(at + std::chrono::milliseconds(c.closeMs));
    const auto closing = std::chrono::steady_clock::now();
    ASSERT_EQ(service.close(id), MciOk);
    const auto closed = std::chrono::steady_clock::now();
    id = 0;
    ASSERT_EQ(service.open(newPath, id), MciOk);
    std::optional<MciResult> ended;
    ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended.has_value(); }, 3000));
    EXPECT_EQ(ended, MciOk);
    QTest::qWait(150); // the recorder's own latency

    // A sound cut short leaves a thump on some servers (PipeWire's: some 40 ms below 50 Hz):
    // no tone.
    std::vector<PitchedTone> tones = pitchedTones(stopRecorder(recorder, recordingPath));
    std::erase_if(tones, [](const PitchedTone& tone) { return tone.hz < 200; });
    // PipeWire's graph drops a period or two of a stream it holds now and then, a plain player's
    // too (WavePlaybackTest above): with the program's stream not run dry, the two pieces of one
    // tone either side of such a hole are the one tone.
    if (ServerIsPipeWire() && dropouts.DryInside() == 0)
        for (std::size_t i = 0; i + 1 < tones.size(); ++i)
            if (std::fabs(tones[i].hz - tones[i + 1].hz) < 10.0 &&
                tones[i].seconds + tones[i + 1].seconds >= ToneSeconds - ServerHoleMax) {
                tones[i].seconds += tones[i + 1].seconds;
                tones.erase(tones.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            }
    using Ms = std::chrono::duration<double, std::milli>;
    std::string heard = " closed from " + std::to_string(Ms(closing - at).count()) + " to " +
                        std::to_string(Ms(closed - at).count()) + " ms after the moment;";
    for (const PitchedTone& tone : tones)
        heard += " " + std::to_string(tone.seconds) + " s at " + std::to_string(tone.hz) + " Hz;";
    ASSERT_FALSE(tones.empty()) << "nothing heard";
    // The new tone last, whole, and once; before it only the closed one, when its bell had
    // begun, whole or cut short (a hole the server leaves inside it splits it).
    EXPECT_NEAR(tones.back().hz, 660.0, 10.0) << heard;
    EXPECT_NEAR(tones.back().seconds, ToneSeconds, 0.02) << heard;
    if (c.bell) {
        EXPECT_GE(tones.size(), 2u) << heard;
    } else if (ServerIsPipeWire() && c.closeMs >= 0 && tones.size() == 2) {
        // Closed as its sound goes out: PulseAudio takes back what it had read of the stream,
        // PipeWire's graph plays it, up to the stream's target length of 100 ms ahead of what
        // is heard (about 30 ms here). A close that left the sound playing on is heard longer.
        EXPECT_LT(tones.front().seconds, 0.1) << heard;
    } else {
        EXPECT_EQ(tones.size(), 1u) << heard;
    }
    for (std::size_t i = 0; i + 1 < tones.size(); ++i)
        EXPECT_NEAR(tones[i].hz, 880.0, 10.0) << heard;
}

const ChosenAgainCase ChosenAgainCases[] = {
    {"WhileItsBellIsReadied", -500, false, false},
    {"WhileItsBellsSilenceGoesOut", -100, false, false},
    // Its first millisecond or so may be heard: shorter than a tone, it is left out (on
    // PipeWire, what the server had read of it; see above).
    {"AsItsBellsSoundGoesOutUntaken", 1, false, false},
    {"WhileItsBellSounds", 150, true, true},
    {"JustAfterItsBellEnded", 350, true, true},
};

INSTANTIATE_TEST_SUITE_P(Moments, ChosenAgainTest, ::testing::ValuesIn(ChosenAgainCases),
                         [](const auto& info) { return std::string(info.param.name); });
