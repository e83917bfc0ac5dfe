// Any bytes as a file named x.wav, opened as a WAV file: a file that opens is decoded to its end
// and held in memory, and that sound must be exactly what the file yields when it is read again
// from its start, here in small chunks of its own (up to the length its fact chunk gives, for a
// compressed mono encoding), and it must fit the bound on a bell's length.
#include "WaveFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

QString g_path;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/morvando-fuzz-%1").arg(getpid());
    QDir().mkpath(dir);
    g_path = dir + QStringLiteral("/x.wav");
    std::atexit([] {
        QFile::remove(g_path);
        QDir().rmdir(QFileInfo(g_path).absolutePath());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    WaveFile wave;
    const MciResult opened = wave.open(g_path);
    if (opened != MciOk) {
        Check(!wave.isOpen() && opened <= MciTooLong);
        return 0;
    }
    Check(wave.channels() >= 1 && wave.rate() >= 1 && wave.frames() >= 1);
    Check(wave.frames() <= WaveFile::MaxSamples / wave.channels() &&
          wave.frames() <= WaveFile::MaxSeconds * wave.rate());

    // The file read again, from its start to its end, a chunk at a time, as the held samples are.
    SF_INFO info = {};
    SNDFILE* file = sf_open(QFile::encodeName(g_path).constData(), SFM_READ, &info);
    Check(file != nullptr && info.channels == wave.channels() && info.samplerate == wave.rate());
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    const bool int16 = wave.sampleType() == WaveFile::SampleType::Int16;
    constexpr sf_count_t Chunk = 1024;
    std::vector<char> again;
    std::int64_t frames = 0;
    for (sf_count_t got = Chunk; got == Chunk; frames += got) {
        again.resize(static_cast<std::size_t>(frames + Chunk) * wave.frameBytes());
        char* at = again.data() + static_cast<std::size_t>(frames) * wave.frameBytes();
        got = int16 ? sf_readf_short(file, reinterpret_cast<short*>(at), Chunk)
                    : sf_readf_float(file, reinterpret_cast<float*>(at), Chunk);
        Check(got >= 0 && got <= Chunk);
    }
    sf_close(file);
    // Only a compressed mono encoding may hold fewer frames than libsndfile reads, as its fact
    // chunk says.
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool plain = encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_16 ||
                       encoding == SF_FORMAT_PCM_24 || encoding == SF_FORMAT_PCM_32 ||
                       encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
    Check(frames == wave.frames() || (!plain && info.channels == 1 && frames > wave.frames()));
    frames = wave.frames();
    Check(std::memcmp(again.data(), wave.data(),
                      static_cast<std::size_t>(frames) * wave.frameBytes()) == 0);
    // The last frame as the sound thread reaches it.
    Check(std::memcmp(wave.data(frames - 1),
                      again.data() + static_cast<std::size_t>(frames - 1) * wave.frameBytes(),
                      wave.frameBytes()) == 0);
    wave.close();
    Check(!wave.isOpen());
    return 0;
}
