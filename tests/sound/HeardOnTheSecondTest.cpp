#include "BellDating.h"
#include "MonitorRecorder.h"
#include "PreciseWait.h"
#include "PulseWaveService.h"
#include "RealNow.h"
#include "ReferencePlayer.h"
#include "WaveFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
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
        std::string error;
        ASSERT_TRUE(recorder.Start(error)) << error;
        ASSERT_TRUE(reference.Start(error)) << error;
        reference.StartClicks();
    }
    void TearDown() override
    {
        if (id != 0) {
            EXPECT_EQ(service.close(id), MciOk);
        }
    }

    // Readies the bell of the real second `second` and plays it just after, as the window's
    // tick does; returns once the play has ended.
    void Ring(double second)
    {
        std::int64_t position = 0;
        std::int64_t length = 0;
        ASSERT_EQ(service.status(id, position, length), MciOk);
        if (position == length) {
            ASSERT_EQ(service.seekToStart(id), MciOk);
        }
        service.cue(id, SteadyAt(second));
        WaitUntilReal(second + 0.003);
        std::optional<MciResult> ended;
        ASSERT_EQ(service.play(id, [&ended](MciResult result) { ended = result; }), MciOk);
        ASSERT_TRUE(waitPrecisely([&ended] { return ended.has_value(); }, 3000));
        EXPECT_EQ(ended, MciOk);
    }

    QTemporaryDir temp;
    PulseWaveService service;
    MciDeviceId id = 0;
    MonitorRecorder recorder{"bell.monitor"};
    ReferencePlayer reference{"bell"};
};

TEST_F(HeardOnTheSecondTest, EachReadiedBellsFirstSampleIsHeardWithin3MsOfItsSecond)
{
    // Bells on every other second, each readied a second ahead; a click at half past every
    // second lies between any two. The reference's stream settles over its first seconds.
    constexpr int Bells = 6;
    std::vector<double> seconds;
    double second = std::floor(RealNow()) + 3;
    for (int bell = 0; bell < Bells; ++bell, second += 2) {
        WaitUntilReal(second - 1);
        Ring(second);
        seconds.push_back(second);
    }
    WaitUntilReal(second); // the last bell's click after it is heard and recorded
    recorder.Stop();
    reference.Stop();
    const dating::Recording recording = dating::Collect(recorder, reference, Threshold);

    std::ostringstream heard; // every bell's figure, for a failure's message
    std::vector<double> errors;
    for (const double at : seconds) {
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
        heard << " " << std::showpos << std::fixed << std::setprecision(2) << errors.back()
              << std::noshowpos;
    }
    ASSERT_EQ(errors.size(), seconds.size());
    for (const double ms : errors)
        EXPECT_LE(std::fabs(ms), 3.0) << "heard after the second, ms:" << heard.str();
}
