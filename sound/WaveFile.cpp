#include "WaveFile.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool isWaveContainer(int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// Whether the file starts as a WAV file with a complete format chunk. libsndfile cannot tell
// the two refusals apart itself: for a well-formed format chunk naming an encoding it does not
// decode (AC-3, MPEG, any unknown tag) it answers "Malformed 'fmt ' chunk", the same private
// code it gives a chunk that really is damaged, and SF_ERR_UNSUPPORTED_ENCODING only for a few
// encodings. So once it refuses a file, the chunk itself is looked at: a complete one means it
// is the encoding that cannot be played, none means the file is not a WAV file or is cut short.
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

WaveFile::~WaveFile()
{
    close();
}

void WaveFile::close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_channels = 0;
    m_rate = 0;
    m_frames = 0;
    m_name.clear();
}

MciResult WaveFile::open(const QString& path)
{
    close();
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
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    const int sndfileFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sndfileFd < 0)
        return fail(errno == EMFILE || errno == ENFILE ? MciOutOfMemory : MciCannotRead);
    // libsndfile closes the descriptor it was given whenever the open fails.
    SF_INFO info = {};
    SNDFILE* file = sf_open_fd(sndfileFd, SFM_READ, &info, SF_TRUE);
    if (!file) {
        if (sf_error(nullptr) == SF_ERR_UNSUPPORTED_ENCODING || hasWaveFormatChunk(fd))
            return fail(MciBadEncoding);
        return fail(MciNotWave);
    }
    ::close(fd);
    const auto refuse = [file](MciResult code) {
        sf_close(file);
        return code;
    };
    if (!isWaveContainer(info.format))
        return refuse(MciNotWave);
    if (info.channels < 1 || info.samplerate < 1)
        return refuse(MciBadEncoding);
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    m_file = file;
    m_channels = info.channels;
    m_rate = info.samplerate;
    m_frames = std::max<sf_count_t>(info.frames, 0);
    m_name = name;
    return MciOk;
}

bool WaveFile::seek(std::int64_t frame)
{
    return m_file && sf_seek(m_file, frame, SEEK_SET) >= 0;
}

std::int64_t WaveFile::read(float* samples, std::int64_t count)
{
    if (!m_file || count <= 0)
        return 0;
    return std::max<sf_count_t>(sf_readf_float(m_file, samples, count), 0);
}
