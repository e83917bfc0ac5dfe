#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

// A second player on the same sink, for dating the bells without the recorder's delivery
// delay: one stream that plays from start to stop without a break, silence with a short click
// at about half past every second. When the click whose first sample it wrote at index n was
// heard is read off the server's timing reports of the tenth of a second around it (some
// dozen, at all points of the server's period, averaged), as the program reads its own
// stream's over a quarter second. On the monitor's recording a bell is then dated by its
// distance in samples from a click beside it, with no step of the server's timeline between.
class ReferencePlayer
{
public:
    static constexpr int Rate = 44100;
    static constexpr double ClickSeconds = 0.03;

    // On `sink` of `server` (the client library's default when empty), its clicks `phase` of a
    // second after each second: half past by default, between any two bells.
    explicit ReferencePlayer(std::string sink, std::string server = {}, double phase = 0.5)
        : m_sink(std::move(sink)), m_server(std::move(server)), m_phase(phase)
    {
    }
    ~ReferencePlayer();
    ReferencePlayer(const ReferencePlayer&) = delete;
    ReferencePlayer& operator=(const ReferencePlayer&) = delete;

    // False with a message when the stream cannot be played.
    bool Start(std::string& error);
    // From now on a click at about its phase of each second, until Stop; with `beforeEachSecond`,
    // a second one 150 ms before each second too. PipeWire's timeline can step as a bell's
    // stream starts, a quarter second before its second, and as it ends: the click between the
    // start and the bell dates it when the clicks on both sides of the bell are across a step.
    void StartClicks(bool beforeEachSecond = false);
    // Silence only from the end of the click being played.
    void StopClicks();
    void Stop();

    // When each click's first sample was heard (seconds since the epoch), in the order they
    // were played, from the reports of the tenth of a second around it; NaN with none.
    std::vector<double> ClickTimes() const;
    // When the server's timeline stepped, seconds since the epoch: a sound before such a time
    // cannot be dated from a click after it, nor the other way round.
    std::vector<double> Steps() const;

private:
    struct Report
    {
        double at;     // when it was made, seconds since the epoch
        double offset; // the index heard then, in seconds, less `at`
    };

    // The context's or the stream's state changed: Start waits on it.
    template <typename Source> static void OnState(Source* source, void* self);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void OnTiming(pa_stream* stream, int success, void* self);
    static void OnTimer(pa_mainloop_api* api, pa_time_event* timer, const timeval* at, void* self);
    void Write(std::size_t bytes);
    void TakeReport();
    // The offset of the reports made within `span` seconds of `at`, averaged; NaN with none.
    double OffsetNear(double at, double span) const;
    // The same from the tenth of a second around `at`, on its side of any of the steps.
    double OffsetAround(double at, const std::vector<double>& steps) const;
    // PipeWire's pulse server reports a stream's position a period before it is heard: the
    // smallest step of the read position, there; nothing on PulseAudio.
    double LateBy() const;

    std::string m_sink;
    std::string m_server;
    double m_phase;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_timer = nullptr;
    static constexpr std::uint64_t ReportEvery = 7000; // us, prime to the server's periods
    bool m_pipeWire = false;
    bool m_timingAsked = false;
    bool m_clicks = false;
    std::int64_t m_written = 0;      // samples written so far
    std::int64_t m_clickAt = -1;     // index of the click being written, or -1
    double m_nextClick = 0;          // when the next click is due to be heard
    bool m_beforeEachSecond = false; // clicks at .85 too, not only at the phase
    // The click after the one due at m_nextClick.
    void NextClick();
    std::int64_t m_lastRead = -1;   // the read position of the last report, in bytes
    std::int64_t m_periodBytes = 0; // its smallest step seen
    mutable std::mutex m_mutex;     // guards the two below, read after Stop
    std::vector<Report> m_reports;
    std::vector<std::int64_t> m_clickIndex;
};
