// The sound thread of PulseWaveService: its loop, the commands from the window, the one
// connection to the server (made again whenever it was lost) and the bounds on waiting for it,
// and what the server says of its outputs.
#include "PulseWaveDevice.h"
#include "PulseWaveService.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <climits>
#include <pthread.h>

namespace {

using Clock = std::chrono::steady_clock;
using Phase = PulseWaveService::Device::Phase;

std::string milliseconds(std::chrono::milliseconds span)
{
    return std::to_string(span.count()) + " ms";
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
        case Command::Kind::Rewind:
            command.device->atEnd = false;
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
    if (m_serverState == Server::Down)
        postLog(false, "sound server back");
    m_serverState = Server::Up;
    m_outputs.watch(m_context);
    // A stream's target depends on which server this is: the streams wait for its name, and a
    // server that does not give it in time is one that does not answer.
    m_serverNamed = false;
    if (pa_operation* op = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* self) {
                static_cast<PulseWaveService*>(self)->serverNamed(info);
            },
            this))
        pa_operation_unref(op);
}

bool PulseWaveService::serverReady() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY && m_serverNamed;
}

void PulseWaveService::serverNamed(const pa_server_info* info)
{
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    m_connectDeadline = {};
    m_outputs.takeServer(info);
    m_serverNamed = true;
    for (const auto& device : m_open) {
        device->period.forget(); // perhaps another server, or another output
        if (device->phase == Phase::Waiting && device->waitingAfterLoss &&
            Clock::now() - device->waitingSince > CueGiveUp) {
            // Called while the server was lost (hung, say) and back only now: a bell is let go
            // rather than heard late, as a readied one is.
            postLog(false, "a bell let go: the sound server was back only " +
                               milliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   Clock::now() - device->waitingSince)) +
                               " after its play");
            endPlay(*device, MciNoSoundServer);
        } else if (device->phase == Phase::Waiting) {
            startStream(*device);
        } else {
            prepare(*device);
        }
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

void PulseWaveService::checkDeadlines()
{
    const Clock::time_point now = Clock::now();
    if (m_context && m_connectDeadline != Clock::time_point{} && now >= m_connectDeadline) {
        serverLost("no answer in " + milliseconds(ConnectTimeout), true);
        return;
    }
    for (const auto& device : m_open) {
        if (device->streamCue == Device::StreamCue::Dropped) {
            // Only silence went out: the stream is let go and made ready again, and a play
            // that took the cue up meanwhile starts anew.
            discardStream(*device);
            prepare(*device);
            std::uint64_t taken = 0;
            {
                const std::lock_guard lock(m_mutex);
                if (device->shared.busy && device->shared.takenId == device->streamCueId)
                    taken = device->shared.generation;
            }
            if (taken != 0)
                startPlay(*device, taken);
        }
        if (device->cuePending && now >= cueStartsAt(*device))
            startCue(*device);
        if (device->probe && device->probeReadAt != Clock::time_point{} &&
            now >= device->probeReadAt) {
            device->probeReadAt = {};
            probeReady(*device);
        }
    }
    for (const auto& device : m_open)
        if (device->phase == Phase::Sounding && device->streamCue == Device::StreamCue::Placing &&
            now >= device->streamCueAt + CueGiveUp)
            letGoUnplaced(*device);
    for (const auto& device : m_open)
        if (device->phase == Phase::Sounding && now >= device->topUpAt)
            topUp(*device);
    for (const auto& device : m_open) {
        if (device->phase == Phase::Sounding && now >= device->deadline && serverAnswers(*device)) {
            // The server answers, but the output has taken nothing of the stream: it does not
            // play (suspended, stalled), unless it has not started yet and may still be waking.
            // The server is not lost and is not connected again.
            if (!device->answered && now < device->wakeBy) {
                // Asked again soon: a server that stops answering meanwhile is lost.
                device->deadline = std::min(device->wakeBy, now + ServerAnswers);
                continue;
            }
            endPlay(*device, MciOutputNotPlaying);
            continue;
        }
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
            next = std::min(next, cueStartsAt(*device));
        if (device->probe && device->probeReadAt != Clock::time_point{})
            next = std::min(next, device->probeReadAt);
        if (device->streamCue == Device::StreamCue::Dropped)
            next = Clock::now();
        if (device->phase == Phase::Sounding && device->streamCue == Device::StreamCue::Placing)
            next = std::min(next, device->streamCueAt + CueGiveUp);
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

void PulseWaveService::takeOutputCheck(Command& command)
{
    // The outputs are kept fresh by the server's notices: what is known answers at once, a
    // change being read or a connection being made answers once it is done, and without a
    // connection the answer is Unknown.
    OutputCheck check{command.device, std::move(command.notice), m_outputs.awaited()};
    // A device with no stream has one made for the check, so that what the server says of the
    // program's own stream counts too.
    check.probing = m_context && command.device && probeStream(*command.device);
    m_checks.push_back(std::move(check));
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
        const auto device = check.device.lock();
        if (!lost && check.probing && device && device->probe && device->stream) {
            // Waits for the stream made for it, unless the output is muted or silent itself.
            const OutputState state = m_outputs.into(device->stream).state;
            if (state != OutputState::SinkMuted && state != OutputState::SinkSilent) {
                waiting.push_back(std::move(check));
                continue;
            }
        } else if (!lost && check.reading > m_outputs.readings()) {
            waiting.push_back(std::move(check));
            continue;
        }
        postOutput(check.device, std::move(check.notice),
                   device && !lost ? m_outputs.into(device->stream) : SoundOutput{});
    }
    m_checks = std::move(waiting);
    for (const auto& device : m_open) {
        const bool asked = std::any_of(m_checks.begin(), m_checks.end(), [&](const OutputCheck& c) {
            return c.device.lock() == device;
        });
        if (device->probe && !asked)
            endProbe(*device);
    }
}

void PulseWaveService::probeReady(Device& device)
{
    // The stream has been made and given what the desktop keeps for the program's streams: a
    // reading begun now tells what the server says of it.
    bool asked = false;
    for (OutputCheck& check : m_checks) {
        if (check.probing && check.device.lock().get() == &device) {
            check.probing = false;
            check.reading = 0;
            asked = true;
        }
    }
    if (!asked) {
        endProbe(device);
        return;
    }
    const std::uint64_t reading = m_outputs.read();
    for (OutputCheck& check : m_checks)
        if (!check.probing && check.reading == 0 && check.device.lock().get() == &device)
            check.reading = reading;
}
