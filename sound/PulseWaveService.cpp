/*
 * Opens WAV files with libsndfile and has them played by one sound thread, which is steered
 * through a queue of commands. Each public call checks the device id and updates the device's
 * shared state under m_mutex, then releases the mutex and sends a command, because send() locks it
 * again. The thread starts with the first file that passes the checks and is woken through an
 * event counter. Ends of plays and log lines travel the other way, as calls queued on the Qt event
 * loop, and an end is dropped if its device was closed or the service destroyed before its turn.
 */
#include "PulseWaveService.h"

#include "PulseWaveDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>

#include <pulse/mainloop.h>
#include <pulse/sample.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

// The QtInfoMsg threshold keeps debug lines off by default while information and warnings are
// written.
Q_LOGGING_CATEGORY(lcSound, "morvando.sound", QtInfoMsg)

namespace {

// ELOOP and ENAMETOOLONG count as "not found" since such a path leads to no file; a refusal such
// as EACCES falls to default.
MciResult codeForOpenError(int error)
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

// The mask strips the sample encoding and byte order from the format, leaving just the container
// to compare.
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
    // pread takes its own offset: the descriptor shares its file position with the duplicate given
    // to libsndfile, which may have moved it. Only the first 4096 bytes are searched, so a format
    // chunk further on counts as absent.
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
        // Chunks are padded to an even length: from offset 12, a chunk of 27 bytes leads to 12 + 8
        // + 27 + 1 = 48.
        offset += 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1);
    }
    return false;
}

// Empties the sound thread's wake-up counter; the commands themselves run at the top of its loop.
void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*)
{
    // One read returns the whole count and resets it to zero, so several sends may cost a single
    // wake-up. Left unread, the descriptor would stay readable and the loop would never sleep.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

// What the sound thread hands to the event loop goes through here: nothing is posted to an
// application object that is being destroyed.
std::mutex g_postMutex;
// Guarded by g_postMutex; null while there is no application to post to.
QCoreApplication* g_postTarget = nullptr;

// Runs as a Qt post routine during the application's destruction. It waits for the mutex, so a
// post already under way finishes first and later ones are turned away.
void forgetPostTarget()
{
    const std::lock_guard lock(g_postMutex);
    g_postTarget = nullptr;
}

void watchApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    const std::lock_guard lock(g_postMutex);
    // A further service under the same application returns here, so the post routine is registered
    // once for it.
    if (!app || g_postTarget == app)
        return;
    g_postTarget = app;
    qAddPostRoutine(forgetPostTarget);
}

template <typename Function> bool postToEventLoop(Function function)
{
    // Held across invokeMethod, so that the target cannot be forgotten between the check and the
    // post.
    const std::lock_guard lock(g_postMutex);
    if (!g_postTarget || g_postTarget != QCoreApplication::instance())
        return false;
    QMetaObject::invokeMethod(g_postTarget, std::move(function), Qt::QueuedConnection);
    return true;
}

} // namespace

PulseWaveService::PulseWaveService(const QString& server)
    : m_server(server.toUtf8()), m_alive(std::make_shared<PulseWaveService*>(this))
{
    watchApplication();
}

PulseWaveService::~PulseWaveService()
{
    // Comes first, so that ends still queued on the event loop find their weak pointer expired and
    // do not touch the service.
    m_alive.reset();
    if (m_thread.joinable()) {
        send({Command::Kind::Quit, nullptr});
        m_thread.join();
    } else {
        for (auto& [id, device] : m_devices)
            sf_close(device->file);
    }
    // Freed only after the join, since the sound thread runs this loop until then; the descriptor
    // it watches is closed after it.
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
    // The thread starts last, when the loop, the descriptor and its watch are ready; from then on
    // the loop is the thread's.
    m_thread = std::thread([this] { run(); });
}

void PulseWaveService::send(Command command)
{
    {
        const std::lock_guard lock(m_mutex);
        // Queued before the counter is written, so that the woken thread finds the command there.
        m_commands.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

// The caller must hold m_mutex. The returned pointer keeps the device alive even when close()
// takes it out of the map.
std::shared_ptr<PulseWaveService::Device> PulseWaveService::find(MciDeviceId id) const
{
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second;
}

MciResult PulseWaveService::open(const QString& path, MciDeviceId& id)
{
    // 0 is never given to a device, so after a failure id names none.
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
    const auto fail = [fd](MciResult code) {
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
    // The flag belongs to the open file, not the descriptor, so the duplicate made next reads in
    // blocking mode too.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    auto device = std::make_shared<Device>();
    const int sndfileFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // errno is evaluated before fail() closes fd, which could overwrite it.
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
    // libsndfile goes by content, so another format renamed to .wav can open; it is refused here.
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
    device->fileFrames = std::max<sf_count_t>(info.frames, 0);
    device->length = device->fileFrames;
    device->shared.length = device->fileFrames;

    // Must precede send(), which writes to the descriptor made here.
    startThread();
    {
        const std::lock_guard lock(m_mutex);
        // Ids continue from the last one given, so a closed id is not reused at once; after 65535
        // the counter wraps to 0, which is skipped, and 1 is tried.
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
    length = device->shared.length;
    return MciOk;
}

MciResult PulseWaveService::seekToStart(MciDeviceId id)
{
    MciPlayEnd stopped;
    std::shared_ptr<Device> device;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
        Device::Shared& shared = device->shared;
        // A play sent as generation 1 is outdated once this makes it 2; a play called after the
        // seek carries 2.
        ++shared.generation;
        if (shared.busy) {
            shared.busy = false;
            // Taken out under the lock but posted after it, so the stopped play ends with MciOk,
            // through the event loop and not inside this call.
            stopped = std::move(shared.onEnd);
            shared.onEnd = nullptr;
        }
        shared.position = 0;
        shared.length = device->fileFrames; // the file may have grown back
    }
    send({Command::Kind::Seek, device});
    if (stopped)
        postEnd(device, std::move(stopped), MciOk);
    return MciOk;
}

MciResult PulseWaveService::play(MciDeviceId id, MciPlayEnd onEnd)
{
    std::shared_ptr<Device> device;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
        Device::Shared& shared = device->shared;
        // While the device is busy this replaces the earlier callback, which then never runs;
        // position and generation stay as they are and no command is sent.
        shared.onEnd = std::move(onEnd);
        if (shared.busy)
            return MciOk;
        shared.busy = true;
        shared.playStart = shared.position;
        generation = shared.generation;
    }
    send({Command::Kind::Play, device, generation});
    return MciOk;
}

MciResult PulseWaveService::close(MciDeviceId id)
{
    std::shared_ptr<Device> device;
    {
        const std::lock_guard lock(m_mutex);
        device = find(id);
        if (!device)
            return MciInvalidDevice;
        // Erased before the sound thread is told, so that the id is refused from now on and ends
        // already queued are dropped.
        m_devices.erase(id);
        device->shared.onEnd = nullptr;
    }
    send({Command::Kind::Close, device});
    std::unique_lock lock(m_mutex);
    // Waits until the sound thread has let go of the file; the predicate also covers a release
    // that came before the wait began.
    m_released.wait(lock, [&device] { return device->shared.released; });
    return MciOk;
}

void PulseWaveService::postEnd(const std::shared_ptr<Device>& device, MciPlayEnd onEnd,
                               MciResult result)
{
    if (!onEnd)
        return;
    const std::weak_ptr<PulseWaveService*> alive = m_alive;
    const std::weak_ptr<Device> weak = device;
    postToEventLoop([alive, weak, onEnd = std::move(onEnd), result] {
        const auto self = alive.lock();
        const auto device = weak.lock();
        if (!self || !device)
            return;
        {
            const std::lock_guard lock((*self)->m_mutex);
            // Compares the device and not just the id, as the id may have been given to another
            // file since.
            if ((*self)->find(device->id) != device)
                return; // closed meanwhile
        }
        // Runs with the mutex released, since the callback may call play() or close(), which lock
        // it.
        onEnd(result);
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
    if (!postToEventLoop(log))
        log();
}
