// The period of a sound server that reads a stream a period at a time.
#pragma once

#include <cstdint>

// The period of a sound server that takes a stream's samples a period at a time, from the steps
// its read position was seen to take between reports. Steps are whole periods, one or more; a
// read cut short (at a start, a move) is smaller than a period and comes alone. So the period is
// the smallest step seen twice; a smaller step that divides the figure taken so far replaces it
// at once, as that figure was then two periods or more (a server reporting about every two
// periods may show no single-period step for a while). Steps within a sixteenth count as one.
class ReadPeriod
{
public:
    void take(std::int64_t step);
    std::int64_t period() const { return m_period; } // 0 while not known
    void forget() { *this = ReadPeriod(); }
    // Another output reads the stream now: the figure so far stands until its steps show
    // another. An output that has just taken a stream over shows its period only after a few of
    // them, and its period is most often the one before (a graph's period is set by its
    // clients, the same ones).
    void restart()
    {
        m_candidate = 0;
        m_seen = 0;
    }

private:
    std::int64_t m_period = 0;
    std::int64_t m_candidate = 0; // the smallest step seen
    int m_seen = 0;               // how often it was seen
};
