// The cues of PulseWaveService, on its sound thread: a play readied for a moment a second or so
// ahead starts its stream with silence in front and places the sound's first sample where the
// server's own timing report says it is heard at that moment; the same report dates each play's
// first sample for the bell log.
#include "PulseWaveDevice.h"
#include "PulseWaveService.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Phase = PulseWaveService::Device::Phase;

// What silence is written from.
constexpr std::size_t SilenceBytes = 16384;
// A report older than this when taken in is not the server's latest, or the clock was set
// since it was made.
constexpr auto StaleReport = std::chrono::milliseconds(500);
} // namespace

void PulseWaveService::takeCue(Device& device, const Command& command)
{
    device.cuePending = true;
    device.cueAt = command.at;
    device.cueId = command.cueId;
    device.cueWallOffset = command.wallOffset;
    if (!device.silentFront &&
        (device.phase == Phase::Prepared || device.phase == Phase::Preparing)) {
        // The stream made ready holds the sound's first samples: one that holds silence
        // instead is made, so that the sound can be placed behind it.
        discardStream(device);
    }
    prepare(device); // when the device has no stream
    if (Clock::now() >= cueStartsAt(device))
        startCue(device);
}

PulseWaveService::Clock::time_point PulseWaveService::cueStartsAt(const Device& device) const
{
    switch (device.phase) {
    case Phase::Preparing:
        return device.cueAt; // started as soon as its stream is ready
    case Phase::Waiting:
    case Phase::Starting:
    case Phase::Sounding:
        // Another play: the cue waits for its end, and is let go if it still sounds when the
        // cue's stream could no longer start in time to place the sound.
        return device.cueAt - CueLeastLead;
    case Phase::Idle:
        // No stream for want of a server (lost, or still connecting): the cue waits for it, as
        // for another play, and its stream is made ready once the server answers.
        if (!serverReady())
            return device.cueAt - CueLeastLead;
        break;
    case Phase::Prepared:
        break;
    }
    return device.cueAt - CueLead;
}

void PulseWaveService::startCue(Device& device)
{
    using Cue = Device::Shared::Cue;
    if (Clock::now() < cueStartsAt(device))
        return; // started as soon as its stream is ready, or the play before it has ended
    device.cuePending = false;
    // A stream made ready with silence, and no play sounding on the device.
    const bool ready = device.phase == Phase::Prepared && device.silentFront && device.written == 0;
    bool taken = false;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        Device::Shared& shared = device.shared;
        taken = shared.busy && shared.takenId == device.cueId;
        if (!taken && (shared.cue != Cue::Waiting || shared.cueId != device.cueId))
            return; // let go, or readied again for another moment
        generation = shared.generation;
        if (!ready && !taken) {
            shared.cue = Cue::None; // the play at its moment starts the sound when it is called
            return;
        }
    }
    device.streamWallOffset = device.cueWallOffset;
    if (!ready) {
        device.streamCueAt = device.cueAt;
        device.streamCueId = device.cueId;
        startPlay(device, generation); // taken up already: it starts now
        return;
    }
    device.generation = generation;
    device.atEnd = false; // a cued play is from the start
    device.streamCueAt = device.cueAt;
    device.streamCueId = device.cueId;
    uncork(device, true);
}

void PulseWaveService::tellHeardOnce(Device& device)
{
    if (device.heardTold || !device.placed() || device.soundAt < 0 || !device.stream)
        return;
    std::int64_t heardNow = 0;
    if (!heardUsecNow(device, heardNow))
        return;
    const auto rate = static_cast<std::int64_t>(device.sound.rate());
    const auto past = heardNow - device.soundAt * std::int64_t{PA_USEC_PER_SEC} / rate;
    if (past <= 0)
        return; // not heard yet
    device.heardTold = true;
    const auto heardAt = Clock::now() - std::chrono::microseconds(past);
    for (const auto& open : m_open)
        if (open.get() == &device)
            postHeard(open, heardAt);
}

bool PulseWaveService::takeTimingReport(Device& device)
{
    // The stream's time is read off the server's own reports. libpulse's interpolation now
    // and then counts the time a stream stood corked before its start as played, and holds
    // that figure until the real one catches up: a sound placed by it was a tenth of a second
    // late or more. A server that takes a stream's samples a period at a time reports a
    // position that lags more the later in its period the report is made: the reports since
    // the start are averaged.
    const pa_timing_info* timing = pa_stream_get_timing_info(device.stream);
    if (!timing || !timing->playing || timing->read_index_corrupt || timing->read_index < 0)
        return !device.timing.empty();
    using namespace std::chrono;
    const system_clock::time_point reported{seconds(timing->timestamp.tv_sec) +
                                            microseconds(timing->timestamp.tv_usec)};
    // The report is dated on the wall clock, which may be set or stepped while a cue is placed
    // (a time service's first synchronisation after the machine starts): it is moved onto the
    // steady clock by its age, so that only a step within that age can matter.
    const Clock::time_point now = Clock::now();
    const auto age = system_clock::now() - reported;
    if (reported == device.lastReport || age < microseconds(0) || age > StaleReport ||
        now - age < device.startedAt)
        return !device.timing.empty(); // taken in already, the clock was set meanwhile, or from
                                       // before the start
    device.lastReport = reported;
    // What the server had taken when it reported, less what its output still held then,
    // against the steady clock.
    const auto offset =
        static_cast<std::int64_t>(pa_bytes_to_usec(static_cast<std::uint64_t>(timing->read_index),
                                                   pa_stream_get_sample_spec(device.stream))) -
        static_cast<std::int64_t>(timing->sink_usec) -
        duration_cast<microseconds>((now - age).time_since_epoch()).count();
    device.timing.take(offset, readingPeriod(device));
    return !device.timing.empty();
}

void PulseWaveService::restartTiming(Device& device)
{
    // A stream that ran dry waits for samples, and its time heard falls behind the clock by
    // that wait: the reports from before it no longer place a sound, nor date one not heard
    // yet. A sound not placed yet waits for the next report.
    device.startedAt = Clock::now();
    device.timing.clear();
    if (!device.placed())
        device.soundAt = -1;
}

bool PulseWaveService::heardUsecNow(Device& device, std::int64_t& usec)
{
    if (!takeTimingReport(device))
        return false;
    using namespace std::chrono;
    usec = device.timing.average() +
           duration_cast<microseconds>(Clock::now().time_since_epoch()).count() - lateBy(device);
    return true;
}

std::int64_t PulseWaveService::readingPeriod(const Device& device) const
{
    if (!m_outputs.readsInPeriods())
        return ServerTimeAverage::Continuous;
    if (device.period.period() <= 0)
        return ServerTimeAverage::PeriodUnknown;
    return lateBy(device);
}

std::int64_t PulseWaveService::lateBy(const Device& device) const
{
    // PipeWire's pulse server takes a stream's samples a period ahead of the cycle that plays
    // them and counts them as played when taken: its report is a period early.
    if (!m_outputs.readsInPeriods() || device.period.period() <= 0 || !device.stream)
        return 0;
    return static_cast<std::int64_t>(
        pa_bytes_to_usec(static_cast<std::uint64_t>(device.period.period()),
                         pa_stream_get_sample_spec(device.stream)));
}

void PulseWaveService::placeSound(Device& device)
{
    std::int64_t heardNow = 0;
    if (!heardUsecNow(device, heardNow))
        return; // not started yet, or not reported
    // The moment's distance from now added to the time heard now, as the server counts it.
    const auto rate = static_cast<std::int64_t>(device.sound.rate());
    const auto untilMoment =
        std::chrono::duration_cast<std::chrono::microseconds>(device.streamCueAt - Clock::now())
            .count();
    const std::int64_t at = (heardNow + untilMoment) * rate / std::int64_t{PA_USEC_PER_SEC};
    // Late, it goes out at once, whole.
    device.soundAt = std::max(at, device.silence);
}

std::int64_t PulseWaveService::wallLessSteady()
{
    using namespace std::chrono;
    const auto wall = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    const auto steady = duration_cast<microseconds>(Clock::now().time_since_epoch());
    return (wall - steady).count();
}

bool PulseWaveService::mayPlaceSound(Device& device)
{
    using Cue = Device::Shared::Cue;
    // Read again as the sound goes out: a wall clock set since the cue was readied (a time
    // service's first step, a technician, a resume) no longer puts its moment on its second. The
    // cue is let go; the bells follow the clock as it now reads, and a play that took it up
    // starts anew.
    const std::int64_t stepped = wallLessSteady() - device.streamWallOffset;
    const bool clockSet = std::abs(stepped) > std::chrono::microseconds(CueClockStep).count() &&
                          device.streamCue != Device::StreamCue::None;
    bool inForce = false;
    {
        const std::lock_guard lock(m_mutex);
        Device::Shared& shared = device.shared;
        if (!clockSet && shared.generation == device.generation) {
            if (shared.busy && shared.takenId == device.streamCueId)
                return true; // taken up already
            if ((shared.cue == Cue::Waiting || shared.cue == Cue::Sent) &&
                shared.cueId == device.streamCueId) {
                shared.cue = Cue::Sent;
                return true;
            }
        }
        // Told only when the window had not withdrawn it already.
        inForce = (shared.cue == Cue::Waiting && shared.cueId == device.streamCueId) ||
                  (shared.busy && shared.takenId == device.streamCueId);
        if (clockSet && shared.cue == Cue::Waiting && shared.cueId == device.streamCueId)
            shared.cue = Cue::None;
    }
    if (clockSet && inForce) {
        char step[32];
        std::snprintf(step, sizeof step, "%+.3f", static_cast<double>(stepped) / 1e6);
        postLog(false, std::string("a readied bell let go before its sound went out: the clock "
                                   "was set by ") +
                           step + " s since it was readied");
    }
    device.streamCue = Device::StreamCue::Dropped; // withdrawn: only silence went out
    return false;
}

void PulseWaveService::writeSilence(Device& device, std::int64_t frames)
{
    static const std::vector<char> zeros(SilenceBytes, 0);
    const std::size_t frameBytes = device.sound.frameBytes();
    const std::size_t chunkFrames = std::max<std::size_t>(1, SilenceBytes / frameBytes);
    std::vector<char> wide;
    while (frames > 0) {
        const auto now = std::min<std::size_t>(static_cast<std::size_t>(frames), chunkFrames);
        const std::size_t bytes = now * frameBytes;
        const char* data = zeros.data();
        if (bytes > zeros.size()) { // a frame wider than the block of silence
            wide.assign(bytes, 0);
            data = wide.data();
        }
        if (!writeBytes(device, data, bytes))
            return; // the stream is failing: its end says so
        device.silence += static_cast<std::int64_t>(now);
        frames -= static_cast<std::int64_t>(now);
    }
}
