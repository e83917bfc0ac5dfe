#include "ReferencePlayer.h"

#include "RealNow.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sys/time.h>
#include <utility>
#include <vector>

namespace {

double Seconds(const timeval& at)
{
    return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_usec) / 1e6;
}

// Waits, with the loop locked, until `ready` holds or `failed` does.
template <typename Ready, typename Failed>
bool WaitFor(pa_threaded_mainloop* loop, Ready ready, Failed failed)
{
    while (!ready()) {
        if (failed())
            return false;
        pa_threaded_mainloop_wait(loop);
    }
    return true;
}

// The mean of `values` less the `trim` highest and the `trim` lowest.
double TrimmedMean(std::vector<double> values, std::size_t trim)
{
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (std::size_t i = trim; i < values.size() - trim; ++i)
        sum += values[i];
    return sum / static_cast<double>(values.size() - 2 * trim);
}

} // namespace

ReferencePlayer::~ReferencePlayer()
{
    Stop();
}

template <typename Source> void ReferencePlayer::OnState(Source*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<ReferencePlayer*>(self)->m_loop, 0);
}

void ReferencePlayer::OnWrite(pa_stream*, std::size_t bytes, void* self)
{
    static_cast<ReferencePlayer*>(self)->Write(bytes);
}

void ReferencePlayer::OnTiming(pa_stream*, int success, void* self)
{
    auto* player = static_cast<ReferencePlayer*>(self);
    player->m_timingAsked = false;
    if (success)
        player->TakeReport();
}

bool ReferencePlayer::Start(std::string& error)
{
    m_loop = pa_threaded_mainloop_new();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "morvando-bench-reference");
    pa_context_set_state_callback(m_context, OnState<pa_context>, this);
    pa_threaded_mainloop_lock(m_loop);
    bool good = pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(),
                                   PA_CONTEXT_NOFLAGS, nullptr) >= 0 &&
                pa_threaded_mainloop_start(m_loop) >= 0 &&
                WaitFor(
                    m_loop, [this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; },
                    [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); });
    if (good) {
        pa_operation* info = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* i, void* self) {
                auto* player = static_cast<ReferencePlayer*>(self);
                player->m_pipeWire = i && std::strstr(i->server_name, "PipeWire");
                pa_threaded_mainloop_signal(player->m_loop, 0);
            },
            this);
        while (info && pa_operation_get_state(info) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        if (info)
            pa_operation_unref(info);

        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
        m_stream = pa_stream_new(m_context, "reference", &spec, nullptr);
        pa_stream_set_state_callback(m_stream, OnState<pa_stream>, this);
        pa_stream_set_write_callback(m_stream, OnWrite, this);
        // A buffer longer than the bells' own: the sink's latency stays theirs, and a busy
        // moment does not leave the server without samples. Requests of 25 ms: on PipeWire a
        // stream's request sizes the graph's period, as the recorder's fragment does.
        const auto frames = [](double seconds) {
            return static_cast<std::uint32_t>(seconds * Rate) * 2;
        };
        const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), frames(0.2),
                                  static_cast<std::uint32_t>(-1), frames(0.025),
                                  static_cast<std::uint32_t>(-1)};
        good = pa_stream_connect_playback(m_stream, m_sink.c_str(), &attr, PA_STREAM_NOFLAGS,
                                          nullptr, nullptr) >= 0 &&
               WaitFor(
                   m_loop, [this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                   [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); });
        if (good)
            m_timer =
                pa_context_rttime_new(m_context, pa_rtclock_now() + ReportEvery, OnTimer, this);
    }
    if (!good)
        error = pa_strerror(pa_context_errno(m_context));
    pa_threaded_mainloop_unlock(m_loop);
    if (!good)
        Stop();
    return good;
}

void ReferencePlayer::StartClicks(bool beforeEachSecond)
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    m_clicks = true;
    m_beforeEachSecond = beforeEachSecond;
    m_nextClick = std::floor(RealNow()) + 1 + m_phase;
    pa_threaded_mainloop_unlock(m_loop);
}

void ReferencePlayer::NextClick()
{
    // From its phase of a second to 150 ms before the next, when asked for; else to its phase
    // of the next.
    const double second = std::floor(m_nextClick);
    m_nextClick =
        m_beforeEachSecond && m_nextClick - second < 0.7 ? second + 0.85 : second + 1 + m_phase;
}

void ReferencePlayer::StopClicks()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    m_clicks = false;
    pa_threaded_mainloop_unlock(m_loop);
}

void ReferencePlayer::Stop()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_stop(m_loop);
    if (m_timer)
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
    m_timer = nullptr;
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_loop);
    m_stream = nullptr;
    m_context = nullptr;
    m_loop = nullptr;
}

void ReferencePlayer::TakeReport()
{
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (!timing || !timing->playing || timing->read_index_corrupt || timing->read_index < 0)
        return;
    if (m_lastRead >= 0 && timing->read_index > m_lastRead &&
        (m_periodBytes == 0 || timing->read_index - m_lastRead < m_periodBytes))
        m_periodBytes = timing->read_index - m_lastRead;
    m_lastRead = timing->read_index;
    const double at = Seconds(timing->timestamp);
    const double heard = static_cast<double>(timing->read_index) / 2 / Rate -
                         static_cast<double>(timing->sink_usec) / 1e6;
    const std::lock_guard lock(m_mutex);
    if (m_reports.empty() || m_reports.back().at != at)
        m_reports.push_back({at, heard - at});
}

double ReferencePlayer::LateBy() const
{
    return m_pipeWire ? static_cast<double>(m_periodBytes) / 2 / Rate : 0;
}

double ReferencePlayer::OffsetNear(double at, double span) const
{
    std::vector<double> offsets;
    {
        const std::lock_guard lock(m_mutex);
        // The first second's reports are left out: the stream is still settling then.
        for (const Report& report : m_reports)
            if (std::fabs(report.at - at) <= span && report.at >= m_reports.front().at + 1)
                offsets.push_back(report.offset);
    }
    if (offsets.empty())
        return NAN;
    // A report held up on its way drags its offset, always the same way: the quarter at either
    // end is left out (on a machine whose host takes its processors away, one report in
    // twenty or more came late by up to 20 ms).
    const std::size_t trim = offsets.size() / 4;
    return TrimmedMean(std::move(offsets), trim);
}

void ReferencePlayer::OnTimer(pa_mainloop_api*, pa_time_event* timer, const timeval*, void* self)
{
    // Asked for on a clock of its own, not at the server's requests for samples, which come at
    // one point of its period: the reports fall all over the period, and their mean is its
    // middle.
    auto* player = static_cast<ReferencePlayer*>(self);
    if (!player->m_timingAsked)
        if (pa_operation* asked =
                pa_stream_update_timing_info(player->m_stream, OnTiming, player)) {
            player->m_timingAsked = true;
            pa_operation_unref(asked);
        }
    pa_context_rttime_restart(player->m_context, timer, pa_rtclock_now() + ReportEvery);
}

void ReferencePlayer::Write(std::size_t bytes)
{
    const std::size_t count = bytes / 2;
    const auto clickLength = static_cast<std::int64_t>(ClickSeconds * Rate);
    if (m_clicks && m_clickAt < 0) {
        const double offset = OffsetNear(RealNow(), 2);
        // The index heard at the next click's time, by what the reports say now; a time
        // already written past is skipped.
        while (!std::isnan(offset)) {
            const auto index =
                static_cast<std::int64_t>(std::llround((m_nextClick + offset - LateBy()) * Rate));
            if (index >= m_written) {
                if (index < m_written + static_cast<std::int64_t>(count)) {
                    m_clickAt = index;
                    const std::lock_guard lock(m_mutex);
                    m_clickIndex.push_back(index);
                }
                break;
            }
            NextClick();
        }
    }
    std::vector<std::int16_t> samples(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t into = m_written + static_cast<std::int64_t>(i) - m_clickAt;
        if (m_clickAt >= 0 && into >= 0 && into < clickLength)
            samples[i] = static_cast<std::int16_t>(
                16384 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(into) / Rate));
    }
    m_written += static_cast<std::int64_t>(count);
    if (m_clickAt >= 0 && m_written >= m_clickAt + clickLength) {
        m_clickAt = -1;
        NextClick();
    }
    pa_stream_write(m_stream, samples.data(), count * 2, nullptr, 0, PA_SEEK_RELATIVE);
}

std::vector<double> ReferencePlayer::Steps() const
{
    std::vector<Report> reports;
    {
        const std::lock_guard lock(m_mutex);
        reports = m_reports;
    }
    // Where the middle of the reports after a point differs from the middle of those before it
    // by more than the scatter of a period can explain, at the largest such difference nearby.
    // The middle is the mean of each ten less the two highest and the two lowest: a report or
    // two held up on its way, as on a machine whose host takes its processors away now and
    // then, drags no mean across the bound, where a step moves all that follow it.
    // A cycle the server skipped moves the timeline by a whole period; less than half of one
    // is the scatter of the reports over the period.
    constexpr std::size_t Each = 10, Trim = 2;
    const double least = std::max(0.0025, LateBy() / 2);
    std::vector<double> steps;
    if (reports.size() < 2 * Each + 1)
        return steps;
    const auto middle = [&reports](std::size_t from) {
        std::vector<double> offsets(Each);
        for (std::size_t k = 0; k < Each; ++k)
            offsets[k] = reports[from + k].offset;
        return TrimmedMean(std::move(offsets), Trim);
    };
    std::vector<double> jump(reports.size(), 0);
    for (std::size_t i = Each; i + Each <= reports.size(); ++i)
        jump[i] = std::fabs(middle(i) - middle(i - Each));
    for (std::size_t i = Each; i + Each <= reports.size(); ++i) {
        if (jump[i] <= least)
            continue;
        // The steps nearby, on both sides; the last report's has no step after it.
        const auto from = jump.begin() + static_cast<std::ptrdiff_t>(i - Each);
        const auto to =
            jump.begin() + static_cast<std::ptrdiff_t>(std::min(i + Each + 1, jump.size()));
        if (jump[i] < *std::max_element(from, to))
            continue;
        steps.push_back((reports[i - 1].at + reports[i].at) / 2);
        i += Each;
    }
    return steps;
}

double ReferencePlayer::OffsetAround(double at, const std::vector<double>& steps) const
{
    // The reports of the tenth of a second around `at` on its side of any step; none when a
    // step is too near to tell which side it is on.
    constexpr double Span = 0.1, Near = 0.01;
    const auto next = std::upper_bound(steps.begin(), steps.end(), at);
    const double after = next == steps.end() ? at + Span : std::min(*next, at + Span);
    const double before = next == steps.begin() ? at - Span : std::max(*std::prev(next), at - Span);
    if (after - at < Near || at - before < Near)
        return NAN;
    return OffsetNear((before + after) / 2, (after - before) / 2);
}

std::vector<double> ReferencePlayer::ClickTimes() const
{
    std::vector<std::int64_t> clicks;
    {
        const std::lock_guard lock(m_mutex);
        clicks = m_clickIndex;
    }
    const double late = LateBy();
    const std::vector<double> steps = Steps();
    const double overall = OffsetNear(RealNow(), 1e9);
    std::vector<double> times;
    for (const std::int64_t index : clicks) {
        const double position = static_cast<double>(index) / Rate;
        // The server's timeline may step by a period or more now and then (PipeWire's does,
        // when its graph skips a cycle): the click's time comes from the reports near it on
        // its side of any step, found through those of the seconds around it.
        double at = position - OffsetNear(position - overall + late, 2.5) + late;
        for (int round = 0; round < 2 && !std::isnan(at); ++round)
            at = position - OffsetAround(at, steps) + late;
        times.push_back(at);
    }
    return times;
}
