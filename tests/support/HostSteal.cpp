/*
 * Samples the counters of /proc/stat when a test starts and, if that test failed, again when it
 * ends, then prints the difference. The counters run from the machine's start, so the listener
 * keeps the first sample to subtract. Without two valid samples nothing is printed.
 */
#include "HostSteal.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

ProcessorTimes ReadProcessorTimes()
{
    ProcessorTimes times;
    std::ifstream stat("/proc/stat");
    std::string line;
    // "cpu" (all together) or "cpuN", then user nice system idle iowait irq softirq steal; the
    // guest times after them are counted in user's.
    while (std::getline(stat, line) && line.rfind("cpu", 0) == 0) {
        std::istringstream fields(line.substr(3));
        int processor = -1;
        // The summary line has a space after "cpu", so processor stays -1 for it; "cpu3" gives 3.
        if (line.size() > 3 && line[3] != ' ' && !(fields >> processor))
            continue;
        long long value = 0, all = 0, stolen = 0;
        int count = 0;
        for (; count < 8 && fields >> value; ++count) {
            all += value;
            if (count == 7)
                stolen = value;
        }
        if (count < 8)
            continue;
        if (processor < 0) {
            times.valid = true;
            times.stolen = stolen;
            times.all = all;
        } else if (processor <= 4096) {
            // Numbers may have gaps: with only 0 and 2 listed, entry 1 stays 0.
            if (times.stolenBy.size() <= std::size_t(processor))
                times.stolenBy.resize(std::size_t(processor) + 1, 0);
            times.stolenBy[std::size_t(processor)] = stolen;
        }
    }
    return times;
}

double MsPerClockTick()
{
    return 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

void HostStealListener::OnTestStart(const ::testing::TestInfo&)
{
    m_atStart = ReadProcessorTimes();
}

void HostStealListener::OnTestEnd(const ::testing::TestInfo& test)
{
    if (!test.result()->Failed() || !m_atStart.valid)
        return;
    const ProcessorTimes now = ReadProcessorTimes();
    // Without elapsed ticks the percentage below would divide by zero.
    if (!now.valid || now.all <= m_atStart.all)
        return;
    // Summed over all processors, so the milliseconds can exceed the test's duration: 100 ms taken
    // from each of 4 gives 400.
    const long long stolen = now.stolen - m_atStart.stolen;
    std::printf("while it ran, the host took %.0f ms of the processors' time (%.1f %%)\n",
                double(stolen) * MsPerClockTick(),
                100.0 * double(stolen) / double(now.all - m_atStart.all));
    std::fflush(stdout);
}

void ListenForHostSteal()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new HostStealListener);
}
