#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

// Records a PulseAudio source (a sink's monitor) as mono 16-bit samples on its own thread, in
// 1 ms blocks, and dates each sample by the real time its block was read: the moment a listener
// of the sink has it. (A sink's own sample clock cannot date them: a sink renders ahead.)
class MonitorRecorder
{
public:
    static constexpr int Rate = 44100;
    // Read a millisecond at a time: a sample is dated by the read that returns it, so a longer
    // block would make it wait for the samples after it. The server sends 25 ms fragments: on
    // PipeWire a recorder's fragment sizes the period of the whole graph, and a period of a few
    // milliseconds loses cycles, and with them the sink's time, on a machine that is busy.
    static constexpr std::size_t BlockFrames = Rate / 1000;
    static constexpr std::size_t FragmentFrames = Rate / 40;

    explicit MonitorRecorder(std::string source) : m_source(std::move(source)) {}
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // False with a message when the source cannot be recorded.
    bool Start(std::string& error);
    void Stop();

    struct Onset
    {
        double at;          // real time (seconds since the epoch) it had reached the recorder
        std::size_t sample; // its first loud sample's index in the recording
        std::size_t frames; // from it to its last loud sample, inclusive
    };
    // The sounds louder than threshold, each after at least `gap` seconds below it.
    std::vector<Onset> Onsets(int threshold, double gap = 0.05) const;

    // The longest run of samples of the sound at `onset` no louder than `nearZero`, in frames: a
    // sine's zero crossing lasts a sample or two; a dropped stretch a millisecond or more.
    std::size_t LongestHole(const Onset& onset, int nearZero) const;

private:
    void Run();

    std::string m_source;
    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<double> m_blockRead; // real time each block was read
};
