// The multimedia service that plays WAV files through the desktop's sound server.
#pragma once

#include "MultimediaService.h"
#include "PulseOutputs.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_context;
struct pa_server_info;
struct pa_mainloop;
struct pa_stream;

// The multimedia service the program uses: WAV files decoded into memory at the open (WaveFile)
// and streamed to a PulseAudio server from a sound thread of its own. The public members are
// called from the thread of the Qt event loop and never wait for the server: open decodes the
// file and close waits for the sound thread to let go of the sound, but a play only queues the
// work and returns. The sound thread connects, creates the stream and writes the sound; it keeps
// one connection, made again whenever it was lost, and gives up on a server that stops answering
// after a bounded time. The two threads share only the command queue and each device's
// window-side state, under a mutex that neither holds while it waits.
//
// One class, in four sources by job: PulseWaveService.cpp the window's side (the calls above,
// the posts back to the event loop); PulseWaveConnection.cpp the sound thread's loop, its
// commands, the connection and the bounds on waiting for the server; PulseWaveStreams.cpp the
// streams; PulseWaveCue.cpp the plays readied for a moment and the heard reports. They stay one
// class because every job acts on the same thing, a device's stream in one phase: a lost
// connection ends or drops every stream, a stream's state decides when the connection counts as
// hung, a cue is a stream started early. Split into classes, each would need the others' hold on
// the device and the loop, and the one thread that owns both would be hidden behind them.
class PulseWaveService : public IMultimediaService
{
public:
    // server: a PulseAudio server address; empty for the desktop's default server.
    explicit PulseWaveService(const QString& server = {});
    ~PulseWaveService() override;
    Q_DISABLE_COPY_MOVE(PulseWaveService)

    MciResult open(const QString& path, MciDeviceId& id) override;
    MciResult status(MciDeviceId id, std::int64_t& position, std::int64_t& length) override;
    MciResult seekToStart(MciDeviceId id) override;
    MciResult play(MciDeviceId id, MciPlayEnd onEnd) override;
    MciResult close(MciDeviceId id) override;
    SoundOutput output(MciDeviceId id) const override;
    MciResult checkOutput(MciDeviceId id, OutputNotice notice) override;
    void cue(MciDeviceId id, MciHeardAt at) override;
    bool withdrawCue(MciDeviceId id) override;
    void tellHeard(MciDeviceId id, MciPlayHeard heard) override;

    // Bounds on waiting for the server; a server past them counts as lost.
    static constexpr std::chrono::milliseconds ConnectTimeout{1500};
    static constexpr std::chrono::milliseconds StreamTimeout{1500};
    static constexpr std::chrono::milliseconds StallTimeout{2000};  // a sounding stream's silence
    static constexpr std::chrono::milliseconds RetryInterval{2000}; // while the server is lost
    // A cued play whose sound could not be placed this long after its moment (no timing report,
    // or an output that takes no samples) is let go rather than heard late.
    static constexpr std::chrono::milliseconds CueGiveUp{500};
    // A server that answered a request about a stream within this long is up, even when the
    // stream's output does not play.
    static constexpr std::chrono::milliseconds ServerAnswers{500};
    // How long before its moment a cued play's stream starts, playing silence. A server suspends
    // an output that has been idle for a few seconds, and a corked stream does not keep it awake:
    // the silence wakes it, and a Bluetooth speaker, a USB card, an HDMI receiver or an amplifier
    // on standby that takes seconds to play what it is given plays the bell from its first
    // sample. It is also time for the server to start the stream and report where it stands on a
    // busy machine, and for the sound to pass an output that holds a quarter second or more (a
    // network tunnel's, a Bluetooth speaker's) on top of the stream's own target.
    static constexpr std::chrono::milliseconds CueLead{5000};
    // The span before its moment whose timing reports place a cued play's sound: over the whole
    // lead an output's clock may drift from the machine's by a fraction of a millisecond.
    static constexpr std::chrono::milliseconds PlaceLead{500};
    // The least lead a cued play's stream starts with. A cue readied while another play sounds
    // on the device (the preview of a sound chosen again) waits for that play's end, and is let
    // go only if the play still sounds this long before its moment: time for the server to make
    // and start the stream and for its reports to place the sound, on a busy machine and on
    // PipeWire too. The output needs no waking then, the play before kept it awake.
    static constexpr std::chrono::milliseconds CueLeastLead{250};
    // A play whose output has not started it this long after its uncork, while the server
    // answers, does not play: time for an output the server suspended to wake. A cued play's
    // output has until CueGiveUp after its moment.
    static constexpr std::chrono::milliseconds WakeTimeout{6000};
    // How long after a stream made for an output check is ready its state is read: a desktop's
    // session manager gives a new stream of the program what was set for its streams (muted, a
    // volume) only once it has been made.
    static constexpr std::chrono::milliseconds ProbeSettle{250};
    // A play called this long before a cue's moment is not the one it was readied for.
    static constexpr std::chrono::milliseconds CueEarly{500};
    // A cued sound that played out is taken up by a play called up to this long after its
    // moment (the window's tick was late) and not played again.
    static constexpr std::chrono::milliseconds CueLate{5000};
    // A cue whose sound is about to go out is let go when the wall clock has been set by more
    // than this since it was readied: its moment no longer stands for its second.
    static constexpr std::chrono::milliseconds CueClockStep{100};

    struct Device; // one open sound; known only to the service's own sources

private:
    using Clock = std::chrono::steady_clock;
    enum class Server
    {
        Unknown,
        Up,
        Down
    };
    struct Command
    {
        enum class Kind
        {
            Add,
            Play,
            Seek,
            Close,
            Quit,
            CheckOutput,
            Cue,
            Rewind // the last play's end is behind the device, its streams left as they are
        } kind;
        std::shared_ptr<Device> device;
        std::uint64_t generation = 0;
        OutputNotice notice = {};    // CheckOutput
        MciHeardAt at = {};          // Cue
        std::int64_t wallOffset = 0; // Cue: wallLessSteady() when it was readied
        std::uint64_t cueId = 0;     // Cue
    };
    // A check of the output waiting for the server's answer.
    struct OutputCheck
    {
        std::weak_ptr<Device> device;
        OutputNotice notice;
        std::uint64_t reading = 0; // the reading of the outputs (PulseOutputs) that answers it
        // Waits for a stream made for it, whose state on the server (muted in the desktop's
        // volume settings, say) the reading must include.
        bool probing = false;
    };

    // Window side.
    void send(Command command);
    void startThread();
    std::shared_ptr<Device> find(MciDeviceId id) const; // m_mutex held
    // Runs call on the event loop's thread unless the device has been closed by then.
    void postWhileOpen(std::weak_ptr<Device> device, std::function<void()> call);
    void postEnd(const std::shared_ptr<Device>& device, MciPlayEnd onEnd, MciResult result);
    void postLog(bool lost, const std::string& line);
    void postOutput(const std::weak_ptr<Device>& device, OutputNotice notice,
                    const SoundOutput& output);
    void postHeard(const std::shared_ptr<Device>& device, MciHeardAt at);

    // Sound thread (PulseWaveConnection.cpp, PulseWaveStreams.cpp, PulseWaveCue.cpp).
    void run();
    bool runCommands();
    void addDevice(const std::shared_ptr<Device>& device);
    void startPlay(Device& device, std::uint64_t generation);
    void takeCue(Device& device, const Command& command);
    void startCue(Device& device);
    Clock::time_point cueStartsAt(const Device& device) const; // a cue pending on the device
    void placeSound(Device& device); // a cued play's sound, from the server's timing
    std::int64_t lateBy(const Device& device) const; // usecs the server's report is early
    // How the server reads the stream, for its reports' average (ServerTimeAverage).
    std::int64_t readingPeriod(const Device& device) const;
    // The stream's time heard now, in usecs, from the server's reports since the stream
    // started, since it last ran dry, or since its time stepped; false without one.
    // takeTimingReport takes in the latest report; restartTiming forgets those taken so far.
    bool takeTimingReport(Device& device);
    void restartTiming(Device& device);
    bool heardUsecNow(Device& device, std::int64_t& usec);
    bool mayPlaceSound(Device& device); // false when the cue was withdrawn meanwhile
    // The wall clock less the steady clock, in usecs: it changes when the wall clock is set.
    static std::int64_t wallLessSteady();
    void writeSilence(Device& device, std::int64_t frames);
    void writeSound(Device& device, std::int64_t frames);
    // Hands bytes to the stream; false, and counted, when the stream refuses them.
    static bool writeBytes(Device& device, const void* data, std::size_t bytes);
    void tellHeardOnce(Device& device);
    void seekDevice(Device& device);
    void releaseDevice(const std::shared_ptr<Device>& device);
    void shutdown();
    void connectServer();
    void contextReady();
    // The server has said what it is: the streams, sized by it, may be made.
    void serverNamed(const pa_server_info* info);
    bool serverReady() const;
    void serverLost(const std::string& reason, bool hung = false);
    void dropContext();
    void prepare(Device& device);
    // A stream made only for an output check, when the device has none; false when none can be.
    bool probeStream(Device& device);
    void probeReady(Device& device);
    void endProbe(Device& device); // once no check waits for it
    void startStream(Device& device);
    void streamReady(Device& device);
    void uncork(Device& device, bool cued = false);
    void fill(Device& device, std::size_t requested);
    void topUp(Device& device);
    // Asks the server where the device's stream stands (answered in onTimingInfo).
    static void askTiming(Device& device);
    void endPlay(Device& device, MciResult result);
    void letGoUnplaced(Device& device); // a cued play not placed by its moment
    bool serverAnswers(const Device& device) const;
    void discardStream(Device& device);
    void stopStream(Device& device);
    void rewind(Device& device, std::int64_t frame);
    void publishPosition(Device& device);
    void checkDeadlines();
    int usecsToNextDeadline() const;
    bool anyDevice() const;
    void takeOutputCheck(Command& command);
    void outputsRead();
    void publishOutputs();
    void answerChecks(bool lost = false); // lost: Unknown to every check

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* device);
    static void onStreamStarted(pa_stream* stream, void* device);
    static void onStreamUnderflow(pa_stream* stream, void* device);
    static void onStreamWrite(pa_stream* stream, std::size_t bytes, void* device);
    static void onStreamTiming(pa_stream* stream, void* device);
    static void onStreamMoved(pa_stream* stream, void* device);
    static void onDrained(pa_stream* stream, int success, void* device);
    static void onTimingInfo(pa_stream* stream, int success, void* device);

    // Shared between the threads, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::deque<Command> m_commands;
    std::map<MciDeviceId, std::shared_ptr<Device>> m_devices;
    MciDeviceId m_lastId = 0;

    // Set before the thread starts, then read-only.
    QByteArray m_server;
    pa_mainloop* m_loop = nullptr;
    int m_wakeFd = -1;
    std::thread m_thread;
    // The context of what the sound thread queues for the event loop (ends of plays, log
    // lines): it lives on the thread that made the service, and whatever is still queued when
    // the service goes is dropped with it.
    QObject m_events;

    // The sound thread's own.
    std::vector<std::shared_ptr<Device>> m_open; // open devices, as the sound thread knows them
    pa_context* m_context = nullptr;
    Clock::time_point m_connectDeadline{};
    Clock::time_point m_retryAt{};
    Server m_serverState = Server::Unknown;
    bool m_serverNamed = false; // its name known, on this connection
    PulseOutputs m_outputs;
    std::vector<OutputCheck> m_checks;
};
