// A WAV file decoded into memory with libsndfile, every encoding it reads.
#include "WaveFile.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Whether the file starts as a WAV file whose first 4 kB hold the chunk `id` with at least
// `bytes` bytes of its own; `first` then gets its first four bytes as a number.
bool findChunk(int fd, const char* id, std::size_t bytes, std::uint32_t* first = nullptr)
{
    unsigned char header[4096];
    const ssize_t size = pread(fd, header, sizeof header, 0);
    if (size < 12 || (std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0) ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    const auto word = [&header](std::size_t at) {
        return header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
               static_cast<std::uint32_t>(header[at + 3]) << 24;
    };
    std::size_t offset = 12;
    while (offset + 8 <= static_cast<std::size_t>(size)) {
        const std::uint32_t chunkSize = word(offset + 4);
        if (std::memcmp(header + offset, id, 4) == 0) {
            if (chunkSize < bytes || offset + 8 + bytes > static_cast<std::size_t>(size))
                return false;
            if (first)
                *first = word(offset + 8);
            return true;
        }
        offset += 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1);
    }
    return false;
}

// Whether the file starts as a WAV file with a complete format chunk. libsndfile cannot tell
// the two refusals apart itself: for a well-formed format chunk naming an encoding it does not
// decode (AC-3, MPEG, any unknown tag) it answers "Malformed 'fmt ' chunk", the same private
// code it gives a chunk that really is damaged, and SF_ERR_UNSUPPORTED_ENCODING only for a few
// encodings. So once it refuses a file, the chunk itself is looked at: a complete one means it
// is the encoding that cannot be played, none means the file is not a WAV file or is cut short.
bool hasWaveFormatChunk(int fd)
{
    return findChunk(fd, "fmt ", 16);
}

// How many frames a compressed mono file really holds, where its fact chunk says fewer than
// libsndfile counts: libsndfile counts whole blocks, the pad byte of an odd-sized data chunk
// included, and GSM 6.10 decodes that phantom last block as 40 ms of noise at full scale. Plain
// PCM and float files need no fact chunk and their count is exact. Writers disagree on what the
// fact chunk counts in a file of more channels (libsndfile itself writes frames / channels), so
// there libsndfile's count stands.
sf_count_t framesHeld(int fd, const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return info.frames;
    default:
        if (info.channels != 1)
            return info.frames;
        break;
    }
    std::uint32_t samples = 0;
    if (findChunk(fd, "fact", 4, &samples) && samples > 0 && samples < info.frames)
        return samples;
    return info.frames;
}

// Whether libsndfile decodes the encoding exactly to 16-bit integers: those of 16 bits or fewer.
bool holdsAsInt16(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
        return true;
    default:
        return false;
    }
}

// Reads info.frames frames into samples, front to back, never seeking. libsndfile reads no
// further than the length it gives (which it keeps within the file's size), so that length is
// reserved once; data that ends sooner leaves the sound that was read, and only then is the rest
// given back.
template <typename Sample>
MciResult decodeAll(SNDFILE* file, const SF_INFO& info, std::vector<Sample>& samples,
                    sf_count_t (*read)(SNDFILE*, Sample*, sf_count_t))
{
    constexpr sf_count_t ChunkFrames = 65536;
    const auto channels = static_cast<std::size_t>(info.channels);
    if (info.frames <= 0)
        return MciNotWave;
    try {
        samples.reserve(static_cast<std::size_t>(info.frames) * channels);
        sf_count_t frames = 0;
        while (frames < info.frames) {
            const sf_count_t chunk = std::min(ChunkFrames, info.frames - frames);
            samples.resize(static_cast<std::size_t>(frames + chunk) * channels);
            const sf_count_t got = std::clamp<sf_count_t>(
                read(file, samples.data() + static_cast<std::size_t>(frames) * channels, chunk), 0,
                chunk);
            frames += got;
            if (got < chunk) {
                samples.resize(static_cast<std::size_t>(frames) * channels);
                samples.shrink_to_fit();
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return MciOutOfMemory;
    }
    return samples.empty() ? MciNotWave : MciOk;
}

} // namespace

void WaveFile::close()
{
    m_channels = 0;
    m_rate = 0;
    m_frames = 0;
    m_type = SampleType::Int16;
    std::vector<std::int16_t>().swap(m_int16);
    std::vector<float>().swap(m_float);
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
    info.frames = framesHeld(fd, info);
    ::close(fd);
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    MciResult result = MciOk;
    if (!isWaveContainer(info.format))
        result = MciNotWave;
    else if (info.channels < 1 || info.samplerate < 1)
        result = MciBadEncoding;
    else if (info.frames > MaxSamples / info.channels || info.frames > MaxSeconds * info.samplerate)
        result = MciTooLong;
    else if (holdsAsInt16(info.format))
        result = decodeAll(file, info, m_int16, sf_readf_short);
    else
        result = decodeAll(file, info, m_float, sf_readf_float);
    sf_close(file);
    if (result != MciOk) {
        close();
        return result;
    }
    m_channels = info.channels;
    m_rate = info.samplerate;
    m_type = holdsAsInt16(info.format) ? SampleType::Int16 : SampleType::Float32;
    m_frames =
        static_cast<std::int64_t>(m_type == SampleType::Int16 ? m_int16.size() : m_float.size()) /
        m_channels;
    m_name = name;
    return MciOk;
}

std::size_t WaveFile::frameBytes() const
{
    const std::size_t sample = m_type == SampleType::Int16 ? sizeof(std::int16_t) : sizeof(float);
    return sample * static_cast<std::size_t>(m_channels);
}

const void* WaveFile::data(std::int64_t frame) const
{
    const auto offset = static_cast<std::size_t>(frame * m_channels);
    if (m_type == SampleType::Int16)
        return m_int16.data() + offset;
    return m_float.data() + offset;
}
