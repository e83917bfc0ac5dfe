// The sound server's timing reports of one stream, averaged.
#pragma once

#include <cstdint>

// The sound server's reports of how much of a stream has been heard, each as an offset from the
// steady clock in usecs, averaged into one. A server that takes a stream's samples a period at a
// time reports a position that lags more the later in its period the report is made, so the
// single reports spread over a period and only their average is steady. The server's time can
// also step (its graph skipped cycles, or it was held up and the stream ran dry unreported):
// a report far from the average is set aside, and a second one near it confirms the step and
// starts the average again from those two; a second one far on the same side but not near it
// (a large step still settling) starts it from the second alone. A lone one is dropped.
class ServerTimeAverage
{
public:
    // What the server's reading of a stream is like: continuous, or in periods of a known
    // length (usecs), or in periods of a length not known yet.
    static constexpr std::int64_t Continuous = 0;
    static constexpr std::int64_t PeriodUnknown = -1;

    void clear()
    {
        m_reports = 0;
        m_pending = false;
    }
    // Takes in one report; false when it was set aside as a possible step.
    bool take(std::int64_t offset, std::int64_t period);
    bool empty() const { return m_reports == 0; }
    // Only when not empty.
    std::int64_t average() const { return m_first + m_sum / m_reports; }

private:
    void add(std::int64_t offset);

    std::int64_t m_reports = 0;
    std::int64_t m_first = 0;  // the first report taken in
    std::int64_t m_sum = 0;    // the others' distances from it, summed
    std::int64_t m_lowest = 0; // how far they spread
    std::int64_t m_highest = 0;
    bool m_pending = false; // a report far from the average, set aside
    std::int64_t m_pendingOffset = 0;
};
