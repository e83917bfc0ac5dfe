#pragma once

#include "MultimediaService.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// WAV files decoded with libsndfile and streamed to a PulseAudio server. The server is reached
// only when a sound is played and is reconnected whenever it was lost. Every public member is
// called from the thread of the Qt event loop; the state they share with the sound thread is
// guarded by the mainloop lock.
class PulseWaveService : public IMultimediaService
{
public:
    // server: a PulseAudio server address; empty for the desktop's default server.
    explicit PulseWaveService(const QString& server = {});
    ~PulseWaveService() override;
    Q_DISABLE_COPY_MOVE(PulseWaveService)

    std::uint32_t open(const QString& path, MciDeviceId& id) override;
    std::uint32_t status(MciDeviceId id, std::int64_t& position, std::int64_t& length) override;
    std::uint32_t seekToStart(MciDeviceId id) override;
    std::uint32_t play(MciDeviceId id, std::function<void()> onComplete) override;
    std::uint32_t close(MciDeviceId id) override;

private:
    struct Device;

    std::uint32_t connectServer();
    void dropContext();
    void stopStream(Device& device);
    void finishPlay(Device& device);
    void postCompletion(Device& device);
    void deliverCompletion(MciDeviceId id, std::uint64_t generation);
    Device* find(MciDeviceId id) const;

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* device);
    static void onStreamWrite(pa_stream* stream, std::size_t bytes, void* device);
    static void onDrained(pa_stream* stream, int success, void* device);

    QByteArray m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    bool m_loopRunning = false;
    pa_context* m_context = nullptr;
    std::map<MciDeviceId, std::unique_ptr<Device>> m_devices;
    MciDeviceId m_lastId = 0;
    // Completions queued for the event loop check it so that none runs after the service is gone.
    std::shared_ptr<PulseWaveService*> m_alive;
};
