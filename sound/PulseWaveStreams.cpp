// The sound thread's half of PulseWaveService: the connection to the server, the streams fed
// from the sounds held in memory, and the bounds on waiting for the server.
#include "PulseWaveDevice.h"
#include "PulseWaveService.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <climits>
#include <pthread.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Phase = PulseWaveService::Device::Phase;

// The stream's target length, kept for the whole play: the server's own period follows it, so
// that the first sample is heard within milliseconds of the play.
constexpr pa_usec_t TargetLatency = 10 * PA_USEC_PER_MSEC;
// How far ahead of what is heard a sounding stream is written, beyond the target length: the
// server holds it, so that a busy machine that leaves the sound thread waiting cannot starve the
// sound. A corked stream gets only what the server asks for: a server may size its period by
// what a stream holds when it starts, and the first sample would wait for it.
constexpr pa_usec_t WriteAhead = 500 * PA_USEC_PER_MSEC;
// How often a sounding stream is topped up to that and asked where the server has got to; more
// often while a cued sound waits to be placed, so that its place follows the server closely.
constexpr auto TopUpInterval = std::chrono::milliseconds(40);
constexpr auto PlacingInterval = std::chrono::milliseconds(10);
// What silence is written from.
constexpr std::size_t SilenceBytes = 16384;

std::string milliseconds(std::chrono::milliseconds span)
{
    return std::to_string(span.count()) + " ms";
}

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

bool waitsForTheServer(Phase phase)
{
    return phase == Phase::Preparing || phase == Phase::Starting || phase == Phase::Sounding;
}

} // namespace

void PulseWaveService::run()
{
    pthread_setname_np(pthread_self(), "morvando-sound");
    while (runCommands()) {
        checkDeadlines();
        if (pa_mainloop_prepare(m_loop, usecsToNextDeadline()) < 0 ||
            pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // keep serving commands
    }
    shutdown();
}

bool PulseWaveService::runCommands()
{
    std::deque<Command> commands;
    {
        const std::lock_guard lock(m_mutex);
        commands.swap(m_commands);
    }
    for (Command& command : commands) {
        switch (command.kind) {
        case Command::Kind::Add:
            addDevice(command.device);
            break;
        case Command::Kind::Play:
            startPlay(*command.device, command.generation);
            break;
        case Command::Kind::Seek:
            seekDevice(*command.device);
            break;
        case Command::Kind::Close:
            releaseDevice(command.device);
            break;
        case Command::Kind::Quit:
            return false;
        case Command::Kind::CheckOutput:
            takeOutputCheck(command);
            break;
        case Command::Kind::Cue:
            takeCue(*command.device, command);
            break;
        }
    }
    return true;
}

void PulseWaveService::addDevice(const std::shared_ptr<Device>& device)
{
    m_open.push_back(device);
    // Connected ahead, so that the preview and the first bell need not wait for it; a server
    // known to be away is left to the retries.
    if (!m_context && m_serverState != Server::Down)
        connectServer();
    else
        prepare(*device);
}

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
    if (!m_context)
        connectServer(); // ends the play at once when the server cannot be reached
    else if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        startStream(device);
}

void PulseWaveService::takeCue(Device& device, const Command& command)
{
    device.cuePending = true;
    device.cueAt = command.at;
    if (!device.silentFront &&
        (device.phase == Phase::Prepared || device.phase == Phase::Preparing)) {
        // The stream made ready holds the sound's first samples: one that holds silence
        // instead is made, so that the sound can be placed behind it.
        discardStream(device);
        device.silentFront = true;
        prepare(device);
    }
    if (Clock::now() >= device.cueAt - CueLead)
        startCue(device);
}

void PulseWaveService::startCue(Device& device)
{
    using Cue = Device::Shared::Cue;
    if (device.phase == Phase::Preparing && Clock::now() < device.cueAt)
        return; // started as soon as its stream is ready
    device.cuePending = false;
    // A stream made ready with silence, and no play sounding on the device.
    const bool ready = device.phase == Phase::Prepared && device.silentFront && device.written == 0;
    bool taken = false;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        Device::Shared& shared = device.shared;
        taken = shared.busy && shared.takenAt == device.cueAt;
        if (!taken && (shared.cue != Cue::Waiting || shared.cueAt != device.cueAt))
            return; // let go, or readied again for another moment
        generation = shared.generation;
        if (!ready && !taken) {
            shared.cue = Cue::None; // the play at its moment starts the sound when it is called
            return;
        }
    }
    if (!ready) {
        startPlay(device, generation); // taken up already: it starts now
        return;
    }
    device.generation = generation;
    device.atEnd = false; // a cued play is from the start
    uncork(device, true);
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

void PulseWaveService::releaseDevice(const std::shared_ptr<Device>& device)
{
    stopStream(*device);
    device->phase = Phase::Idle;
    device->sound.close();
    m_open.erase(std::remove(m_open.begin(), m_open.end(), device), m_open.end());
    {
        const std::lock_guard lock(m_mutex);
        device->shared.released = true;
    }
    m_released.notify_all();
}

void PulseWaveService::shutdown()
{
    while (!m_open.empty())
        releaseDevice(m_open.back());
    dropContext();
}

bool PulseWaveService::anyDevice() const
{
    return !m_open.empty();
}

void PulseWaveService::rewind(Device& device, std::int64_t frame)
{
    device.allWritten = false;
    device.written = frame;
}

void PulseWaveService::connectServer()
{
    if (m_context)
        return;
    m_retryAt = {};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Morvando");
    m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Morvando", props);
    pa_proplist_free(props);
    if (!m_context) {
        serverLost("out of memory");
        return;
    }
    pa_context_set_state_callback(m_context, onContextState, this);
    m_connectDeadline = Clock::now() + ConnectTimeout;
    const char* server = m_server.isEmpty() ? nullptr : m_server.constData();
    if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        serverLost(m_context ? pa_strerror(pa_context_errno(m_context)) : "refused");
}

void PulseWaveService::contextReady()
{
    m_connectDeadline = {};
    if (m_serverState == Server::Down)
        postLog(false, "sound server back");
    m_serverState = Server::Up;
    m_outputs.watch(m_context);
    for (const auto& device : m_open) {
        if (device->phase == Phase::Waiting)
            startStream(*device);
        else
            prepare(*device);
    }
}

void PulseWaveService::serverLost(const std::string& reason, bool hung)
{
    dropContext();
    if (m_serverState != Server::Down)
        postLog(true, "sound server lost: " + reason);
    m_serverState = Server::Down;
    // Tried again now and then, so that the first bell after it is back need not connect. A
    // server that accepts but does not answer is asked again at once: a connection waiting on
    // it is taken up the moment it runs again.
    if (anyDevice())
        m_retryAt =
            Clock::now() + (hung ? Clock::duration::zero() : Clock::duration(RetryInterval));
}

void PulseWaveService::dropContext()
{
    for (const auto& device : m_open) {
        switch (device->phase) {
        case Phase::Idle:
            break;
        case Phase::Preparing:
        case Phase::Prepared:
            discardStream(*device);
            break;
        case Phase::Sounding:
            endPlay(*device, device->answered ? MciPlaybackFailed : MciNoSoundServer);
            break;
        case Phase::Waiting:
        case Phase::Starting:
            endPlay(*device, MciNoSoundServer);
            break;
        }
    }
    m_connectDeadline = {};
    // Nothing is known of a server that is gone; a check waiting for it gets that answer.
    m_outputs.forget();
    publishOutputs();
    answerChecks(true);
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseWaveService::prepare(Device& device)
{
    if (device.phase != Phase::Idle || !device.sound.isOpen() || device.written != 0 ||
        !m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    device.phase = Phase::Preparing;
    startStream(device);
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
    pa_stream_set_latency_update_callback(device.stream, onStreamTiming, &device);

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
    if (device.phase == Phase::Prepared && device.cuePending &&
        Clock::now() >= device.cueAt - CueLead)
        startCue(device);
}

void PulseWaveService::uncork(Device& device, bool cued)
{
    device.phase = Phase::Sounding;
    device.answered = false;
    device.deadline = Clock::now() + StreamTimeout; // for the server's first answer
    device.topUpAt = Clock::now() + (cued ? PlacingInterval : TopUpInterval);
    device.readIndex = 0;
    device.heardTold = false;
    device.cued = cued;
    device.cueDropped = false;
    // A cued sound is placed once the server says where it stands; any other starts at once,
    // after the silence a stream readied for a cue already holds.
    device.placed = !cued;
    device.soundAt = cued ? -1 : device.silence;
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
    const bool cued = device.cued;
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
            shared.takenAt = {};
        } else if (cued && current && shared.cue == Cue::Sent && shared.cueAt == device.cueAt) {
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
    device.cued = false;
    device.placed = true;
    device.cueDropped = false;
    device.silence = 0;
    device.soundAt = 0;
    if (device.drain) {
        pa_operation_cancel(device.drain);
        pa_operation_unref(device.drain);
        device.drain = nullptr;
    }
    if (device.stream) {
        pa_stream_set_write_callback(device.stream, nullptr, nullptr);
        pa_stream_set_started_callback(device.stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(device.stream, nullptr, nullptr);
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
    if (device.placed && device.stream && pa_stream_get_time(device.stream, &time) == 0)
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

void PulseWaveService::checkDeadlines()
{
    const Clock::time_point now = Clock::now();
    if (m_context && m_connectDeadline != Clock::time_point{} && now >= m_connectDeadline) {
        serverLost("no answer in " + milliseconds(ConnectTimeout), true);
        return;
    }
    for (const auto& device : m_open) {
        if (device->cueDropped) {
            // Only silence went out: the stream is let go and made ready again.
            discardStream(*device);
            prepare(*device);
        }
        if (device->cuePending && now >= device->cueAt - CueLead)
            startCue(*device);
    }
    for (const auto& device : m_open)
        if (device->phase == Phase::Sounding && now >= device->topUpAt)
            topUp(*device);
    for (const auto& device : m_open) {
        if (waitsForTheServer(device->phase) && now >= device->deadline) {
            // One stream that gets no answer means a server that gives none: start afresh.
            serverLost(device->phase == Phase::Sounding && device->answered
                           ? "no answer for " + milliseconds(StallTimeout)
                           : "no answer in " + milliseconds(StreamTimeout),
                       true);
            return;
        }
    }
    if (!m_context && m_retryAt != Clock::time_point{} && now >= m_retryAt) {
        m_retryAt = {};
        if (anyDevice())
            connectServer();
    }
}

int PulseWaveService::usecsToNextDeadline() const
{
    Clock::time_point next = Clock::time_point::max();
    if (m_context && m_connectDeadline != Clock::time_point{})
        next = std::min(next, m_connectDeadline);
    for (const auto& device : m_open) {
        if (waitsForTheServer(device->phase))
            next = std::min(next, device->deadline);
        if (device->phase == Phase::Sounding)
            next = std::min(next, device->topUpAt);
        if (device->cuePending)
            next = std::min(next, device->phase == Phase::Preparing ? device->cueAt
                                                                    : device->cueAt - CueLead);
        if (device->cueDropped)
            next = Clock::now();
    }
    if (!m_context && m_retryAt != Clock::time_point{})
        next = std::min(next, m_retryAt);
    if (next == Clock::time_point::max())
        return -1;
    const auto usecs =
        std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(usecs + 1, 0, INT_MAX));
}

void PulseWaveService::onContextState(pa_context* context, void* self)
{
    auto* service = static_cast<PulseWaveService*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        service->contextReady();
    else if (!PA_CONTEXT_IS_GOOD(state))
        service->serverLost(pa_strerror(pa_context_errno(context)));
}

void PulseWaveService::onStreamState(pa_stream* stream, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        device.service->streamReady(device);
    else if (PA_STREAM_IS_GOOD(state))
        return;
    else if (device.phase == Phase::Preparing || device.phase == Phase::Prepared)
        device.service->discardStream(device); // made again at the next play
    else
        device.service->endPlay(device, MciPlaybackFailed);
}

void PulseWaveService::onStreamStarted(pa_stream* stream, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    device.answered = true;
    device.deadline = Clock::now() + StallTimeout;
    // Where the server stands once it plays places a cued sound.
    if (!device.placed)
        if (pa_operation* op = pa_stream_update_timing_info(stream, onTimingInfo, &device))
            pa_operation_unref(op);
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
        const std::int64_t step = timing->read_index - device.readIndex;
        if (device.readIndex > 0 && (device.periodBytes == 0 || step < device.periodBytes))
            device.periodBytes = step;
        device.readIndex = timing->read_index;
        device.answered = true;
        device.deadline = Clock::now() + StallTimeout;
    }
    if (!device.placed)
        device.service->fill(device, 0);
    device.service->tellHeardOnce(device);
    device.service->publishPosition(device);
}

void PulseWaveService::onTimingInfo(pa_stream*, int, void*) {}

void PulseWaveService::tellHeardOnce(Device& device)
{
    if (device.heardTold || !device.placed || device.soundAt < 0 || !device.stream)
        return;
    const pa_timing_info* timing = pa_stream_get_timing_info(device.stream);
    pa_usec_t time = 0;
    if (!timing || !timing->playing || timing->read_index_corrupt ||
        pa_stream_get_time(device.stream, &time) != 0)
        return;
    const auto rate = static_cast<std::int64_t>(device.sound.rate());
    const auto soundUsec = device.soundAt * std::int64_t{PA_USEC_PER_SEC} / rate;
    const auto past = static_cast<std::int64_t>(time) - lateBy(device) - soundUsec;
    if (past <= 0)
        return; // not heard yet
    device.heardTold = true;
    const auto heardAt = Clock::now() - std::chrono::microseconds(past);
    for (const auto& open : m_open)
        if (open.get() == &device)
            postHeard(open, heardAt);
}

void PulseWaveService::onStreamWrite(pa_stream*, std::size_t bytes, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    if (device.phase == Phase::Sounding) {
        device.answered = true;
        device.deadline = Clock::now() + StallTimeout;
    }
    device.service->fill(device, bytes);
}

void PulseWaveService::fill(Device& device, std::size_t requested)
{
    if (!device.stream || device.drain || device.allWritten || device.cueDropped)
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
    if (!device.placed) {
        // Silence only as the server asks for it, so that the sound's place can follow the
        // server's reports up to the moment its first sample has to go.
        placeSound(device);
        const std::int64_t before = device.soundAt < 0 ? -1 : device.soundAt - device.silence;
        if (before < 0 || before > asked) {
            writeSilence(device, asked);
            return;
        }
        writeSilence(device, before);
        if (!mayPlaceSound(device))
            return;
        device.placed = true;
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
    if (frames > 0) {
        // The server copies what it is given; the sound stays as it is for the next bell.
        pa_stream_write(device.stream, device.sound.data(device.written),
                        static_cast<std::size_t>(frames) * device.sound.frameBytes(), nullptr, 0,
                        PA_SEEK_RELATIVE);
        device.written += frames;
    }
    if (device.written >= device.frames)
        device.allWritten = true;
}

std::int64_t PulseWaveService::lateBy(const Device& device) const
{
    // PipeWire's pulse server takes a stream's samples a period ahead of the cycle that plays
    // them and counts them as played when taken: its report is a period early.
    if (!m_outputs.readsInPeriods() || device.periodBytes <= 0 || !device.stream)
        return 0;
    return static_cast<std::int64_t>(pa_bytes_to_usec(
        static_cast<std::uint64_t>(device.periodBytes), pa_stream_get_sample_spec(device.stream)));
}

void PulseWaveService::placeSound(Device& device)
{
    const pa_timing_info* timing = pa_stream_get_timing_info(device.stream);
    pa_usec_t time = 0;
    if (!timing || !timing->playing || timing->read_index_corrupt ||
        pa_stream_get_time(device.stream, &time) != 0)
        return; // not started yet, or not reported
    // The frame heard now, and the moment's distance from now, as the server's clock counts.
    const auto rate = static_cast<std::int64_t>(device.sound.rate());
    const auto untilMoment =
        std::chrono::duration_cast<std::chrono::microseconds>(device.cueAt - Clock::now()).count();
    const std::int64_t at = static_cast<std::int64_t>(time) * rate / std::int64_t{PA_USEC_PER_SEC} +
                            (untilMoment - lateBy(device)) * rate / std::int64_t{PA_USEC_PER_SEC};
    // Late, it goes out at once, whole.
    device.soundAt = std::max(at, device.silence);
}

bool PulseWaveService::mayPlaceSound(Device& device)
{
    using Cue = Device::Shared::Cue;
    const std::lock_guard lock(m_mutex);
    Device::Shared& shared = device.shared;
    if (shared.generation == device.generation) {
        if (shared.busy && shared.takenAt == device.cueAt)
            return true; // taken up already
        if ((shared.cue == Cue::Waiting || shared.cue == Cue::Sent) &&
            shared.cueAt == device.cueAt) {
            shared.cue = Cue::Sent;
            return true;
        }
    }
    device.cueDropped = true; // withdrawn: only silence went out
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
        pa_stream_write(device.stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
        device.silence += static_cast<std::int64_t>(now);
        frames -= static_cast<std::int64_t>(now);
    }
}

void PulseWaveService::topUp(Device& device)
{
    device.topUpAt = Clock::now() + (device.placed ? TopUpInterval : PlacingInterval);
    fill(device, 0);
    // The answer keeps the position and the time heard up to date, and shows the server alive.
    if (device.stream)
        if (pa_operation* op = pa_stream_update_timing_info(device.stream, onTimingInfo, &device))
            pa_operation_unref(op);
}

void PulseWaveService::onDrained(pa_stream*, int, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    pa_operation_unref(device.drain);
    device.drain = nullptr;
    device.service->endPlay(device, MciOk);
}

void PulseWaveService::takeOutputCheck(Command& command)
{
    // The outputs are kept fresh by the server's notices: what is known answers at once, a
    // change being read or a connection being made answers once it is done, and without a
    // connection the answer is Unknown.
    m_checks.push_back({command.device, std::move(command.notice), m_outputs.awaited()});
    if (!m_context)
        answerChecks(true);
    else if (m_outputs.known())
        answerChecks();
}

void PulseWaveService::outputsRead()
{
    publishOutputs();
    answerChecks();
}

void PulseWaveService::publishOutputs()
{
    const std::lock_guard lock(m_mutex);
    for (const auto& device : m_open)
        device->shared.output = m_outputs.into(device->stream);
}

void PulseWaveService::answerChecks(bool lost)
{
    std::vector<OutputCheck> waiting;
    for (OutputCheck& check : m_checks) {
        if (!lost && check.reading > m_outputs.readings()) {
            waiting.push_back(std::move(check));
            continue;
        }
        const auto device = check.device.lock();
        postOutput(check.device, std::move(check.notice),
                   device && !lost ? m_outputs.into(device->stream) : SoundOutput{});
    }
    m_checks = std::move(waiting);
}
