#include "ServerTimeAverage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// PipeWire's pulse server as measured: a 5.328 ms period, a report every 10 ms. Each report
// lags the level by the time since the period began, so the reports climb by 0.67 ms and fall
// back by a period every eighth report or so; their average is the level less half a period.
constexpr std::int64_t Period = 5328;
constexpr std::int64_t Every = 10000;

std::int64_t Report(std::int64_t level, std::int64_t phase, int index)
{
    return level - (index * Every + phase) % Period;
}

} // namespace

TEST(ServerTimeAverageTest, APeriodsSpreadOfReportsIsNeverTakenForAStep)
{
    for (const std::int64_t phase : {0, 700, 2000, 3300, 4700, 5300}) {
        ServerTimeAverage average;
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(average.take(Report(0, phase, i), Period))
                << "phase " << phase << " #" << i;
        EXPECT_NEAR(average.average(), -Period / 2, 400) << "phase " << phase;
    }
}

TEST(ServerTimeAverageTest, AOnePeriodStepIsToldOnceTheSpreadHasBeenSeen)
{
    // The graph skipped a cycle after 15 reports: from then on the time heard is a period
    // behind. Averaged in with the others, the step would have moved the average by a part of
    // it only, and the bell placed by it would be late by the rest.
    for (const std::int64_t phase : {0, 1500, 2700, 4000}) {
        ServerTimeAverage average;
        for (int i = 0; i < 15; ++i)
            average.take(Report(0, phase, i), Period);
        bool setAside = false;
        for (int i = 15; i < 30; ++i)
            setAside |= !average.take(Report(-Period, phase, i), Period);
        EXPECT_TRUE(setAside) << "phase " << phase;
        EXPECT_NEAR(average.average(), -Period - Period / 2, 700) << "phase " << phase;
    }
}

TEST(ServerTimeAverageTest, ALoneStrayReportIsDroppedAndASettlingStepIsFollowed)
{
    ServerTimeAverage stray;
    for (int i = 0; i < 20; ++i)
        stray.take(Report(0, 0, i), Period);
    const std::int64_t before = stray.average();
    EXPECT_FALSE(stray.take(-15000, Period));
    EXPECT_TRUE(stray.take(Report(0, 0, 21), Period));
    EXPECT_LT(std::abs(stray.average() - before), 300);

    // A server held up 15 ms catches up over its next reports: they stand 17 and then 11 ms
    // behind, further apart than a period's spread, and still a step, counted from the later.
    ServerTimeAverage held;
    for (int i = 0; i < 20; ++i)
        held.take(Report(0, 0, i), Period);
    const std::int64_t level = held.average();
    EXPECT_FALSE(held.take(level - 17000, Period));
    EXPECT_TRUE(held.take(level - 11000, Period));
    EXPECT_EQ(held.average(), level - 11000);
    EXPECT_TRUE(held.take(level - 10000, Period));
    EXPECT_EQ(held.average(), level - 10500);
}

TEST(ServerTimeAverageTest, TheToleranceFollowsHowTheServerReads)
{
    struct Case
    {
        const char* what;
        std::int64_t period;
        std::int64_t jump;
        bool told;
    };
    const Case cases[] = {
        {"continuous, within 3 ms", ServerTimeAverage::Continuous, 2500, false},
        {"continuous, beyond 3 ms", ServerTimeAverage::Continuous, -4000, true},
        {"period not known yet", ServerTimeAverage::PeriodUnknown, 20000, false},
        {"period known, spread not seen yet", Period, -Period, false},
    };
    for (const Case& c : cases) {
        ServerTimeAverage average;
        // Three steady reports: no spread seen.
        for (int i = 0; i < 3; ++i)
            average.take(0, c.period);
        const bool taken = average.take(c.jump, c.period);
        EXPECT_EQ(!taken, c.told) << c.what;
        if (c.told) { // a second report near it confirms the step
            average.take(c.jump, c.period);
            EXPECT_EQ(average.average(), c.jump) << c.what;
        } else {
            EXPECT_EQ(average.average(), c.jump / 4) << c.what;
        }
    }
}
