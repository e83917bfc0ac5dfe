#pragma once

#include <gtest/gtest.h>

// On a virtual machine the host may take the processors away now and then (their stolen time,
// /proc/stat): the program, its sound server and the test's own clocks all wait meanwhile, and
// a timing check can fail for it. A failed test's output ends with the share of the processors'
// time the host took while it ran, so that such a failure can be told from the program's.
class HostStealListener : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    long long m_stolen = 0; // clock ticks, all processors together
    long long m_all = 0;
};

// Adds the listener to the running tests' listeners (which own it).
void ListenForHostSteal();
