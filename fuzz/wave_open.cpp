// Any bytes as a file named x.wav, opened as a WAV file: a file that opens is decoded to its end,
// rewound and read again, the way a bell and the next one read it.
#include "WaveFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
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
        Check(!wave.isOpen() && opened <= MciOutOfMemory);
        return 0;
    }
    Check(wave.channels() >= 1 && wave.rate() >= 1 && wave.frames() >= 0);
    constexpr std::int64_t Chunk = 1024;
    std::vector<float> samples(static_cast<std::size_t>(Chunk * wave.channels()));
    std::int64_t total = 0;
    for (std::int64_t got = Chunk; got == Chunk; total += got) {
        got = wave.read(samples.data(), Chunk);
        Check(got >= 0 && got <= Chunk);
    }
    if (total > 0) {
        Check(wave.seek(0));
        Check(wave.read(samples.data(), 1) == 1);
    }
    wave.close();
    Check(!wave.isOpen());
    return 0;
}
