/*
 * Captures audio on a worker thread that appends fixed-size blocks and their read times under a
 * mutex. Onsets and LongestHole scan those samples under the same mutex, so they can run during
 * recording and see what has arrived so far. The stream is opened before the thread starts and
 * freed only after it has ended.
 */
#include "MonitorRecorder.h"

#include "RealNow.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>

MonitorRecorder::~MonitorRecorder()
{
    Stop();
}

bool MonitorRecorder::Start(std::string& error)
{
    // The fragment size below is in bytes: 220 frames of two bytes make 440. The fields set to -1
    // leave the choice to the server.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
    // Small fragments: each read returns soon after its samples were captured.
    const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                              static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                              static_cast<std::uint32_t>(FragmentFrames * 2)};
    int code = 0;
    m_stream = pa_simple_new(nullptr, "morvando-bench", PA_STREAM_RECORD, m_source.c_str(),
                             "monitor", &spec, nullptr, &attr, &code);
    if (!m_stream) {
        error = pa_strerror(code);
        return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void MonitorRecorder::Stop()
{
    // The flag is seen only once the current read returns. The join must precede the free because
    // Run reads from the stream until then.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_stream)
        pa_simple_free(m_stream);
    m_stream = nullptr;
}

void MonitorRecorder::Run()
{
    std::vector<std::int16_t> block(BlockFrames);
    while (!m_stop) {
        int code = 0;
        if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(std::int16_t), &code) < 0)
            return;
        // Taken before the lock, so that waiting for a long scan does not make the block look
        // later than it was.
        const double read = RealNow();
        const std::lock_guard lock(m_mutex);
        // Samples and read time grow under one lock, so every stored sample has an entry at its
        // index divided by BlockFrames.
        m_samples.insert(m_samples.end(), block.begin(), block.end());
        m_blockRead.push_back(read);
    }
}

std::size_t MonitorRecorder::LongestHole(const Onset& onset, int nearZero) const
{
    const std::lock_guard lock(m_mutex);
    std::size_t longest = 0;
    std::size_t run = 0;
    const std::size_t end = std::min(m_samples.size(), onset.sample + onset.frames);
    for (std::size_t i = onset.sample; i < end; ++i) {
        run = std::abs(static_cast<int>(m_samples[i])) <= nearZero ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<MonitorRecorder::Onset> MonitorRecorder::Onsets(int threshold, double gap) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Onset> onsets;
    const auto Gap = static_cast<std::size_t>(gap * Rate);
    bool sounding = false;
    std::size_t last = 0;
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        if (std::abs(static_cast<int>(m_samples[i])) > threshold) {
            // Sample 100 lies in block 2 (44 frames each) and takes that block's read time.
            if (!sounding)
                onsets.push_back({m_blockRead[i / BlockFrames], i, 1});
            sounding = true;
            last = i;
            // Extended only at loud samples, so the quiet tail is not counted: loud samples at
            // 1000 and 1200 give 201 frames.
            onsets.back().frames = i - onsets.back().sample + 1;
        } else if (sounding && i - last > Gap) {
            sounding = false;
        }
    }
    return onsets;
}
