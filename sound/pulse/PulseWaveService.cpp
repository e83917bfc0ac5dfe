// PulseWaveService on the window's side: the calls, and what the sound thread posts back.
#include "PulseWaveService.h"

#include "PulseWaveDevice.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <pulse/mainloop.h>
#include <pulse/sample.h>

#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSound, "morvando.sound", QtInfoMsg)

namespace {

// Empties the sound thread's wake-up counter; the commands themselves run at the top of its loop.
void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

// Whether an application object is there to run what the sound thread hands to the event loop:
// nothing is posted while it is being destroyed.
std::mutex g_postMutex;
QCoreApplication* g_application = nullptr;

void forgetApplication()
{
    const std::lock_guard lock(g_postMutex);
    g_application = nullptr;
}

void watchApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    const std::lock_guard lock(g_postMutex);
    if (!app || g_application == app)
        return;
    g_application = app;
    qAddPostRoutine(forgetApplication);
}

// Queues function to run on context's thread; Qt drops it if context is destroyed first.
template <typename Function> bool postToEventLoop(QObject* context, Function function)
{
    const std::lock_guard lock(g_postMutex);
    if (!g_application || g_application != QCoreApplication::instance())
        return false;
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
    return true;
}

} // namespace

PulseWaveService::PulseWaveService(const QString& server) : m_server(server.toUtf8())
{
    watchApplication();
    m_outputs.onRead = [this] { outputsRead(); };
}

PulseWaveService::~PulseWaveService()
{
    if (m_thread.joinable()) {
        send({Command::Kind::Quit, nullptr});
        m_thread.join();
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PulseWaveService::startThread()
{
    if (m_thread.joinable())
        return;
    m_loop = pa_mainloop_new();
    Q_CHECK_PTR(m_loop);
    // Commands wake the sound thread through an event counter that its loop watches: unlike the
    // loop's own wake-up, it is not lost when it comes while the thread is busy.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Q_ASSERT(m_wakeFd >= 0);
    pa_mainloop_api* api = pa_mainloop_get_api(m_loop);
    api->io_new(api, m_wakeFd, PA_IO_EVENT_INPUT, onWake, this);
    m_thread = std::thread([this] { run(); });
}

void PulseWaveService::send(Command command)
{
    {
        const std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

std::shared_ptr<PulseWaveService::Device> PulseWaveService::find(MciDeviceId id) const
{
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second;
}

MciResult PulseWaveService::open(const QString& path, MciDeviceId& id)
{
    id = 0;
    auto device = std::make_shared<Device>();
    if (const MciResult opened = device->sound.open(path); opened != MciOk)
        return opened;
    // Beyond what a stream of the server can carry.
    if (device->sound.channels() > int{PA_CHANNELS_MAX} ||
        static_cast<std::uint32_t>(device->sound.rate()) > PA_RATE_MAX)
        return MciBadEncoding;
    device->service = this;
    device->frames = device->sound.frames();

    startThread();
    {
        const std::lock_guard lock(m_mutex);
        MciDeviceId next = m_lastId;
        do {
            ++next;
        } while (next == 0 || m_devices.count(next) != 0);
        m_lastId = next;
        device->id = next;
        m_devices.emplace(next, device);
    }
    send({Command::Kind::Add, device});
    id = device->id;
    return MciOk;
}

MciResult PulseWaveService::status(MciDeviceId id, std::int64_t& position, std::int64_t& length)
{
    const std::lock_guard lock(m_mutex);
    const auto device = find(id);
    if (!device)
        return MciInvalidDevice;
    position = device->shared.position;
    length = device->frames;
    return MciOk;
}

MciResult PulseWaveService::seekToStart(MciDeviceId id)
{
    MciPlayEnd stopped;
    std::shared_ptr<Device> device;
    bool rewindOnly = false;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
        Device::Shared& shared = device->shared;
        using Cue = Device::Shared::Cue;
        if (!shared.busy && (shared.cue == Cue::Waiting || shared.cue == Cue::Sent)) {
            // A cued play starts from the start: the rewind before the play that takes it up
            // leaves it as it is, and only tells the sound thread that the last play's end is
            // behind it, for a play that starts anew should the cue be dropped.
            rewindOnly = true;
        } else {
            ++shared.generation;
            shared.cue = Cue::None;
            if (shared.busy) {
                shared.busy = false;
                stopped = std::move(shared.onEnd);
                shared.onEnd = nullptr;
            }
        }
        shared.position = 0;
    }
    send({rewindOnly ? Command::Kind::Rewind : Command::Kind::Seek, device});
    if (stopped)
        postEnd(device, std::move(stopped), MciOk);
    return MciOk;
}

MciResult PulseWaveService::play(MciDeviceId id, MciPlayEnd onEnd)
{
    std::shared_ptr<Device> device;
    std::uint64_t generation = 0;
    MciPlayEnd stopped;
    bool taken = false;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
        Device::Shared& shared = device->shared;
        shared.onEnd = std::move(onEnd);
        if (shared.busy)
            return MciOk;
        using Cue = Device::Shared::Cue;
        const auto now = std::chrono::steady_clock::now();
        if ((shared.cue == Cue::Waiting || shared.cue == Cue::Sent) &&
            (now < shared.cueAt - CueEarly || now > shared.cueAt + CueLate))
            shared.cue = Cue::None; // not the play it was readied for: that one is let go
        if (shared.cue == Cue::Ended) {
            shared.cue = Cue::None;
            if (now <= shared.cueAt + CueLate) {
                // The cued sound has been heard whole already: this play is that one, ended.
                shared.position = device->frames;
                stopped = std::move(shared.onEnd);
                shared.onEnd = nullptr;
            }
        }
        if (!stopped) {
            shared.busy = true;
            shared.playStart = shared.position;
            generation = shared.generation;
            // A cue waiting or sounding is this play: the sound thread plays it as readied.
            taken = shared.cue != Cue::None;
            shared.takenId = taken ? shared.cueId : 0;
            shared.cue = Cue::None;
        }
    }
    if (stopped)
        postEnd(device, std::move(stopped), MciOk);
    else if (!taken)
        send({Command::Kind::Play, device, generation});
    return MciOk;
}

void PulseWaveService::cue(MciDeviceId id, MciHeardAt at)
{
    std::shared_ptr<Device> device;
    std::uint64_t generation = 0;
    std::uint64_t cueId = 0;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        using Cue = Device::Shared::Cue;
        // A cued sound on its way out that no play has taken up plays on. A sound still
        // sounding when the new cue's stream should start lets the cue go, and the play at its
        // moment lets that sound play on.
        if (!device || device->shared.cue == Cue::Sent)
            return;
        device->shared.cue = Cue::Waiting;
        device->shared.cueAt = at;
        cueId = ++device->shared.cueId;
        generation = device->shared.generation;
    }
    send({Command::Kind::Cue, device, generation, {}, at, wallLessSteady(), cueId});
}

bool PulseWaveService::withdrawCue(MciDeviceId id)
{
    const std::lock_guard lock(m_mutex);
    const auto device = find(id);
    if (!device || device->shared.busy)
        return false;
    using Cue = Device::Shared::Cue;
    Device::Shared& shared = device->shared;
    const Cue was = shared.cue;
    if (was == Cue::Sent) {
        // It sounds to its end as the device's play, with nobody to tell.
        shared.busy = true;
        shared.takenId = shared.cueId;
        shared.cue = Cue::None;
        shared.playStart = shared.position;
        return true;
    }
    shared.cue = Cue::None;
    return was == Cue::Ended;
}

void PulseWaveService::tellHeard(MciDeviceId id, MciPlayHeard heard)
{
    const std::lock_guard lock(m_mutex);
    if (const auto device = find(id))
        device->shared.heard = std::move(heard);
}

MciResult PulseWaveService::close(MciDeviceId id)
{
    std::shared_ptr<Device> device;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
        m_devices.erase(id);
        device->shared.onEnd = nullptr;
        device->shared.heard = nullptr;
    }
    send({Command::Kind::Close, device});
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&device] { return device->shared.released; });
    return MciOk;
}

SoundOutput PulseWaveService::output(MciDeviceId id) const
{
    const std::lock_guard lock(m_mutex);
    const auto device = find(id);
    return device ? device->shared.output : SoundOutput{};
}

MciResult PulseWaveService::checkOutput(MciDeviceId id, OutputNotice notice)
{
    std::shared_ptr<Device> device;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
    }
    send({Command::Kind::CheckOutput, device, 0, std::move(notice)});
    return MciOk;
}

void PulseWaveService::postWhileOpen(std::weak_ptr<Device> device, std::function<void()> call)
{
    postToEventLoop(&m_events, [this, device = std::move(device), call = std::move(call)] {
        const auto open = device.lock();
        if (!open)
            return;
        {
            const std::lock_guard lock(m_mutex);
            if (find(open->id) != open)
                return; // closed meanwhile
        }
        call();
    });
}

void PulseWaveService::postOutput(const std::weak_ptr<Device>& device, OutputNotice notice,
                                  const SoundOutput& output)
{
    if (notice)
        postWhileOpen(device, [notice = std::move(notice), output] { notice(output); });
}

void PulseWaveService::postEnd(const std::shared_ptr<Device>& device, MciPlayEnd onEnd,
                               MciResult result)
{
    if (onEnd)
        postWhileOpen(device, [onEnd = std::move(onEnd), result] { onEnd(result); });
}

void PulseWaveService::postHeard(const std::shared_ptr<Device>& device, MciHeardAt at)
{
    postWhileOpen(device, [this, weak = std::weak_ptr<Device>(device), at] {
        MciPlayHeard heard;
        if (const auto open = weak.lock()) {
            const std::lock_guard lock(m_mutex);
            heard = open->shared.heard;
        }
        if (heard)
            heard(at);
    });
}

void PulseWaveService::postLog(bool lost, const std::string& line)
{
    const QString text = QString::fromStdString(line);
    const auto log = [lost, text] {
        if (lost)
            qCWarning(lcSound).noquote() << text;
        else
            qCInfo(lcSound).noquote() << text;
    };
    // Written from the event loop's thread, in order with the program's other lines.
    if (!postToEventLoop(&m_events, log))
        log();
}

IMultimediaService& SystemMultimediaService()
{
    static PulseWaveService service;
    return service;
}
