#pragma once

#include "MonitorRecorder.h"

#include <cstddef>
#include <vector>

class ReferencePlayer;

// Sounds on a sink's monitor dated against the reference player's clicks on the same sink: a
// sound is heard at a click's time plus the samples between them on the recording, so neither
// the recorder's delivery nor the drift of the server's sample clock from the wall clock counts.
namespace dating {

using Onset = MonitorRecorder::Onset;

// A click of the reference player on the recording: where it is and when it was heard.
struct Click
{
    std::size_t sample;
    double heard;
    double arrived; // when it reached the recorder
};

// What the recorder heard: the reference player's clicks apart from the rest, and when the
// server's timeline stepped.
struct Recording
{
    std::vector<Onset> sounds;
    std::vector<Click> clicks; // in the recording's order
    std::vector<double> steps;
};

// The recorder's onsets louder than `threshold` (a sound ending after `gap` seconds below it)
// with the reference's clicks set apart, and the steps of the server's timeline; both stopped,
// or at least done with the sounds wanted.
Recording Collect(const MonitorRecorder& recorder, const ReferencePlayer& reference, int threshold,
                  double gap = 0.05);

// An onset is a click when it is no longer than a click and reached the recorder from shortly
// before to 150 ms after the time the reference says the click was heard (the clicks come at
// about half past a second; a sound to date must start at least 50 ms away from one).
Recording Separate(const std::vector<Onset>& onsets, const std::vector<double>& clickTimes);

// When the sound at `sample` was heard by the reference: from the two clicks beside it, each
// its time plus the samples between, those with no step of the server's timeline between it
// and the sound (averaged); `spread` is how far the two differ when both count. False when no
// click counts, or a step came too near the sound to tell which side it is on.
bool ReferenceTime(const Recording& recording, std::size_t sample, double& heard, double& spread);

} // namespace dating
