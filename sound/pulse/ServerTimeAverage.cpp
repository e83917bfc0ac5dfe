// The sound server's timing reports of one stream, averaged, and the steps in them.
#include "ServerTimeAverage.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How far a report may stand from the average, beyond the spread of the server's period,
// before the server's time is taken to have stepped; usecs.
constexpr std::int64_t StepBeyond = 3000;
// Once the reports have spread over a whole period (less SpreadShort), their average is the
// period's middle and single reports stay within half a period of it: one that stands more
// than SpreadBeyond outside that, with a second near it, is a step of a period or more.
constexpr std::int64_t SpreadBeyond = 1000;
constexpr std::int64_t SpreadShort = 1000;

} // namespace

bool ServerTimeAverage::take(std::int64_t offset, std::int64_t period)
{
    if (m_reports > 0 && period != PeriodUnknown) {
        // Beyond `step` the step is plain; within it, beyond `near`, only once the period's
        // whole spread has been seen.
        const std::int64_t step = period + StepBeyond;
        const std::int64_t near = period > 0 && m_highest - m_lowest >= period - SpreadShort
                                      ? period / 2 + SpreadBeyond
                                      : step;
        const std::int64_t off = offset - average();
        const std::int64_t pendingOff = m_pendingOffset - average();
        if (std::abs(off) <= near) {
            m_pending = false;
        } else if (m_pending && std::abs(offset - m_pendingOffset) <= near) {
            m_pending = false; // the step confirmed: counted from the two
            m_reports = 0;
            add(m_pendingOffset);
        } else if (m_pending && std::abs(off) > step && std::abs(pendingOff) > step &&
                   (off > 0) == (pendingOff > 0)) {
            // A large step still settling, as when a server held up catches up over its next
            // few reports: the later report is the nearer, and counted from alone.
            m_pending = false;
            m_reports = 0;
        } else {
            m_pending = true;
            m_pendingOffset = offset;
            return false;
        }
    }
    add(offset);
    return true;
}

void ServerTimeAverage::add(std::int64_t offset)
{
    if (m_reports == 0) {
        m_first = offset;
        m_sum = 0;
        m_lowest = offset;
        m_highest = offset;
    }
    m_sum += offset - m_first;
    m_lowest = std::min(m_lowest, offset);
    m_highest = std::max(m_highest, offset);
    ++m_reports;
}
