#pragma once

#include <gtest/gtest.h>

#include <vector>

// On a virtual machine the host may take the processors away now and then (their stolen time,
// /proc/stat): the program, its sound server and the test's own clocks all wait meanwhile, and
// a timing check can fail for it. A failed test's output ends with the share of the processors'
// time the host took while it ran, so that such a failure can be told from the program's.
// The processors' times since the machine started, in clock ticks, from /proc/stat: the time
// the host took (stolen) and the whole time, of all processors together, and the stolen time
// of each processor by its number. Empty (valid false) where it cannot be read.
struct ProcessorTimes
{
    bool valid = false;
    long long stolen = 0;
    long long all = 0;
    std::vector<long long> stolenBy;
};
ProcessorTimes ReadProcessorTimes();
double MsPerClockTick();

class HostStealListener : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    ProcessorTimes m_atStart;
};

// Adds the listener to the running tests' listeners (which own it).
void ListenForHostSteal();
