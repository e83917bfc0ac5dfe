// The server's period, from the steps of its read position.
#include "ReadPeriod.h"

#include <cstdlib>

namespace {

bool Near(std::int64_t step, std::int64_t other)
{
    return std::abs(step - other) <= other / 16;
}

} // namespace

void ReadPeriod::take(std::int64_t step)
{
    if (step <= 0)
        return;
    if (m_candidate > 0 && Near(step, m_candidate)) {
        if (++m_seen >= 2)
            m_period = m_candidate;
        return;
    }
    // A larger step may span several periods, so it leaves the candidate and its count alone.
    if (m_candidate != 0 && step > m_candidate)
        return;
    m_candidate = step;
    m_seen = 1;
    // Rounds to the nearest count: period 2048 and step 1020 give 2558 / 1020 = 2, and 2 * 1020 is
    // near 2048, so 1020 replaces it.
    const std::int64_t times = (m_period + step / 2) / step;
    if (m_period > 0 && times >= 2 && Near(m_period, times * step))
        m_period = step;
}
