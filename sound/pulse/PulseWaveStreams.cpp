// The streams of PulseWaveService, on its sound thread: a stream made ready for a readied bell or
// made by a play, fed from the sound held in memory, written ahead of what has been heard, and let
// go when the play ends.
#include "PulseWaveDevice.h"
#include "PulseWaveService.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using Phase = PulseWaveService::Device::Phase;

// The stream's target length, kept for the whole play. A server sizes its output's period by
// its streams' targets, for every program on the output, and a bell gains nothing from a short
// one: its first sample is placed by the silence in front of it. PulseAudio sets its output's
// latency to about a quarter of the target (here 30 ms, 2.5 ms for a 10 ms target), and
// PipeWire's pulse server its graph's period to a third (1323 frames at 44.1 kHz, more than the
// desktop's own 1024 at 48 kHz, so the period stays the desktop's; a 10 ms target made it
// 5.3 ms, and a machine kept off its processors for longer than that now and then skipped
// cycles). The price: the server asks for a sound's first samples up to about 100 ms before
// they are heard, and an output unplugged after that plays them at its own latency.
constexpr pa_usec_t TargetLatency = 100 * PA_USEC_PER_MSEC;
// How far ahead of what is heard a sounding stream is written, beyond the target length: the
// server holds it, so that a busy machine that leaves the sound thread waiting cannot starve the
// sound. A corked stream gets only what the server asks for: a server may size its period by
// what a stream holds when it starts, and the first sample would wait for it.
constexpr pa_usec_t WriteAhead = 500 * PA_USEC_PER_MSEC;
// How far ahead of what is heard silence is kept queued while a readied bell's sound waits to be
// placed, on a server that reads continuously: longer than any hold-up of a busy machine that
// the bell has to ride out.
constexpr pa_usec_t SilenceAhead = 100 * PA_USEC_PER_MSEC;
// How often a sounding stream is topped up to that and asked where the server has got to; more
// often over the last PlaceLead before a cued sound's moment, so that its place follows the
// server closely (before that, in the lead that wakes the output, as seldom as a sounding
// stream). While placing, the reports are asked for more often than a server that reads in periods
// (PipeWire's, 21 ms at the desktop's period) takes a period: most steps of its read position
// between two reports are then a single period, and the period is known within a few reports of
// a stream's start. Asked every two periods, the reports went on showing two-period steps, and a
// bell placed meanwhile was a period off its second.
constexpr auto TopUpInterval = std::chrono::milliseconds(40);
// In front of a play that was not readied: a server that rewinds its output as a stream starts
// (PulseAudio does, when another stream on it runs dry and resumes) takes silence back, not the
// sound's first milliseconds.
constexpr auto UncuedSilence = std::chrono::milliseconds(40);
constexpr auto PlacingInterval = std::chrono::milliseconds(3);

// A stream let go while it was being created: disconnected once the server has made it, and
// released when it has ended (a lost connection ends it too).
void onAbandonedStream(pa_stream* stream, void*)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(stream);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
    }
}

} // namespace

void PulseWaveService::startPlay(Device& device, std::uint64_t generation)
{
    {
        const std::lock_guard lock(m_mutex);
        if (device.shared.generation != generation || !device.shared.busy)
            return; // a seek came after it
    }
    device.generation = generation;
    if (device.atEnd) {
        endPlay(device, MciOk); // played to its end and not rewound: nothing to play
        return;
    }
    switch (device.phase) {
    case Phase::Prepared:
        uncork(device);
        return;
    case Phase::Preparing:
        device.phase = Phase::Starting; // uncorked as soon as it is ready
        return;
    case Phase::Idle:
        break;
    case Phase::Waiting:
    case Phase::Starting:
    case Phase::Sounding:
        discardStream(device); // not expected: a play is only sent to a quiet device
        break;
    }
    if (device.written >= device.frames) {
        endPlay(device, MciOk);
        return;
    }
    device.phase = Phase::Waiting;
    device.waitingSince = Clock::now();
    device.waitingAfterLoss = m_serverState == Server::Down;
    if (!m_context)
        connectServer(); // ends the play at once when the server cannot be reached
    else if (serverReady())
        startStream(device);
}

void PulseWaveService::seekDevice(Device& device)
{
    device.cuePending = false;
    const bool readyAtStart =
        (device.phase == Phase::Prepared || device.phase == Phase::Preparing) &&
        device.playStart == 0;
    device.atEnd = false;
    device.generation = 0;
    if (readyAtStart)
        return;
    discardStream(device);
    rewind(device, 0);
    prepare(device);
}

void PulseWaveService::rewind(Device& device, std::int64_t frame)
{
    device.allWritten = false;
    device.written = frame;
}

void PulseWaveService::prepare(Device& device)
{
    // Only for a readied bell: its stream, started seconds ahead, wakes the output.
    if (!device.cuePending || device.phase != Phase::Idle || !device.sound.isOpen() ||
        device.written != 0 || !serverReady())
        return;
    device.silentFront = true;
    device.phase = Phase::Preparing;
    startStream(device);
}

bool PulseWaveService::probeStream(Device& device)
{
    if (device.probe && device.stream)
        return true;
    if (device.stream || device.phase != Phase::Idle || !device.sound.isOpen() ||
        device.written != 0 || !serverReady())
        return false;
    device.probe = true;
    device.silentFront = true;
    device.phase = Phase::Preparing;
    startStream(device);
    device.probe = device.stream != nullptr;
    return device.probe;
}

void PulseWaveService::endProbe(Device& device)
{
    if (!device.probe)
        return;
    device.probe = false;
    device.probeReadAt = {};
    if ((device.phase == Phase::Preparing || device.phase == Phase::Prepared) && !device.cuePending)
        discardStream(device);
}

void PulseWaveService::startStream(Device& device)
{
    // The samples go to the server as they are held; it converts them to its own format.
    const pa_sample_spec sampleFormat = {device.sound.sampleType() == WaveFile::SampleType::Int16
                                             ? PA_SAMPLE_S16NE
                                             : PA_SAMPLE_FLOAT32NE,
                                         static_cast<std::uint32_t>(device.sound.rate()),
                                         static_cast<std::uint8_t>(device.sound.channels())};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Bell");
    pa_proplist_sets(props, PA_PROP_MEDIA_FILENAME, device.sound.name().constData());
    device.stream = pa_stream_new_with_proplist(m_context, "Bell", &sampleFormat, &map, props);
    pa_proplist_free(props);
    if (!device.stream) {
        if (device.phase == Phase::Preparing)
            device.phase = Phase::Idle;
        else
            endPlay(device, MciPlaybackFailed);
        return;
    }
    pa_stream_set_state_callback(device.stream, onStreamState, &device);
    pa_stream_set_write_callback(device.stream, onStreamWrite, &device);
    pa_stream_set_started_callback(device.stream, onStreamStarted, &device);
    pa_stream_set_underflow_callback(device.stream, onStreamUnderflow, &device);
    pa_stream_set_latency_update_callback(device.stream, onStreamTiming, &device);
    pa_stream_set_moved_callback(device.stream, onStreamMoved, &device);

    // A short target with the server adjusting its own latency to it; the start threshold, the
    // request size and the rest are left to the server. The stream starts corked: it is filled
    // while it waits for the play.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetLatency, &sampleFormat));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_START_CORKED);
    device.playStart = device.written;
    device.allWritten = false;
    if (device.phase != Phase::Preparing)
        device.phase = Phase::Starting;
    device.deadline = Clock::now() + StreamTimeout;
    if (pa_stream_connect_playback(device.stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        if (device.phase == Phase::Preparing)
            discardStream(device);
        else
            endPlay(device, MciPlaybackFailed);
    }
}

void PulseWaveService::streamReady(Device& device)
{
    if (lcSound().isDebugEnabled()) {
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(device.stream);
        const pa_sample_spec* spec = pa_stream_get_sample_spec(device.stream);
        if (granted)
            qCDebug(lcSound, "stream granted: target %llu us, start %llu us, request %llu us",
                    static_cast<unsigned long long>(pa_bytes_to_usec(granted->tlength, spec)),
                    static_cast<unsigned long long>(pa_bytes_to_usec(granted->prebuf, spec)),
                    static_cast<unsigned long long>(pa_bytes_to_usec(granted->minreq, spec)));
    }
    if (device.phase == Phase::Preparing)
        device.phase = Phase::Prepared;
    else if (device.phase == Phase::Starting)
        uncork(device);
    publishOutputs(); // the new stream's output, before the server's notice of it
    if (device.probe)
        device.probeReadAt = Clock::now() + ProbeSettle;
    if (device.phase == Phase::Prepared && device.cuePending && Clock::now() >= cueStartsAt(device))
        startCue(device);
}

void PulseWaveService::uncork(Device& device, bool cued)
{
    device.phase = Phase::Sounding;
    device.probe = false; // a play has taken the stream up
    restartTiming(device);
    device.answered = false;
    device.deadline = Clock::now() + StreamTimeout; // for the server's first answer
    device.wakeBy = cued ? device.streamCueAt + CueGiveUp : Clock::now() + WakeTimeout;
    device.placeTimingFresh = false;
    device.topUpAt = Clock::now() + (cued ? PlacingInterval : TopUpInterval);
    device.readIndex = 0;
    device.repliedAt = {};
    device.heardTold = false;
    device.streamCue = cued ? Device::StreamCue::Placing : Device::StreamCue::None;
    // A cued sound is placed once the server says where it stands; any other starts at once,
    // after the silence a stream readied for a cue already holds.
    device.soundAt = cued ? -1 : device.silence;
    // The corked stream holds only what the server asked for, a few milliseconds: the rest is
    // written ahead before the stream is let go, so that it is in the server's hands when the
    // play starts. Written after the uncork, it raced those few milliseconds, and on a busy
    // machine the stream ran dry a few milliseconds into the sound (by the server's own
    // underflow index) with the whole sound written.
    if (!cued) {
        if (device.silence == 0)
            writeSilence(device, static_cast<std::int64_t>(device.sound.rate()) *
                                     UncuedSilence.count() / 1000);
        device.soundAt = device.silence;
        fill(device, 0);
    }
    if (pa_operation* op = pa_stream_cork(device.stream, 0, nullptr, nullptr))
        pa_operation_unref(op);
    if (device.allWritten && !device.drain) { // the whole sound is in the server already
        device.drain = pa_stream_drain(device.stream, onDrained, &device);
    }
}

void PulseWaveService::endPlay(Device& device, MciResult result)
{
    using Cue = Device::Shared::Cue;
    const bool sent = device.phase == Phase::Sounding && device.written > device.playStart;
    const bool cued = device.streamCue != Device::StreamCue::None;
    if (device.failedWrites > 0)
        qCWarning(lcSound, "the sound server refused %lld writes to the stream",
                  static_cast<long long>(device.failedWrites));
    stopStream(device);
    device.phase = Phase::Idle;
    MciPlayEnd onEnd;
    bool untaken = false;
    {
        const std::lock_guard lock(m_mutex);
        Device::Shared& shared = device.shared;
        const bool current = shared.generation == device.generation;
        if (current && shared.busy) {
            shared.busy = false;
            // Whatever was sent counts as heard: the next play starts afresh.
            shared.position = sent ? device.frames : device.playStart;
            onEnd = std::move(shared.onEnd);
            shared.onEnd = nullptr;
            shared.takenId = 0;
            // The cue this stream played is over, whoever took it up.
            if (cued && shared.cue != Cue::None && shared.cueId == device.streamCueId)
                shared.cue = Cue::None;
        } else if (cued && current && shared.cue == Cue::Sent &&
                   shared.cueId == device.streamCueId) {
            // No play has taken the cue up yet: the one that does finds it played out, unless
            // it failed, and then plays it again.
            untaken = true;
            shared.cue = sent && result == MciOk ? Cue::Ended : Cue::None;
        }
    }
    device.generation = 0;
    if (sent && untaken) {
        rewind(device, 0);
    } else if (sent) {
        // Ready for the next bell, which rewinds first.
        device.atEnd = true;
        rewind(device, 0);
    } else {
        rewind(device, device.playStart);
    }
    // The next stream holds silence when a cue waits for it.
    device.silentFront = device.cuePending;
    prepare(device);
    if (onEnd) {
        for (const auto& open : m_open)
            if (open.get() == &device)
                postEnd(open, std::move(onEnd), result);
    }
}

void PulseWaveService::discardStream(Device& device)
{
    stopStream(device);
    device.phase = Phase::Idle;
    rewind(device, device.playStart);
}

void PulseWaveService::stopStream(Device& device)
{
    device.streamCue = Device::StreamCue::None; // its cue's name stays, for the end of its play
    device.silence = 0;
    device.soundAt = 0;
    device.failedWrites = 0;
    if (device.drain) {
        pa_operation_cancel(device.drain);
        pa_operation_unref(device.drain);
        device.drain = nullptr;
    }
    for (pa_operation* op : device.timingAsked) {
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    device.timingAsked.clear();
    if (device.stream) {
        pa_stream_set_write_callback(device.stream, nullptr, nullptr);
        pa_stream_set_started_callback(device.stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(device.stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(device.stream, nullptr, nullptr);
        pa_stream_set_moved_callback(device.stream, nullptr, nullptr);
        if (pa_stream_get_state(device.stream) == PA_STREAM_CREATING) {
            // Not made on the server yet, so it cannot be disconnected now; unless it is once it
            // has been made, the server keeps it for as long as the connection lasts.
            pa_stream_set_state_callback(device.stream, onAbandonedStream, nullptr);
        } else {
            pa_stream_set_state_callback(device.stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(device.stream)))
                pa_stream_disconnect(device.stream);
            pa_stream_unref(device.stream);
        }
        device.stream = nullptr;
    }
}

void PulseWaveService::publishPosition(Device& device)
{
    // What has been heard, never the end until the last sample has been played.
    std::int64_t played = device.playStart;
    pa_usec_t time = 0;
    if (device.placed() && device.stream && pa_stream_get_time(device.stream, &time) == 0)
        played += std::max<std::int64_t>(
            0, static_cast<std::int64_t>(time * static_cast<pa_usec_t>(device.sound.rate()) /
                                         PA_USEC_PER_SEC) -
                   device.soundAt);
    const std::int64_t position =
        std::max(device.playStart, std::min({played, device.written, device.frames - 1}));
    const std::lock_guard lock(m_mutex);
    if (device.shared.generation == device.generation && device.shared.busy)
        device.shared.position = position;
}

void PulseWaveService::onStreamState(pa_stream* stream, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        device.service->streamReady(device);
    else if (PA_STREAM_IS_GOOD(state))
        return;
    else if (device.phase == Phase::Preparing || device.phase == Phase::Prepared) {
        device.service->discardStream(device); // made again for the next bell or play
        if (device.probe)
            device.service->answerChecks(); // a check waiting for it answers without it
    } else
        device.service->endPlay(device, MciPlaybackFailed);
}

void PulseWaveService::onStreamStarted(pa_stream*, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    device.answered = true;
    device.deadline = Clock::now() + StallTimeout;
    // Started, or started again after it ran dry: the server's time is counted from here.
    if (device.phase == Phase::Sounding && !device.heardTold)
        device.service->restartTiming(device);
    // Where the server stands once it plays places a cued sound.
    if (!device.placed())
        askTiming(device);
}

void PulseWaveService::onStreamUnderflow(pa_stream* stream, void* userdata)
{
    // A stream held up for longer than it holds finds it dry. Its reports until it starts again
    // are of a stream that waits.
    Device& device = *static_cast<Device*>(userdata);
    // Where it ran dry, by the server's own count of the stream's bytes: told in the log when it
    // leaves a hole in the sound heard, so that such a hole is told apart from one the server
    // made; in front of the sound or after its end, it makes none. Without the server's count,
    // by what had been written when the notice came.
    const auto frameBytes = static_cast<std::int64_t>(device.sound.frameBytes());
    const std::int64_t index = pa_stream_get_underflow_index(stream);
    const bool known = index >= 0 && device.placed() && device.soundAt >= 0;
    const std::int64_t at =
        known ? index / frameBytes - device.soundAt + device.playStart : device.written;
    const auto frames = static_cast<long long>(device.sound.frames());
    if (at > device.playStart && at < frames)
        qCInfo(lcSound, "the stream ran dry inside its sound, at frame %lld of %lld (%lld written)",
               static_cast<long long>(at), frames, static_cast<long long>(device.written));
    else
        qCDebug(lcSound, "the stream ran dry %s its sound, %lld of %lld frames written",
                at <= device.playStart ? "in front of" : "after",
                static_cast<long long>(device.written), frames);
    if (device.phase == Phase::Sounding && !device.heardTold)
        device.service->restartTiming(device);
}

void PulseWaveService::onStreamTiming(pa_stream* stream, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    if (device.phase != Phase::Sounding)
        return;
    // Only a server that goes on playing counts as answering: one whose graph has stopped may
    // still tell where it stands.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (timing && !timing->read_index_corrupt && timing->read_index > device.readIndex) {
        // The smallest step the server's read position was seen to take: its period, on a
        // server that takes a stream's samples a period at a time.
        if (device.readIndex > 0)
            device.period.take(timing->read_index - device.readIndex);
        device.readIndex = timing->read_index;
        device.answered = true;
        device.deadline = Clock::now() + StallTimeout;
    }
    if (!device.placed())
        device.service->fill(device, 0);
    device.service->tellHeardOnce(device);
    device.service->publishPosition(device);
}

void PulseWaveService::onStreamMoved(pa_stream*, void* userdata)
{
    // Another output (the default changed, or the one played on was unplugged): its timing is
    // not the old one's. A sound not placed yet is placed by the new output's reports. A stream
    // moved before it started holds only the silence asked for so far, which may be less than
    // the new output waits for before it starts a stream: it would ask for nothing more, and the
    // bell would be let go. It is started as it is.
    Device& device = *static_cast<Device*>(userdata);
    device.period.restart();
    device.readIndex = 0;
    if (device.phase == Phase::Sounding && !device.placed()) {
        device.service->restartTiming(device);
        if (pa_operation* op = pa_stream_trigger(device.stream, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

void PulseWaveService::onTimingInfo(pa_stream* stream, int success, void* userdata)
{
    // An answer shows the server up, whether or not its output plays the stream.
    Device& device = *static_cast<Device*>(userdata);
    if (success && stream == device.stream && device.phase == Phase::Sounding)
        device.repliedAt = Clock::now();
}

bool PulseWaveService::serverAnswers(const Device& device) const
{
    return device.repliedAt != Clock::time_point{} &&
           Clock::now() - device.repliedAt <= ServerAnswers;
}

void PulseWaveService::letGoUnplaced(Device& device)
{
    using Cue = Device::Shared::Cue;
    // Only silence went out: the bell is let go rather than heard late, and the play that took
    // it up ends with why.
    const MciResult why = serverAnswers(device) ? MciOutputNotPlaying : MciNoSoundServer;
    bool taken = false;
    {
        const std::lock_guard lock(m_mutex);
        Device::Shared& shared = device.shared;
        taken = shared.busy && shared.takenId == device.streamCueId &&
                shared.generation == device.generation;
        if (!taken && (shared.cue == Cue::Waiting || shared.cue == Cue::Sent) &&
            shared.cueId == device.streamCueId)
            shared.cue = Cue::None;
    }
    postLog(true, why == MciOutputNotPlaying
                      ? "a readied bell let go: the sound output took no sound by its moment"
                      : "a readied bell let go: the sound server gave no timing by its moment");
    if (taken) {
        endPlay(device, why);
        return;
    }
    discardStream(device);
    prepare(device);
}

void PulseWaveService::onStreamWrite(pa_stream*, std::size_t bytes, void* userdata)
{
    // A request for more does not count as the server's answer to the play: it may be one the
    // server sent before the stream was uncorked, reaching the sound thread only now. What the
    // uncork caused shows in the stream's start and in its read position moving on.
    Device& device = *static_cast<Device*>(userdata);
    if (device.phase == Phase::Sounding && device.answered)
        device.deadline = Clock::now() + StallTimeout;
    device.service->fill(device, bytes);
}

void PulseWaveService::fill(Device& device, std::size_t requested)
{
    if (!device.stream || device.drain || device.allWritten ||
        device.streamCue == Device::StreamCue::Dropped)
        return;
    if (device.phase != Phase::Sounding) {
        // A corked stream gets only what the server asks for: a server may size its period by
        // what a stream holds when it starts, and the first sample would wait for it. One
        // readied for a cue holds silence.
        const auto asked = static_cast<std::int64_t>(requested / device.sound.frameBytes());
        if (device.silentFront)
            writeSilence(device, asked);
        else
            writeSound(device, asked);
        return;
    }
    pa_stream* stream = device.stream;
    const std::size_t frameBytes = device.sound.frameBytes();
    // What the server holds that has not been heard yet; before the first timing, all of it.
    const std::int64_t inStream = device.silence + (device.written - device.playStart);
    std::int64_t unheard = inStream;
    pa_usec_t heard = 0;
    if (pa_stream_get_time(stream, &heard) == 0)
        unheard = std::max<std::int64_t>(
            0,
            inStream - static_cast<std::int64_t>(
                           heard * static_cast<pa_usec_t>(device.sound.rate()) / PA_USEC_PER_SEC));
    // The server takes what it asks for and more, up to its maximum length: once it plays, the
    // sound is kept written ahead by a span a busy machine cannot eat up, well within that.
    std::int64_t ahead = static_cast<std::int64_t>(
        pa_usec_to_bytes(WriteAhead, pa_stream_get_sample_spec(stream)) / frameBytes);
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream))
        ahead = std::min<std::int64_t>(ahead, granted->maxlength / 2 / frameBytes);
    const auto asked = static_cast<std::int64_t>(requested / frameBytes);
    std::int64_t wanted = std::max(asked, ahead - unheard);
    if (!device.placed()) {
        // The sound's place follows the server's reports until its first sample has to go. On
        // PulseAudio, whose reports place it as well a tenth of a second ahead as at the last
        // moment, silence is kept queued that far ahead of what is heard: a sound thread or a
        // server held up for tens of milliseconds meanwhile finds the stream still sounding, and
        // the sound, placed and written as the silence reaches its place, still on its second.
        // PipeWire's pulse server places a sound committed early a period off after a move: there
        // silence goes only as the server asks for it, and the sound is committed at the last.
        placeSound(device);
        std::int64_t silenceNow = asked;
        if (!m_outputs.readsInPeriods()) {
            const auto rate = static_cast<std::int64_t>(device.sound.rate());
            std::int64_t heardUsec = 0;
            const std::int64_t heardFrames = heardUsecNow(device, heardUsec)
                                                 ? heardUsec * rate / std::int64_t{PA_USEC_PER_SEC}
                                                 : 0; // before the first report, all of it
            const std::int64_t aheadFrames =
                static_cast<std::int64_t>(SilenceAhead) * rate / std::int64_t{PA_USEC_PER_SEC};
            silenceNow = std::max(asked, heardFrames + aheadFrames - device.silence);
        }
        const std::int64_t before = device.soundAt < 0 ? -1 : device.soundAt - device.silence;
        if (before < 0 || before > silenceNow) {
            writeSilence(device, silenceNow);
            return;
        }
        writeSilence(device, before);
        if (!mayPlaceSound(device))
            return;
        device.streamCue = Device::StreamCue::Placed;
        device.topUpAt = Clock::now() + TopUpInterval;
        wanted = std::max(asked - before, ahead - unheard - before);
    }
    writeSound(device, wanted);
    if (device.allWritten)
        device.drain = pa_stream_drain(stream, onDrained, &device);
    device.service->publishPosition(device);
}

void PulseWaveService::writeSound(Device& device, std::int64_t frames)
{
    frames = std::min(frames, device.frames - device.written);
    // The server copies what it is given; the sound stays as it is for the next bell.
    if (frames > 0 && writeBytes(device, device.sound.data(device.written),
                                 static_cast<std::size_t>(frames) * device.sound.frameBytes()))
        device.written += frames;
    if (device.written >= device.frames)
        device.allWritten = true;
}

bool PulseWaveService::writeBytes(Device& device, const void* data, std::size_t bytes)
{
    if (pa_stream_write(device.stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        return true;
    ++device.failedWrites;
    return false;
}

void PulseWaveService::topUp(Device& device)
{
    // Asked often only over the span whose reports place a cued sound: before it, the stream
    // only wakes the output.
    const Clock::time_point now = Clock::now();
    const bool placing = !device.placed() && now >= device.streamCueAt - PlaceLead - TopUpInterval;
    device.topUpAt = now + (placing ? PlacingInterval : TopUpInterval);
    if (!device.placed() && !device.placeTimingFresh && now >= device.streamCueAt - PlaceLead) {
        // The reports from the start of a long lead no longer stand for the output's clock.
        device.placeTimingFresh = true;
        restartTiming(device);
    }
    fill(device, 0);
    // The answer keeps the position and the time heard up to date, and shows the server alive.
    if (device.stream)
        askTiming(device);
}

void PulseWaveService::askTiming(Device& device)
{
    std::erase_if(device.timingAsked, [](pa_operation* op) {
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(op);
        return true;
    });
    if (pa_operation* op = pa_stream_update_timing_info(device.stream, onTimingInfo, &device))
        device.timingAsked.push_back(op);
}

void PulseWaveService::onDrained(pa_stream*, int, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    pa_operation_unref(device.drain);
    device.drain = nullptr;
    device.service->endPlay(device, MciOk);
}
