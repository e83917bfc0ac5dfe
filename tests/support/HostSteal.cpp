#include "HostSteal.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The stolen and the whole time of all processors since the machine started, in clock ticks.
bool ProcessorTimes(long long& stolen, long long& all)
{
    std::ifstream stat("/proc/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind("cpu ", 0) != 0)
        return false;
    std::istringstream fields(line.substr(4));
    long long value = 0;
    stolen = all = 0;
    // user nice system idle iowait irq softirq steal: the guest times after them are in user's.
    for (int i = 0; i < 8 && fields >> value; ++i) {
        all += value;
        if (i == 7)
            stolen = value;
    }
    return true;
}

} // namespace

void HostStealListener::OnTestStart(const ::testing::TestInfo&)
{
    if (!ProcessorTimes(m_stolen, m_all))
        m_all = -1;
}

void HostStealListener::OnTestEnd(const ::testing::TestInfo& test)
{
    long long stolen = 0, all = 0;
    if (!test.result()->Failed() || m_all < 0 || !ProcessorTimes(stolen, all) || all <= m_all)
        return;
    const double msPerTick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    std::printf("while it ran, the host took %.0f ms of the processors' time (%.1f %%)\n",
                double(stolen - m_stolen) * msPerTick,
                100.0 * double(stolen - m_stolen) / double(all - m_all));
    std::fflush(stdout);
}

void ListenForHostSteal()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new HostStealListener);
}
