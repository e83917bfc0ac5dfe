// The period of a server that reads in periods, from the steps of its read position: the cases
// PipeWire's pulse server showed (a 5.3 ms period, reports about every 10 ms) and short reads.
#include "ReadPeriod.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct StepCase
{
    const char* name;
    std::vector<std::int64_t> steps;
    std::int64_t period;
};

TEST(ReadPeriodTest, TheSmallestStepSeenTwiceOrDividingTheFigureSoFar)
{
    const StepCase cases[] = {
        {"nothing yet", {}, 0},
        {"one step alone is not taken", {470}, 0},
        {"a period seen twice", {940, 470, 940, 470}, 470},
        {"the same period give or take a frame", {470, 472}, 470},
        {"a short read once does not shrink it", {470, 470, 200, 470, 940}, 470},
        {"a short read seen once more is still one", {470, 470, 200, 470, 300}, 470},
        {"only double periods so far", {940, 940, 940}, 940},
        {"a step that divides it is taken at once", {940, 940, 470}, 470},
        {"a smaller step that does not divide it waits", {940, 940, 700}, 940},
        {"that one seen twice is the period", {940, 940, 700, 700}, 700},
        {"no step", {0, -470, 470}, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadPeriod period;
        for (const std::int64_t step : c.steps)
            period.take(step);
        EXPECT_EQ(period.period(), c.period);
        period.forget();
        EXPECT_EQ(period.period(), 0);
    }
}

} // namespace
