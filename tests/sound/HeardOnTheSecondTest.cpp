#include "BellDating.h"
#include "MonitorRecorder.h"
#include "Pactl.h"
#include "PreciseWait.h"
#include "ProcessHold.h"
#include "PulseWaveService.h"
#include "RealNow.h"
#include "ReferencePlayer.h"
#include "ServerCommands.h"
#include "WaveFixtures.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace wavefixtures;

namespace {

// The steady clock's moment of a real time (seconds since the epoch), read off both clocks
// taken together.
MciHeardAt SteadyAt(double epoch)
{
    const double before = RealNow();
    const auto steady = std::chrono::steady_clock::now();
    const double after = RealNow();
    return steady + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(epoch - (before + after) / 2));
}

void WaitUntilReal(double epoch)
{
    const double left = epoch - RealNow();
    if (left > 0)
        waitPrecisely([] { return false; }, static_cast<int>(std::ceil(left * 1000)));
}

} // namespace

// A bell readied a second ahead is heard on its second: its first sample on the sink's monitor,
// dated by its distance in samples from the clicks a second player on the same sink plays at
// known times between the bells, not by what the server tells the program.
class HeardOnTheSecondTest : public ::testing::Test
{
protected:
    // The same 1 kHz tone at the same level as the reference's clicks: both cross the onset
    // threshold the same fraction of a millisecond after their first sample.
    static constexpr double ToneSeconds = 0.3;
    static constexpr int Threshold = 3000;

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            GTEST_SKIP() << "no test sound server (PULSE_SERVER is not set)";
        ASSERT_TRUE(temp.isValid());
        const QString path = temp.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(
            writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, ToneSeconds, 1000.0));
        ASSERT_EQ(service.open(path, id), MciOk);
        service.tellHeard(id, [this](MciHeardAt at) { reported.push_back(at); });
        if (datingFromTheStart) {
            ASSERT_NO_FATAL_FAILURE(StartDating());
        }
    }

    // A new recording of the sink's monitor, and the reference's clicks on the sink.
    void StartDating()
    {
        recorder = std::make_unique<MonitorRecorder>(sink + ".monitor");
        reference = std::make_unique<ReferencePlayer>(sink);
        std::string error;
        ASSERT_TRUE(recorder->Start(error)) << error;
        ASSERT_TRUE(reference->Start(error)) << error;
        reference->StartClicks(true);
    }
    void TearDown() override
    {
        if (id != 0) {
            EXPECT_EQ(service.close(id), MciOk);
        }
        // A test stopped before it unplugged its second output leaves the server as it found it:
        // a PipeWire session outlives the test, and the next tests play on the default.
        if (!room2.isEmpty()) {
            Pactl({QStringLiteral("unload-module"), room2});
            Pactl({QStringLiteral("set-default-sink"), QStringLiteral("bell")});
        }
    }

    // The play at a bell's tick, to its end, noting when the service said the bell was heard
    // against its second (nothing when no report came since `before`, the reports so far).
    void PlayNotingItsReport(double second, std::size_t before)
    {
        std::optional<MciResult> ended;
        ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
        ASSERT_TRUE(waitPrecisely([&ended] { return ended.has_value(); }, 3000));
        EXPECT_EQ(ended, MciOk);
        serviceSays.push_back(reported.size() > before
                                  ? std::optional(std::chrono::duration<double, std::milli>(
                                                      reported.back() - SteadyAt(second))
                                                      .count())
                                  : std::nullopt);
    }

    // Back to the start after a play that ran to the end, as the player does before a play.
    void RewindIfPlayedOut()
    {
        std::int64_t position = 0;
        std::int64_t length = 0;
        ASSERT_EQ(service.status(id, position, length), MciOk);
        if (position == length) {
            ASSERT_EQ(service.seekToStart(id), MciOk);
        }
    }

    // Readies the bell of the real second `second` and plays it just after, as the window's
    // tick does, with `duringLead` done in between; returns once the play has ended.
    void Ring(double second, const std::function<void()>& duringLead = {})
    {
        ASSERT_NO_FATAL_FAILURE(RewindIfPlayedOut());
        const MciHeardAt moment = SteadyAt(second);
        const std::size_t before = reported.size();
        service.cue(id, moment);
        if (duringLead)
            duringLead();
        WaitUntilReal(second + 0.003);
        ASSERT_NO_FATAL_FAILURE(PlayNotingItsReport(second, before));
    }

    // Stops the recording and checks that each bell's first sample was heard within 3 ms of
    // its second.
    void ExpectEachHeardOnItsSecond(const std::vector<double>& seconds)
    {
        recorder->Stop();
        reference->Stop();
        const dating::Recording recording = dating::Collect(*recorder, *reference, Threshold);

        // Every bell's figure for a failure's message, with the service's own report of it and how
        // far the clicks on either side disagree: a late bell the service reports on time was
        // placed by a wrong report; one whose clicks disagree was dated across a step.
        std::ostringstream heard;
        std::vector<double> errors;
        for (std::size_t bell = 0; bell < seconds.size(); ++bell) {
            const double at = seconds[bell];
            // Its first sample reached the recorder from shortly before its second (the reports
            // place it early at worst by a few ms) to well within its tone.
            const auto onset = std::find_if(
                recording.sounds.begin(), recording.sounds.end(),
                [at](const dating::Onset& o) { return o.at > at - 0.05 && o.at < at + 0.25; });
            if (onset == recording.sounds.end()) {
                ADD_FAILURE() << "the bell of " << std::fixed << at << " was not heard";
                continue;
            }
            double when = 0;
            double spread = 0;
            if (!dating::ReferenceTime(recording, onset->sample, when, spread)) {
                ADD_FAILURE() << "no click beside the bell of " << std::fixed << at
                              << " dates it (the server's timeline stepped on both sides)";
                continue;
            }
            errors.push_back((when - at) * 1000);
            heard << "\n  " << std::showpos << std::fixed << std::setprecision(2) << errors.back()
                  << std::noshowpos << " (clicks apart " << spread * 1000 << ", service says ";
            if (bell < serviceSays.size() && serviceSays[bell])
                heard << std::showpos << *serviceSays[bell] << std::noshowpos << ")";
            else
                heard << "nothing)";
        }
        ASSERT_EQ(errors.size(), seconds.size());
        for (const double ms : errors)
            EXPECT_LE(std::fabs(ms), 3.0) << "heard after the second, ms:" << heard.str();
    }

    QTemporaryDir temp;
    PulseWaveService service;
    MciDeviceId id = 0;
    std::vector<MciHeardAt> reported;               // when the service says a play was heard
    std::vector<std::optional<double>> serviceSays; // each bell's report, ms after its second
    std::unique_ptr<MonitorRecorder> recorder;
    std::unique_ptr<ReferencePlayer> reference;
    QString room2;             // the module of a second output while it is plugged in
    std::string sink = "bell"; // the output the bells are recorded and dated on
    bool datingFromTheStart = true;
};

TEST_F(HeardOnTheSecondTest, EachReadiedBellsFirstSampleIsHeardWithin3MsOfItsSecond)
{
    // Bells on every other second, each readied a second ahead; clicks at half past every second
    // and 150 ms before it lie between any two. The reference's stream settles over its first
    // seconds.
    constexpr int Bells = 6;
    std::vector<double> seconds;
    double second = std::floor(RealNow()) + 3;
    for (int bell = 0; bell < Bells; ++bell, second += 2) {
        WaitUntilReal(second - 1);
        Ring(second);
        seconds.push_back(second);
    }
    WaitUntilReal(second); // the last bell's click after it is heard and recorded
    ExpectEachHeardOnItsSecond(seconds);
}

// Bells closer together than the lead: the next bell is readied as the one before it is played,
// as the window readies the coming bells at each tick, and its stream waits for that play's end
// before it starts. Each is heard on its second.
TEST_F(HeardOnTheSecondTest, ABellReadiedWhileTheOneBeforeItSoundsIsHeardOnItsSecond)
{
    const double first = std::floor(RealNow()) + 3;
    const double second = first + 2;
    WaitUntilReal(first - 1);
    ASSERT_NO_FATAL_FAILURE(RewindIfPlayedOut());
    service.cue(id, SteadyAt(first));
    WaitUntilReal(first + 0.003);
    std::optional<MciResult> ended;
    ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
    service.cue(id, SteadyAt(second));
    ASSERT_TRUE(waitPrecisely([&ended] { return ended.has_value(); }, 3000));
    EXPECT_EQ(ended, MciOk);
    serviceSays.push_back(std::nullopt);
    // The play at the second, with the rewind the player makes before it.
    WaitUntilReal(second + 0.003);
    ASSERT_NO_FATAL_FAILURE(RewindIfPlayedOut());
    ASSERT_NO_FATAL_FAILURE(PlayNotingItsReport(second, reported.size()));
    WaitUntilReal(second + 1); // the click after it
    ExpectEachHeardOnItsSecond({first, second});
}

// A sound chosen again 0.75 s before a bell: its preview, not readied, ends some 0.45 s before
// the bell's second, and the bell readied again behind it gets its stream only then, with a lead
// far shorter than a bell's own. It is heard on its second all the same. Its play comes 30 ms
// late, as a late tick's would, so that a bell not readied would be heard that late.
TEST_F(HeardOnTheSecondTest, ABellReadiedBehindAPreviewEndingHalfASecondBeforeIsHeardOnItsSecond)
{
    const double second = std::floor(RealNow()) + 3;
    WaitUntilReal(second - 0.75);
    std::optional<MciResult> previewEnded;
    ASSERT_EQ(service.play(id, [&previewEnded](MciResult result) { previewEnded = result; }),
              MciOk);
    service.cue(id, SteadyAt(second)); // readied again once the preview has started
    ASSERT_TRUE(waitPrecisely([&previewEnded] { return previewEnded.has_value(); }, 1000));
    EXPECT_EQ(previewEnded, MciOk);
    const std::size_t before = reported.size();
    WaitUntilReal(second + 0.03);
    ASSERT_NO_FATAL_FAILURE(RewindIfPlayedOut());
    ASSERT_NO_FATAL_FAILURE(PlayNotingItsReport(second, before));
    WaitUntilReal(second + 1); // the click after it
    ExpectEachHeardOnItsSecond({second});
}

// The output a readied bell is placed on is unplugged during its lead (a USB speaker pulled, a
// headset's output gone): its stream goes over to the output that is left, and the bell is
// heard there on its second, placed by that output's timing. Unplugged while its sound is
// placed, 240 and 200 ms before its second, and 100 ms before it. (Gone after the server has asked
// for the sound's first samples, the bell can be late by the time the output left takes to play
// the stream: on PulseAudio that is its last few tens of milliseconds, on PipeWire, at the
// desktop's 21 ms period, about its last 70 to 90 ms, so the 100 ms case is not tried there.)
TEST_F(HeardOnTheSecondTest, ABellWhoseOutputIsUnpluggedDuringItsLeadIsHeardOnTheNextOnItsSecond)
{
    // The sink recorded is the one left: the default is moved to the other output before the
    // recording starts, as making an output the default moves every stream over to it. The
    // unplug goes over a connection to the server opened before the bell, so that it ends
    // within milliseconds of its moment; one that still ended in the bell's last 50 ms would not
    // be the case this test is about, and fails as the test's own hold-up.
    ServerCommands commands;
    std::string error;
    ASSERT_TRUE(commands.Connect(error)) << error;
    std::vector<double> cases{0.24, 0.2};
    if (!ServerIsPipeWire())
        cases.push_back(0.1);
    for (const double before : cases) {
        SCOPED_TRACE(testing::Message() << "unplugged " << before << " s before its second");
        ASSERT_TRUE(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                           QStringLiteral("sink_name=room2"), QStringLiteral("rate=48000")},
                          &room2));
        ASSERT_TRUE(Pactl({QStringLiteral("set-default-sink"), QStringLiteral("room2")}));
        ASSERT_NO_FATAL_FAILURE(StartDating());
        const double second = std::floor(RealNow()) + 3;
        double goneBefore = 0; // s before the second that the unplug had ended
        WaitUntilReal(second - 1);
        Ring(second, [&] {
            WaitUntilReal(second - before);
            ASSERT_TRUE(commands.UnloadModule(room2.toUInt()));
            room2.clear();
            goneBefore = second - RealNow();
        });
        WaitUntilReal(second + 1); // the click after it
        ASSERT_GT(goneBefore, 0.05) << "the unplug ended only " << goneBefore * 1000
                                    << " ms before the second: the test itself was held up";
        ExpectEachHeardOnItsSecond({second});
        serviceSays.clear();
    }
}

// The test's whole process held up for 60 ms (every thread of it kept off the processor, the sound
// server running on) just as a bell starts leaves no hole in it and does not make it late: just
// after a play is called, and in the last 40 ms before a readied bell's second. On PipeWire the
// program gives the server only what it asks for as a sound starts (given more, its timeline
// stepped and a bell whose output was unplugged in its lead was heard late), so a hold-up of
// more than the server's few milliseconds still leaves a hole there: not yet built.
TEST_F(HeardOnTheSecondTest, AProgramHeldUpAsABellStartsLeavesNoHoleInIt)
{
    if (ServerIsPipeWire())
        GTEST_SKIP() << "on PipeWire the program does not yet ride out a hold-up as a bell starts";
    struct Case
    {
        const char* what;
        bool cued;
        double heldAt; // seconds after the bell's second
    };
    for (const Case c : {Case{"a play", false, 0.002}, Case{"a readied bell", true, -0.04}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartDating());
        const double second = std::floor(RealNow()) + 3;
        const MciHeardAt moment = SteadyAt(second);
        const std::size_t before = reported.size();
        ASSERT_NO_FATAL_FAILURE(RewindIfPlayedOut());
        std::optional<MciResult> ended;
        const auto play = [&] {
            ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
        };
        if (c.cued) {
            WaitUntilReal(second - 1);
            service.cue(id, moment);
            WaitUntilReal(second + c.heldAt);
            ASSERT_TRUE(HoldThisProcess(std::chrono::milliseconds(60)))
                << "no real-time thread to hold the process with";
            WaitUntilReal(second + 0.003);
            play();
        } else {
            WaitUntilReal(second);
            play();
            WaitUntilReal(second + c.heldAt);
            ASSERT_TRUE(HoldThisProcess(std::chrono::milliseconds(60)))
                << "no real-time thread to hold the process with";
        }
        ASSERT_TRUE(waitPrecisely([&ended] { return ended.has_value(); }, 5000));
        EXPECT_EQ(ended, MciOk);
        WaitUntilReal(second + 1); // the click after it
        recorder->Stop();
        reference->Stop();
        const dating::Recording recording = dating::Collect(*recorder, *reference, Threshold);
        const auto onset =
            std::find_if(recording.sounds.begin(), recording.sounds.end(),
                         [&](const dating::Onset& o) { return o.at > second - 0.05; });
        ASSERT_NE(onset, recording.sounds.end()) << "not heard";
        EXPECT_GE(onset->frames, static_cast<std::size_t>(ToneSeconds * 44100 * 0.98))
            << "cut short";
        EXPECT_LT(recorder->LongestHole(*onset, 300), 44U) << "a hole of a millisecond or more";
        if (c.cued) {
            ASSERT_GT(reported.size(), before);
            EXPECT_LE(
                std::fabs(
                    std::chrono::duration<double, std::milli>(reported.back() - moment).count()),
                3.0);
        }
    }
}

namespace {

// The states of one sink as `pactl list short sinks` tells them ("SUSPENDED", "IDLE",
// "RUNNING"), polled every 50 ms on a thread of the test's own, each with when it was seen.
class SinkStates
{
public:
    struct Seen
    {
        std::chrono::steady_clock::time_point at;
        std::string state;
    };

    explicit SinkStates(std::string sink) : m_sink(std::move(sink)) {}
    ~SinkStates() { Stop(); }
    SinkStates(const SinkStates&) = delete;
    SinkStates& operator=(const SinkStates&) = delete;

    void Start()
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const std::string state = Read();
                {
                    const std::lock_guard lock(m_mutex);
                    m_seen.push_back({std::chrono::steady_clock::now(), state});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string Last() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen.empty() ? std::string("not read") : m_seen.back().state;
    }
    std::vector<Seen> All() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // Waits until the sink is seen in `state`; false after `ms`.
    bool WaitFor(const std::string& state, int ms) const
    {
        return waitPrecisely(
            [&] {
                const std::lock_guard lock(m_mutex);
                return !m_seen.empty() && m_seen.back().state == state;
            },
            ms);
    }

private:
    std::string Read() const
    {
        std::string state = "gone";
        FILE* pactl = popen("pactl list short sinks 2>/dev/null", "r");
        if (!pactl)
            return state;
        char line[512];
        while (std::fgets(line, sizeof line, pactl)) {
            std::istringstream fields(line);
            std::string index, name, word, last;
            fields >> index >> name;
            while (fields >> word)
                last = word;
            if (name == m_sink)
                state = last;
        }
        pclose(pactl);
        return state;
    }

    std::string m_sink;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

} // namespace

// The bells go to an output that the server suspends after a second of idleness, as desktops
// suspend theirs after a few (PulseAudio's module-suspend-on-idle, PipeWire's session manager).
// A corked stream does not keep it awake. Outputs that wake slowly (a Bluetooth speaker, an HDMI
// receiver) lose the start of whatever wakes them, so a bell wakes its output seconds ahead
// with silence, and the output sleeps again after it. PulseAudio's null sink, woken from
// suspend, starts a stream only some time later, as such outputs do. Nothing records the sink's
// monitor while it sleeps: a recorded monitor keeps its sink awake.
class SleepingOutputTest : public HeardOnTheSecondTest
{
protected:
    static constexpr int SleepsAfterSeconds = 1;

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            GTEST_SKIP() << "no test sound server (PULSE_SERVER is not set)";
        const QString idle = QString::number(SleepsAfterSeconds);
        // First, or a new output's monitor may become the default source, and the server moves
        // the recorder that keeps "bell" awake over to it. PipeWire's session manager moves it
        // to the new default sink's monitor all the same unless it is pinned to "bell".
        ASSERT_TRUE(Pactl({QStringLiteral("set-default-source"), QStringLiteral("bell.monitor")}));
        if (!Control().isEmpty()) {
            ASSERT_EQ(QProcess::execute(Control(), {QStringLiteral("pin-recorder")}), 0);
            pinned = true;
        }
        if (!ServerIsPipeWire()) {
            ASSERT_TRUE(
                Pactl({QStringLiteral("load-module"), QStringLiteral("module-suspend-on-idle"),
                       QStringLiteral("timeout=") + idle},
                      &suspendModule));
        }
        ASSERT_TRUE(
            Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                   QStringLiteral("sink_name=sleepy"), QStringLiteral("rate=44100"),
                   QStringLiteral("sink_properties=session.suspend-timeout-seconds=") + idle},
                  &sleepyModule));
        ASSERT_TRUE(Pactl({QStringLiteral("set-default-sink"), QStringLiteral("sleepy")}));
        sink = "sleepy";
        datingFromTheStart = false;
        HeardOnTheSecondTest::SetUp();
        states.Start();
    }
    void TearDown() override
    {
        if (pinned)
            QProcess::execute(Control(), {QStringLiteral("unpin-recorder")});
        states.Stop();
        HeardOnTheSecondTest::TearDown();
        Pactl({QStringLiteral("set-default-sink"), QStringLiteral("bell")});
        if (!sleepyModule.isEmpty())
            Pactl({QStringLiteral("unload-module"), sleepyModule});
        if (!suspendModule.isEmpty())
            Pactl({QStringLiteral("unload-module"), suspendModule});
    }

    // The first time the sink was seen in `state` at or after `from`.
    std::optional<std::chrono::steady_clock::time_point>
    FirstSeen(const std::string& state, std::chrono::steady_clock::time_point from) const
    {
        for (const SinkStates::Seen& seen : states.All())
            if (seen.at >= from && seen.state == state)
                return seen.at;
        return std::nullopt;
    }

    // The script that controls the PipeWire session the test runs on; empty on PulseAudio.
    static QString Control() { return qEnvironmentVariable("MORVANDO_SOUND_SERVER_CONTROL"); }

    bool pinned = false;
    QString suspendModule;
    QString sleepyModule;
    SinkStates states{"sleepy"};
};

TEST_F(SleepingOutputTest, ABellWakesItsOutputSecondsAheadIsHeardOnItsSecondAndLetsItSleep)
{
    using namespace std::chrono;
    ASSERT_TRUE(states.WaitFor("SUSPENDED", 10000))
        << "the output never went to sleep: " << states.Last();
    // Readied six seconds ahead, as the window readies the coming bells.
    const double second = std::floor(RealNow()) + 7;
    WaitUntilReal(second - 6);
    const auto readied = steady_clock::now();
    const MciHeardAt moment = SteadyAt(second);
    ASSERT_NO_FATAL_FAILURE(Ring(second, [this] {
        ASSERT_TRUE(states.WaitFor("RUNNING", 6000)) << "the output was not woken";
        ASSERT_NO_FATAL_FAILURE(StartDating()); // from its wake on
    }));
    const auto bellEnded = steady_clock::now();
    WaitUntilReal(second + 1); // the click after it
    ExpectEachHeardOnItsSecond({second});
    ASSERT_TRUE(states.WaitFor("SUSPENDED", 3000 + 1000 * SleepsAfterSeconds))
        << "the output was kept awake after the bell";

    const auto woke = FirstSeen("RUNNING", readied);
    ASSERT_TRUE(woke);
    EXPECT_GE(duration<double>(moment - *woke).count(), 3.0) << "woken too late";
    const auto slept = FirstSeen("SUSPENDED", *woke);
    ASSERT_TRUE(slept);
    EXPECT_GT(*slept, bellEnded) << "asleep before the bell had ended";
}

// An output that starts a stream only seconds after it was asked to, as a Bluetooth speaker or
// an HDMI receiver does, stands in here as one held suspended (pactl suspend-sink) and let go
// later: the server answers meanwhile. That is not an output that does not play: the preview
// sounds whole once it starts, and a bell readied seconds ahead is heard on its second. (On
// PipeWire a stream wakes a suspended output at once.)
TEST_F(SleepingOutputTest, AnOutputSlowToStartPlaysThePreviewWholeAndTheBellOnItsSecond)
{
    using namespace std::chrono;
    const auto hold = [](bool held) {
        return Pactl({QStringLiteral("suspend-sink"), QStringLiteral("sleepy"),
                      held ? QStringLiteral("1") : QStringLiteral("0")});
    };
    ASSERT_TRUE(hold(true));
    std::optional<MciResult> ended;
    ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
    WaitUntilReal(RealNow() + 2.5);
    ASSERT_TRUE(hold(false));
    ASSERT_TRUE(waitPrecisely([&ended] { return ended.has_value(); }, 3000));
    const auto end = steady_clock::now();
    EXPECT_EQ(ended, MciOk);
    ASSERT_EQ(reported.size(), 1u) << "the preview was not heard";
    EXPECT_GE(duration<double>(end - reported.back()).count(), ToneSeconds * 0.95)
        << "the preview ended before it was heard whole";

    ASSERT_TRUE(hold(true));
    const double second = std::floor(RealNow()) + 7;
    WaitUntilReal(second - 6);
    ASSERT_NO_FATAL_FAILURE(Ring(second, [&] {
        WaitUntilReal(second - 3);
        ASSERT_TRUE(hold(false));
        ASSERT_NO_FATAL_FAILURE(StartDating());
    }));
    WaitUntilReal(second + 1);
    ExpectEachHeardOnItsSecond({second});
}

namespace {

// What the server says of the output's latency and of the program's streams on it.
struct OutputLatency
{
    // PulseAudio: the output's configured latency, in usecs (0 where the server gives none, as
    // PipeWire's pulse server does).
    long configuredUsecs = 0;
    int programStreams = 0; // the program's streams on the server
    // PipeWire: the period the program's stream asks of the graph ("node.latency"), in ms.
    double askedPeriodMs = 0;
};

OutputLatency ReadOutputLatency(const QString& sink)
{
    OutputLatency latency;
    QString sinks;
    static_cast<void>(Pactl({QStringLiteral("list"), QStringLiteral("sinks")}, &sinks));
    QString name;
    for (const QString& line : sinks.split(QLatin1Char('\n'))) {
        const QString field = line.trimmed();
        if (field.startsWith(QLatin1String("Name: ")))
            name = field.mid(6);
        static const QRegularExpression configured(QStringLiteral("configured (\\d+) usec"));
        if (const auto match = configured.match(field); match.hasMatch() && name == sink)
            latency.configuredUsecs = match.captured(1).toLong();
    }
    QString inputs;
    static_cast<void>(Pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &inputs));
    for (const QString& input : inputs.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        if (!input.contains(QLatin1String("media.name = \"Bell\"")))
            continue;
        ++latency.programStreams;
        static const QRegularExpression asked(QStringLiteral("node.latency = \"(\\d+)/(\\d+)\""));
        if (const auto match = asked.match(input); match.hasMatch())
            latency.askedPeriodMs =
                1000.0 * match.captured(1).toDouble() / std::max(1.0, match.captured(2).toDouble());
    }
    return latency;
}

} // namespace

// A desktop's output runs at the latency its own setting (or its other programs) asks for. The
// program holds no stream between bells, so it leaves that as it is, and a bell's stream asks
// for no less than 20 ms: a bell's first sample is placed by the silence in front of it, and a
// short latency gains it nothing while it costs the output wake-ups and underruns.
TEST_F(SleepingOutputTest, TheOutputsLatencyIsLeftAsItIsBetweenBellsAndNotShortenedByOne)
{
    const OutputLatency alone = ReadOutputLatency(QStringLiteral("sleepy"));
    std::optional<MciResult> ended;
    ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
    ASSERT_TRUE(waitPrecisely([&ended] { return ended.has_value(); }, 10000));
    WaitUntilReal(RealNow() + 0.5);
    const OutputLatency waiting = ReadOutputLatency(QStringLiteral("sleepy"));
    EXPECT_EQ(waiting.programStreams, 0) << "a stream kept between bells";
    EXPECT_EQ(waiting.configuredUsecs, alone.configuredUsecs);

    const double second = std::floor(RealNow()) + 7;
    WaitUntilReal(second - 6);
    std::vector<OutputLatency> duringLead;
    ASSERT_NO_FATAL_FAILURE(Ring(second, [&] {
        while (RealNow() < second - 0.3) {
            duringLead.push_back(ReadOutputLatency(QStringLiteral("sleepy")));
            WaitUntilReal(RealNow() + 0.1);
        }
    }));
    const auto withStream =
        std::count_if(duringLead.begin(), duringLead.end(),
                      [](const OutputLatency& l) { return l.programStreams > 0; });
    EXPECT_GT(withStream, 0) << "no stream was seen in the bell's lead";
    for (const OutputLatency& seen : duringLead) {
        if (seen.programStreams == 0)
            continue;
        if (ServerIsPipeWire()) {
            EXPECT_GE(seen.askedPeriodMs, 20.0) << "the bell's stream asks a shorter period";
        } else {
            EXPECT_GE(seen.configuredUsecs, std::min(20000L, alone.configuredUsecs))
                << "the bell's stream shortened the output's latency";
        }
    }
}
