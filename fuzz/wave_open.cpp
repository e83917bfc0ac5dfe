// Any bytes as a file named x.wav, opened through the multimedia service: its length and
// position read, a rewind, and a close. No sound server is needed as nothing is played.
#include "PulseWaveService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

QString g_path;
std::unique_ptr<PulseWaveService> g_service;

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
    g_service = std::make_unique<PulseWaveService>(QStringLiteral("unix:/nonexistent"));
    std::atexit([] {
        g_service.reset();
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
    MciDeviceId id = 0;
    const MciResult opened = g_service->open(g_path, id);
    if (opened != MciOk) {
        Check(id == 0 && opened <= MciOutOfMemory);
        return 0;
    }
    Check(id != 0);
    std::int64_t position = -1;
    std::int64_t length = -1;
    Check(g_service->status(id, position, length) == MciOk);
    Check(position == 0 && length >= 0);
    Check(g_service->seekToStart(id) == MciOk);
    Check(g_service->status(id, position, length) == MciOk && position == 0);
    Check(g_service->close(id) == MciOk);
    Check(g_service->status(id, position, length) == MciInvalidDevice);
    return 0;
}
