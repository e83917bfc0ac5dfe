#include "PulseWaveService.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a play may hold the caller while the server answers.
constexpr pa_usec_t ConnectTimeout = 1500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t StreamTimeout = 1000 * PA_USEC_PER_MSEC;
// Small buffers so that a bell starts within tens of milliseconds of the play.
constexpr pa_usec_t TargetLatency = 50 * PA_USEC_PER_MSEC;
constexpr pa_usec_t StartThreshold = 10 * PA_USEC_PER_MSEC;
constexpr sf_count_t ChunkFrames = 4096;

class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

struct Timeout
{
    pa_threaded_mainloop* loop = nullptr;
    bool expired = false;
};

void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* timeout = static_cast<Timeout*>(userdata);
    timeout->expired = true;
    pa_threaded_mainloop_signal(timeout->loop, 0);
}

// Waits (lock held, not on the sound thread) until done() holds or the time is up.
template <typename Done>
bool waitFor(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t span, Done done)
{
    Timeout timeout{loop};
    pa_time_event* timer =
        pa_context_rttime_new(context, pa_rtclock_now() + span, onTimeout, &timeout);
    if (!timer)
        return done();
    while (!done() && !timeout.expired)
        pa_threaded_mainloop_wait(loop);
    pa_threaded_mainloop_get_api(loop)->time_free(timer);
    return done();
}

std::uint32_t codeForOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return MciFileNotFound;
    case ENOMEM:
        return MciOutOfMemory;
    default:
        return MciCannotRead;
    }
}

bool isWaveContainer(int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// Whether the file starts as a WAV file with a complete format chunk: when libsndfile refuses
// such a file, it is the encoding named in that chunk that cannot be decoded.
bool hasWaveFormatChunk(int fd)
{
    unsigned char header[4096];
    const ssize_t size = pread(fd, header, sizeof header, 0);
    if (size < 12 || (std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0) ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    std::size_t offset = 12;
    while (offset + 8 <= static_cast<std::size_t>(size)) {
        const std::uint32_t chunkSize = header[offset + 4] | header[offset + 5] << 8 |
                                        header[offset + 6] << 16 |
                                        static_cast<std::uint32_t>(header[offset + 7]) << 24;
        if (std::memcmp(header + offset, "fmt ", 4) == 0)
            return chunkSize >= 16 && offset + 8 + 16 <= static_cast<std::size_t>(size);
        offset += 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1);
    }
    return false;
}

} // namespace

struct PulseWaveService::Device
{
    PulseWaveService* service = nullptr;
    MciDeviceId id = 0;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    QByteArray name;
    std::int64_t length = 0;    // frames; cut down when the data ends before its header said
    std::int64_t decoded = 0;   // frames read from the file so far
    std::int64_t playStart = 0; // where the current play began
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    bool sounding = false;
    bool starting = false; // the play is still waiting for the server to accept the stream
    std::uint64_t generation = 0;
    std::function<void()> onComplete;
    std::vector<float> buffer;
};

PulseWaveService::PulseWaveService(const QString& server)
    : m_server(server.toUtf8()), m_loop(pa_threaded_mainloop_new()),
      m_alive(std::make_shared<PulseWaveService*>(this))
{
    Q_CHECK_PTR(m_loop);
}

PulseWaveService::~PulseWaveService()
{
    m_alive.reset();
    {
        LoopLock lock(m_loop);
        for (auto& [id, device] : m_devices) {
            stopStream(*device);
            sf_close(device->file);
        }
        m_devices.clear();
        dropContext();
    }
    if (m_loopRunning)
        pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

std::uint32_t PulseWaveService::open(const QString& path, MciDeviceId& id)
{
    id = 0;
    if (path.isEmpty())
        return MciFileNotFound;
    if (!path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        return MciUnsupportedType;

    // Non-blocking so that a pipe named *.wav cannot hold the caller.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return codeForOpenError(errno);
    // This descriptor only serves the checks; libsndfile owns a duplicate of its own.
    const auto fail = [fd](std::uint32_t code) {
        ::close(fd);
        return code;
    };
    struct stat st = {};
    if (fstat(fd, &st) != 0)
        return fail(MciCannotRead);
    if (S_ISDIR(st.st_mode))
        return fail(MciFileNotFound);
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return fail(MciNotWave);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    auto device = std::make_unique<Device>();
    const int sndfileFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sndfileFd < 0)
        return fail(errno == EMFILE || errno == ENFILE ? MciOutOfMemory : MciCannotRead);
    // libsndfile closes the descriptor it was given whenever the open fails.
    device->file = sf_open_fd(sndfileFd, SFM_READ, &device->info, SF_TRUE);
    if (!device->file) {
        const int error = sf_error(nullptr);
        if (error == SF_ERR_UNSUPPORTED_ENCODING || hasWaveFormatChunk(fd))
            return fail(MciBadEncoding);
        return fail(MciNotWave);
    }
    const SF_INFO& info = device->info;
    ::close(fd);
    if (!isWaveContainer(info.format)) {
        sf_close(device->file);
        return MciNotWave;
    }
    if (info.channels < 1 || info.channels > int{PA_CHANNELS_MAX} || info.samplerate < 1 ||
        static_cast<std::uint32_t>(info.samplerate) > PA_RATE_MAX) {
        sf_close(device->file);
        return MciBadEncoding;
    }
    // Integer encodings are scaled to -1..1; float files keep their own values.
    sf_command(device->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    device->service = this;
    device->name = name;
    device->length = std::max<sf_count_t>(info.frames, 0);

    LoopLock lock(m_loop);
    MciDeviceId next = m_lastId;
    do {
        ++next;
    } while (next == 0 || m_devices.count(next) != 0);
    m_lastId = next;
    device->id = next;
    m_devices.emplace(next, std::move(device));
    id = next;
    return MciOk;
}

std::uint32_t PulseWaveService::status(MciDeviceId id, std::int64_t& position, std::int64_t& length)
{
    LoopLock lock(m_loop);
    Device* device = find(id);
    if (!device)
        return MciInvalidDevice;
    length = device->length;
    position = device->decoded;
    if (device->sounding) {
        // What has been heard, never the end until the last sample has been played.
        std::int64_t played = device->playStart;
        pa_usec_t time = 0;
        if (device->stream && pa_stream_get_time(device->stream, &time) == 0)
            played += static_cast<std::int64_t>(time * device->info.samplerate / PA_USEC_PER_SEC);
        position =
            std::max(device->playStart, std::min({played, device->decoded, device->length - 1}));
    }
    return MciOk;
}

std::uint32_t PulseWaveService::seekToStart(MciDeviceId id)
{
    LoopLock lock(m_loop);
    Device* device = find(id);
    if (!device)
        return MciInvalidDevice;
    if (device->sounding) {
        stopStream(*device);
        device->sounding = false;
        postCompletion(*device);
    }
    if (sf_seek(device->file, 0, SEEK_SET) < 0)
        return MciCannotRead;
    device->decoded = 0;
    device->length = std::max<sf_count_t>(device->info.frames, 0); // the file may have grown back
    return MciOk;
}

std::uint32_t PulseWaveService::play(MciDeviceId id, std::function<void()> onComplete)
{
    if (!m_loopRunning) {
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return MciOutOfMemory;
        m_loopRunning = true;
    }
    LoopLock lock(m_loop);
    Device* device = find(id);
    if (!device)
        return MciInvalidDevice;
    if (device->sounding) {
        device->onComplete = std::move(onComplete);
        return MciOk;
    }
    // A file emptied or cut down to its header since it was chosen has nothing left to play:
    // say so rather than ring in silence.
    if (device->decoded == 0 && device->length > 0) {
        std::vector<float> probe(static_cast<std::size_t>(std::max(device->info.channels, 1)));
        const sf_count_t got = sf_readf_float(device->file, probe.data(), 1);
        if (sf_seek(device->file, 0, SEEK_SET) < 0 || got < 1)
            return MciNotWave;
    }
    ++device->generation;
    device->onComplete = std::move(onComplete);
    if (device->decoded >= device->length) {
        postCompletion(*device);
        return MciOk;
    }
    if (const std::uint32_t code = connectServer())
        return code;

    const pa_sample_spec sampleFormat = {PA_SAMPLE_FLOAT32LE,
                                         static_cast<std::uint32_t>(device->info.samplerate),
                                         static_cast<std::uint8_t>(device->info.channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Bell");
    pa_proplist_sets(props, PA_PROP_MEDIA_FILENAME, device->name.constData());
    device->stream = pa_stream_new_with_proplist(m_context, "Bell", &sampleFormat, &map, props);
    pa_proplist_free(props);
    if (!device->stream)
        return MciPlaybackFailed;
    pa_stream_set_state_callback(device->stream, onStreamState, device);
    pa_stream_set_write_callback(device->stream, onStreamWrite, device);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetLatency, &sampleFormat));
    attr.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(StartThreshold, &sampleFormat));
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);

    device->playStart = device->decoded;
    device->sounding = true;
    device->starting = true;
    if (pa_stream_connect_playback(device->stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        stopStream(*device);
        device->sounding = device->starting = false;
        return MciPlaybackFailed;
    }
    pa_stream* stream = device->stream;
    const bool ready = waitFor(m_loop, m_context, StreamTimeout, [stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    device->starting = false;
    if (ready && pa_stream_get_state(stream) == PA_STREAM_READY)
        return MciOk;
    const bool serverLost = !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
    stopStream(*device);
    device->sounding = false;
    return serverLost ? MciNoSoundServer : MciPlaybackFailed;
}

std::uint32_t PulseWaveService::close(MciDeviceId id)
{
    LoopLock lock(m_loop);
    Device* device = find(id);
    if (!device)
        return MciInvalidDevice;
    stopStream(*device);
    sf_close(device->file);
    m_devices.erase(id);
    return MciOk;
}

std::uint32_t PulseWaveService::connectServer()
{
    if (m_context) {
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
            return MciOk;
        // Lost, refused or never answered: a new connection tells whether the server is back.
        dropContext();
    }
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Morvando");
    m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Morvando", props);
    pa_proplist_free(props);
    if (!m_context)
        return MciOutOfMemory;
    pa_context_set_state_callback(m_context, onContextState, this);
    const char* server = m_server.isEmpty() ? nullptr : m_server.constData();
    if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return MciNoSoundServer;
    }
    pa_context* context = m_context;
    waitFor(m_loop, m_context, ConnectTimeout, [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return MciOk;
    dropContext();
    return MciNoSoundServer;
}

void PulseWaveService::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseWaveService::stopStream(Device& device)
{
    if (device.drain) {
        pa_operation_cancel(device.drain);
        pa_operation_unref(device.drain);
        device.drain = nullptr;
    }
    if (device.stream) {
        pa_stream_set_state_callback(device.stream, nullptr, nullptr);
        pa_stream_set_write_callback(device.stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(device.stream)))
            pa_stream_disconnect(device.stream);
        pa_stream_unref(device.stream);
        device.stream = nullptr;
    }
}

void PulseWaveService::finishPlay(Device& device)
{
    stopStream(device);
    device.sounding = false;
    // A sound cut off by the server counts as ended, so that the next bell starts it afresh.
    device.decoded = device.length;
    postCompletion(device);
}

void PulseWaveService::postCompletion(Device& device)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const std::weak_ptr<PulseWaveService*> alive = m_alive;
    const MciDeviceId id = device.id;
    const std::uint64_t generation = device.generation;
    QMetaObject::invokeMethod(
        app,
        [alive, id, generation] {
            if (const auto self = alive.lock())
                (*self)->deliverCompletion(id, generation);
        },
        Qt::QueuedConnection);
}

void PulseWaveService::deliverCompletion(MciDeviceId id, std::uint64_t generation)
{
    std::function<void()> onComplete;
    {
        LoopLock lock(m_loop);
        Device* device = find(id);
        if (!device || device->generation != generation || device->sounding)
            return;
        onComplete = std::move(device->onComplete);
        device->onComplete = nullptr;
    }
    if (onComplete)
        onComplete();
}

PulseWaveService::Device* PulseWaveService::find(MciDeviceId id) const
{
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second.get();
}

void PulseWaveService::onContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseWaveService*>(self)->m_loop, 0);
}

void PulseWaveService::onStreamState(pa_stream* stream, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    pa_threaded_mainloop_signal(device.service->m_loop, 0);
    if (device.starting)
        return;
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        device.service->finishPlay(device);
}

void PulseWaveService::onStreamWrite(pa_stream* stream, std::size_t bytes, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    if (device.drain)
        return;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(device.info.channels);
    auto wanted = static_cast<sf_count_t>(bytes / frameBytes);
    while (wanted > 0) {
        const sf_count_t chunk = std::min(wanted, ChunkFrames);
        device.buffer.resize(static_cast<std::size_t>(chunk * device.info.channels));
        const sf_count_t got = sf_readf_float(device.file, device.buffer.data(), chunk);
        if (got > 0) {
            pa_stream_write(stream, device.buffer.data(),
                            static_cast<std::size_t>(got) * frameBytes, nullptr, 0,
                            PA_SEEK_RELATIVE);
            device.decoded += got;
            wanted -= got;
        }
        if (got < chunk || device.decoded >= device.length) {
            // The data may end before its header says: what is there is the whole sound.
            device.length = device.decoded;
            device.drain = pa_stream_drain(stream, onDrained, &device);
            return;
        }
    }
}

void PulseWaveService::onDrained(pa_stream*, int, void* userdata)
{
    Device& device = *static_cast<Device*>(userdata);
    pa_operation_unref(device.drain);
    device.drain = nullptr;
    device.service->finishPlay(device);
}
