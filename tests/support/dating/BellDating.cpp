/*
 * Pairs loud sounds with expected click times in one forward pass, then dates a sample by
 * measuring from the clicks on either side of it. Collect passes its inputs through Separate and
 * adds the steps, so ReferenceTime works from the Recording alone. Its binary searches need clicks
 * in ascending sample order and steps in ascending time order.
 */
#include "BellDating.h"

#include "ReferencePlayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dating {

Recording Collect(const MonitorRecorder& recorder, const ReferencePlayer& reference, int threshold,
                  double gap)
{
    Recording recording = Separate(recorder.Onsets(threshold, gap), reference.ClickTimes());
    recording.steps = reference.Steps();
    return recording;
}

Recording Separate(const std::vector<Onset>& onsets, const std::vector<double>& clickTimes)
{
    Recording recording;
    auto click = clickTimes.begin();
    for (const Onset& onset : onsets) {
        // Written as a negated comparison because NaN fails every comparison: with a plain <= the
        // pass would stop at a NaN and match no later click.
        while (click != clickTimes.end() && !(*click > onset.at - 0.15))
            ++click; // NaN, or heard before this onset and not matched
        // A longer sound that began with a click (one that started within 50 ms of its end)
        // is a sound: the click cannot be told apart in it.
        const bool clickLong = static_cast<double>(onset.frames) <=
                               1.5 * ReferencePlayer::ClickSeconds * MonitorRecorder::Rate;
        // Moving on after a match lets each click time claim at most one onset; a second short
        // onset nearby goes to the sounds.
        if (click != clickTimes.end() && onset.at >= *click - 0.02 && clickLong) {
            recording.clicks.push_back({onset.sample, *click, onset.at});
            ++click;
        } else {
            recording.sounds.push_back(onset);
        }
    }
    return recording;
}

bool ReferenceTime(const Recording& recording, std::size_t sample, double& heard, double& spread)
{
    const std::vector<Click>& clicks = recording.clicks;
    const auto after = std::lower_bound(clicks.begin(), clicks.end(), sample,
                                        [](const Click& c, std::size_t s) { return c.sample < s; });
    // Both indexes become doubles before subtracting, since a click after the sample would wrap
    // the unsigned difference. A click heard at 10.5 and 22050 samples later gives 10.0.
    const auto from = [sample](const Click& c) {
        return c.heard + (static_cast<double>(sample) - static_cast<double>(c.sample)) /
                             MonitorRecorder::Rate;
    };
    // A click more than 1.5 s away is not beside it: the reference was not clicking then.
    constexpr double Beside = 1.5 * MonitorRecorder::Rate;
    std::vector<const Click*> beside;
    if (after != clicks.begin() && static_cast<double>(sample - std::prev(after)->sample) < Beside)
        beside.push_back(&*std::prev(after));
    if (after != clicks.end() && static_cast<double>(after->sample - sample) < Beside)
        beside.push_back(&*after);
    if (beside.empty())
        return false;
    const double roughly = from(*beside.front());
    // The 10 ms margin at both ends also rejects a step just outside the interval, as the rough
    // time may be slightly off.
    const auto stepped = [&](double a, double b) {
        const auto step =
            std::lower_bound(recording.steps.begin(), recording.steps.end(), std::min(a, b) - 0.01);
        return step != recording.steps.end() && *step < std::max(a, b) + 0.01;
    };
    std::vector<double> estimates;
    for (const Click* click : beside)
        if (!stepped(click->heard, roughly))
            estimates.push_back(from(*click));
    if (estimates.empty())
        return false;
    // With one estimate, front and back are the same element, so spread is 0. Estimates of 10.500
    // and 10.504 give 10.502 and a spread of 0.004.
    heard = (estimates.front() + estimates.back()) / 2;
    spread = std::fabs(estimates.front() - estimates.back());
    return true;
}

} // namespace dating
