#include "BellScheduler.h"
#include "TimeParse.h"
#include "Timetable.h"

#include <gtest/gtest.h>

namespace {

using Rang = std::vector<int>;
using Errors = std::vector<QString>;

TEST(TimetableTest, EntriesFollowShiftsAndLessons)
{
    struct Expected
    {
        // Numbers run through the day with twelve entries to a shift and two to a lesson, odd for
        // a start and even for an end. Entry 20 has 19 before it: 19 / 12 gives shift 2, and the
        // remainder 7 / 2 gives lesson 4.
        int number, shift, lesson;
        EntryKind kind;
        const char* text;
    };
    const Expected cases[] = {
        {1, 1, 1, EntryKind::Start, "08:00:00"},  {2, 1, 1, EntryKind::End, "08:45:00"},
        {3, 1, 2, EntryKind::Start, "08:50:00"},  {12, 1, 6, EntryKind::End, "12:55:00"},
        {13, 2, 1, EntryKind::Start, "13:00:00"}, {20, 2, 4, EntryKind::End, "16:15:00"},
        {24, 2, 6, EntryKind::End, "17:55:00"}};
    for (const Expected& e : cases) {
        const ScheduleEntry& entry = Timetable()[e.number - 1];
        EXPECT_EQ(entry.number, e.number);
        EXPECT_EQ(entry.shift, e.shift) << e.number;
        EXPECT_EQ(entry.lesson, e.lesson) << e.number;
        EXPECT_EQ(entry.kind, e.kind) << e.number;
        EXPECT_STREQ(entry.builtInText, e.text);
    }
}

TEST(TimetableTest, BuiltInTimesParseAndRiseThroughTheDay)
{
    // Still invalid for the first entry, which therefore has nothing to be compared with. The rise
    // must be strict, so two built-in entries on the same second would fail.
    QTime previous;
    for (const ScheduleEntry& entry : Timetable()) {
        const QTime time = StrToTime(QString::fromUtf8(entry.builtInText), TFormatSettings{});
        EXPECT_TRUE(!previous.isValid() || previous < time) << entry.number;
        previous = time;
    }
}

TEST(TimetableTest, CheckOrderVisitsStartsBeforeEnds)
{
    // This order decides which bell comes first when two share a second. It does not override time
    // order between different seconds.
    const std::array<int, EntryCount> expected = {1, 3, 5, 7, 9,  11, 13, 15, 17, 19, 21, 23,
                                                  2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
    EXPECT_EQ(CheckOrder(), expected);
}

// GoogleTest builds a new fixture for each test, so edited entries, settings and the remembered
// second do not leak from one test into the next.
class BellSchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const ScheduleEntry& entry : Timetable())
            m_entries[entry.number] = QString::fromUtf8(entry.builtInText);
    }

    // Without elapsedSeconds the scheduler has only the time of day to measure the step by. The
    // callback counts its calls, and at() throws if the scheduler asks for an entry number outside
    // the array.
    BellScheduler::Tick tick(const char* clock,
                             std::optional<std::int64_t> elapsedSeconds = std::nullopt)
    {
        return m_scheduler.tick(
            QString::fromUtf8(clock),
            [this](int n) {
                ++m_reads;
                return m_entries.at(n);
            },
            m_settings, elapsedSeconds);
    }
    Rang rang(const char* clock) { return tick(clock).rang; }
    void set(int n, const char* text) { m_entries.at(n) = QString::fromUtf8(text); }

    BellScheduler m_scheduler;
    TFormatSettings m_settings; // 24-hour, leading zero, ':'
    // Indexed by entry number, hence the extra slot; slot 0 stays unused.
    std::array<QString, EntryCount + 1> m_entries;
    int m_reads = 0;
};

TEST_F(BellSchedulerTest, BuiltInDayRingsEachBellAtItsSecond)
{
    EXPECT_EQ(rang("07:59:59"), Rang{});
    EXPECT_EQ(rang("08:00:00"), Rang{1});
    EXPECT_EQ(rang("08:00:01"), Rang{});
    // The step from 08:00:01 is 2698 seconds, a jump, so only the landing second is compared.
    // Ticking the second before each bell also shows that the bell does not ring early.
    EXPECT_EQ(rang("08:44:59"), Rang{});
    EXPECT_EQ(rang("08:45:00"), Rang{2});
    EXPECT_EQ(rang("17:54:59"), Rang{});
    EXPECT_EQ(rang("17:55:00"), Rang{24});
}

TEST_F(BellSchedulerTest, WholeDayOfMergedTicksRingsEveryBellOnce)
{
    // Ticks four seconds apart never land on a bell second, and the day crosses midnight.
    const int start = 12 * 3600 + 30 * 60 + 1;
    // The start, 12:30:01, lies between entries 11 and 12, so the list must begin with 12 and end
    // with 11. 86400 is divisible by 4, so the ticks keep their phase after midnight, and each
    // bell is picked up by a later tick that catches up its second.
    Rang all;
    for (int s = start; s <= start + 86400; s += 4) {
        const QTime clock = QTime(0, 0).addSecs(s % 86400);
        const BellScheduler::Tick t = m_scheduler.tick(
            clock.toString(QStringLiteral("HH:mm:ss")), [this](int n) { return m_entries.at(n); },
            m_settings);
        EXPECT_TRUE(t.errors.empty());
        all.insert(all.end(), t.rang.begin(), t.rang.end());
    }
    const Rang expected = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                           24, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11};
    EXPECT_EQ(all, expected);
}

TEST_F(BellSchedulerTest, StartAndEndAtTheSameSecondBothRingStartFirst)
{
    set(3, "08:45:00");
    rang("08:44:59");
    // Entry 2 ends at 08:45:00 too. Check order puts 3 before 2, although its number is higher.
    EXPECT_EQ(rang("08:45:00"), (Rang{3, 2}));
}

TEST_F(BellSchedulerTest, LateTickStillRingsTheMissedSecond)
{
    rang("07:59:59");
    // The seconds compared are those after the last one up to the current one, here 08:00:00 and
    // 08:00:01. The next tick starts after 08:00:01 and so cannot ring entry 1 again.
    EXPECT_EQ(rang("08:00:01"), Rang{1});
    EXPECT_EQ(rang("08:00:02"), Rang{});
}

TEST_F(BellSchedulerTest, MergedTickRingsInTimeOrderAndReadsEntriesOnce)
{
    set(2, "08:00:01");
    set(3, "08:00:03");
    rang("07:59:59");
    m_reads = 0;
    // Time order comes before check order: check order alone would give 1, 3, 2.
    EXPECT_EQ(rang("08:00:03"), (Rang{1, 2, 3}));
    // Four seconds are compared here, yet each entry is read once for the whole tick, not once per
    // second.
    EXPECT_EQ(m_reads, EntryCount);
}

TEST_F(BellSchedulerTest, CatchesUpAtMostMaxCatchUpSeconds)
{
    static_assert(BellScheduler::MaxCatchUpSeconds == 5);
    rang("07:59:59");
    EXPECT_EQ(rang("08:00:04"), Rang{1});
    // Without the reset, going back to 07:59:59 would itself be a clock jump. From there 08:00:04
    // is 5 seconds on and is caught up, while 08:00:05 is 6 seconds on, so only the landing second
    // is compared.
    m_scheduler.reset();
    rang("07:59:59");
    EXPECT_EQ(rang("08:00:05"), Rang{});
    EXPECT_EQ(m_scheduler.lastSecond(), 8 * 3600 + 5);
}

TEST_F(BellSchedulerTest, DoubledTickOnTheSameSecondRingsOnce)
{
    rang("07:59:59");
    EXPECT_EQ(rang("08:00:00"), Rang{1});
    EXPECT_EQ(rang("08:00:00"), Rang{});
}

TEST_F(BellSchedulerTest, ClockBackAnHourReplaysNothingThenFollowsTheClock)
{
    rang("09:35:10");
    EXPECT_EQ(rang("08:35:10"), Rang{});
    // The remembered second follows the clock back. If it stayed at 09:35:10, the bells of the
    // repeated hour would not ring.
    EXPECT_EQ(m_scheduler.lastSecond(), 8 * 3600 + 35 * 60 + 10);
    rang("08:44:59");
    EXPECT_EQ(rang("08:45:00"), Rang{2});
}

TEST_F(BellSchedulerTest, ClockForwardAnHourDoesNotFloodSkippedBells)
{
    rang("07:59:58");
    // The hour passes 08:00:00, 08:45:00 and 08:50:00, and none of them rings late.
    EXPECT_EQ(rang("08:59:58"), Rang{});
    EXPECT_EQ(rang("08:59:59"), Rang{});
    // A jump that lands on a bell second rings that bell.
    rang("07:00:00");
    EXPECT_EQ(rang("09:40:00"), Rang{5});
}

TEST_F(BellSchedulerTest, MidnightWrapsForward)
{
    set(1, "23:59:59");
    set(3, "00:00:00");
    set(2, "00:00:01");
    rang("23:59:58");
    // The plain difference is -86396 seconds; with a day added it is 4, which is within the
    // catch-up limit.
    EXPECT_EQ(rang("00:00:02"), (Rang{1, 3, 2}));
}

TEST_F(BellSchedulerTest, FirstTickAndResetCompareOnlyTheCurrentSecond)
{
    EXPECT_EQ(rang("08:00:01"), Rang{});
    rang("08:44:58");
    m_scheduler.reset();
    EXPECT_FALSE(m_scheduler.lastSecond());
    // Measured from 08:44:58 this would be a step of 3 seconds and would ring entry 2. After the
    // reset it counts as a first tick, and 08:45:00 is not looked at.
    EXPECT_EQ(rang("08:45:01"), Rang{});
}

TEST_F(BellSchedulerTest, EntryWithMillisecondsNeverRings)
{
    set(1, "08:00:00.5");
    rang("07:59:59");
    // The digits after the point are a number of milliseconds, so the entry is due at
    // 08:00:00.005, which equals no whole second.
    EXPECT_EQ(rang("08:00:01"), Rang{});
}

TEST_F(BellSchedulerTest, InvalidEntryIsSkippedAndReportedOncePerText)
{
    set(1, "  :  :  ");
    set(3, "08:00:00");
    EXPECT_EQ(tick("07:59:59").errors, Errors{QStringLiteral("'  :  :  ' is not a valid time")});
    // An invalid entry 1 does not stop the others from being compared.
    const BellScheduler::Tick t = tick("08:00:00");
    EXPECT_EQ(t.rang, Rang{3});
    EXPECT_EQ(t.errors, Errors{});

    set(1, "25:00:00");
    EXPECT_EQ(tick("08:00:01").errors, Errors{QStringLiteral("'25:00:00' is not a valid time")});
    EXPECT_EQ(tick("08:00:02").errors, Errors{});

    set(1, "09:00:00");
    // A valid text clears what was remembered for the entry, so the same bad text is reported
    // again on the next tick.
    EXPECT_EQ(tick("08:00:03").errors, Errors{});
    set(1, "25:00:00");
    EXPECT_EQ(tick("08:00:04").errors, Errors{QStringLiteral("'25:00:00' is not a valid time")});
}

TEST_F(BellSchedulerTest, SameInvalidTextInTwoEntriesIsReportedForEach)
{
    set(5, "");
    set(6, "");
    // Reported texts are remembered per entry, not in one shared set, so equal texts in entries 5
    // and 6 give two errors.
    EXPECT_EQ(tick("07:00:00").errors, (Errors{QStringLiteral("'' is not a valid time"),
                                               QStringLiteral("'' is not a valid time")}));
    EXPECT_EQ(tick("07:00:01").errors, Errors{});
}

TEST_F(BellSchedulerTest, InvalidClockIsReportedOnceAndComparesNothing)
{
    rang("07:59:59");
    const BellScheduler::Tick t = tick("");
    EXPECT_EQ(t.errors, Errors{QStringLiteral("'' is not a valid time")});
    EXPECT_EQ(t.rang, Rang{});
    EXPECT_EQ(tick("").errors, Errors{});
    EXPECT_EQ(tick("xx").errors, Errors{QStringLiteral("'xx' is not a valid time")});
    // An invalid clock leaves the remembered second alone, which is what lets the next valid clock
    // catch up from 07:59:59.
    EXPECT_EQ(m_scheduler.lastSecond(), 7 * 3600 + 59 * 60 + 59);

    // The valid clock catches up from the last second compared, then an invalid text counts anew.
    EXPECT_EQ(rang("08:00:01"), Rang{1});
    EXPECT_EQ(tick("xx").errors, Errors{QStringLiteral("'xx' is not a valid time")});
}

TEST_F(BellSchedulerTest, ReportsEachClockJumpItFollowed)
{
    struct Case
    {
        const char* before;
        const char* after;
        std::optional<int> seconds; // the jump reported, none when the seconds were compared
    };
    // Without elapsed seconds the step is taken the shorter way round the day. From 23:59:00 to
    // 00:10:00 the difference is -85740, and adding 86400 gives 660. From 00:05:00 to 23:55:00 it
    // is 85800, and subtracting 86400 gives -600.
    const Case cases[] = {
        {"08:00:00", "08:00:00", std::nullopt},
        {"08:00:00", "08:00:05", std::nullopt},
        {"08:00:00", "08:00:06", 6},
        {"09:35:10", "08:35:10", -3600},
        {"08:00:00", "07:59:59", -1},
        {"23:59:58", "00:00:02", std::nullopt},
        {"23:59:00", "00:10:00", 660},
        {"00:05:00", "23:55:00", -600},
    };
    for (const Case& c : cases) {
        m_scheduler.reset();
        EXPECT_FALSE(tick(c.before).jump) << "first tick " << c.before;
        const BellScheduler::Tick t = tick(c.after);
        // An ASSERT, because the lines below dereference both optionals and need them to agree.
        ASSERT_EQ(t.jump.has_value(), c.seconds.has_value()) << c.before << " -> " << c.after;
        if (!t.jump)
            continue;
        EXPECT_EQ(t.jump->seconds, *c.seconds) << c.before << " -> " << c.after;
        EXPECT_EQ(t.jump->from,
                  StrToTime(QString::fromUtf8(c.before), m_settings).msecsSinceStartOfDay() / 1000);
        EXPECT_EQ(t.jump->to,
                  StrToTime(QString::fromUtf8(c.after), m_settings).msecsSinceStartOfDay() / 1000);
    }
}

TEST_F(BellSchedulerTest, ListsTheBellsAForwardJumpPassedOver)
{
    set(13, "09:35:00");    // shares its second with entry 4's end (check order: starts first)
    set(7, "10:30:00.500"); // between two seconds: never due, so never missed
    struct Case
    {
        const char* before;
        const char* after;
        Rang missed;
        // The second each missed bell was due, in step with the numbers in missed; a second shared
        // by two bells appears twice.
        std::vector<const char*> seconds;
        Rang rang; // rung at the jump's own tick
    };
    // From 23:00:00 to 08:10:00 is 33000 seconds forward, less than half a day, so it counts as a
    // forward jump even without a date.
    const Case cases[] = {
        // A suspend across two bells; the bell on the second the clock lands on rings.
        {"08:40:00", "08:50:00", {2}, {"08:45:00"}, {3}},
        {"09:30:00",
         "10:31:00",
         {13, 4, 5, 6},
         {"09:35:00", "09:35:00", "09:40:00", "10:25:00"},
         {}},
        // The second compared last is not passed over; a bell in the next second is.
        {"08:00:00", "08:00:07", {}, {}, {}},
        {"07:59:59", "08:00:07", {1}, {"08:00:00"}, {}},
        // Over midnight, and back: nothing is missed when the clock goes back.
        {"23:00:00", "08:10:00", {1}, {"08:00:00"}, {}},
        {"10:00:00", "08:00:00", {}, {}, {1}},
    };
    for (const Case& c : cases) {
        m_scheduler.reset();
        tick(c.before);
        const BellScheduler::Tick t = tick(c.after);
        EXPECT_EQ(t.missed, c.missed) << c.before << " -> " << c.after;
        std::vector<int> seconds;
        for (const char* text : c.seconds)
            seconds.push_back(
                StrToTime(QString::fromUtf8(text), m_settings).msecsSinceStartOfDay() / 1000);
        EXPECT_EQ(t.missedSecond, seconds) << c.before << " -> " << c.after;
        EXPECT_EQ(t.rang, c.rang) << c.before << " -> " << c.after;
    }
}

// The time of day alone cannot tell a night asleep from a clock set back a few hours; the
// date and time the caller read can.
TEST_F(BellSchedulerTest, AStepIsMeasuredByTheDateAndTimeWhenTheCallerGaveThem)
{
    constexpr std::int64_t Day = 86400;
    struct Case
    {
        const char* what;
        const char* before;
        const char* after;
        std::int64_t elapsed;    // by the full date and time
        std::optional<int> jump; // the step reported, none when the seconds were compared
        Rang missed;             // listed as passed over
        Rang rang;               // at the step's own tick
    };
    // Each expected jump is the clock difference plus the whole number of days that brings it
    // nearest to elapsed. From 16:00:00 to 07:50:00 the difference is -29400: with 57000 elapsed a
    // day is added, with -29400 none. In the last case the difference is 10 and elapsed is 11, so
    // 10 is reported.
    const Case cases[] = {
        {"asleep from the afternoon to the next morning",
         "16:00:00",
         "07:50:00",
         57000,
         57000,
         {20, 21, 22, 23, 24},
         {}},
        {"the same seconds, the clock set back", "16:00:00", "07:50:00", -29400, -29400, {}, {}},
        {"set back 13 hours", "10:00:00", "21:00:00", -46800, -46800, {}, {}},
        {"asleep three days: each bell listed once",
         "12:00:00",
         "12:00:10",
         3 * Day + 10,
         3 * Day + 10,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {}},
        {"asleep exactly a day, landing on a bell",
         "07:00:00",
         "08:00:00",
         Day + 3600,
         Day + 3600,
         // the day before's 08:00 was passed over; today's rings
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         {1}},
        // Read a moment apart, date and time and the clock field may differ by a second.
        {"a late tick over midnight", "23:59:58", "00:00:02", 5, std::nullopt, {}, {}},
        {"a late tick, the date read a second later",
         "07:59:58",
         "08:00:01",
         4,
         std::nullopt,
         {},
         {1}},
        {"the clock field a second behind", "12:59:50", "13:00:00", 11, 10, {}, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_scheduler.reset();
        tick(c.before);
        const BellScheduler::Tick t = tick(c.after, c.elapsed);
        ASSERT_EQ(t.jump.has_value(), c.jump.has_value());
        if (t.jump) {
            EXPECT_EQ(t.jump->seconds, *c.jump);
        }
        EXPECT_EQ(t.missed, c.missed);
        EXPECT_EQ(t.rang, c.rang);
    }
}

TEST_F(BellSchedulerTest, EachBellCarriesTheSecondItWasDue)
{
    set(2, "08:00:01");
    rang("07:59:58");
    // A late tick rings the seconds it caught up, each with its own second.
    BellScheduler::Tick t = tick("08:00:02");
    EXPECT_EQ(t.rang, (Rang{1, 2}));
    // Runs parallel to rang and holds the due second, not the second of the tick that rang the
    // bell.
    EXPECT_EQ(t.rangSecond, (std::vector<int>{8 * 3600, 8 * 3600 + 1}));
    EXPECT_FALSE(t.jump);

    // A jump that lands on a bell second rings it and reports the jump in the same tick.
    rang("07:00:00");
    t = tick("09:40:00");
    EXPECT_EQ(t.rang, Rang{5});
    EXPECT_EQ(t.rangSecond, std::vector<int>{9 * 3600 + 40 * 60});
    ASSERT_TRUE(t.jump);
    EXPECT_EQ(t.jump->seconds, 2 * 3600 + 40 * 60);
}

// A tick tells the bells of the nearest second with any up to six seconds ahead, as the
// entries read now: the time an output that sleeps between bells needs to wake before them.
TEST_F(BellSchedulerTest, TellsTheNearestBellsUpToSixSecondsAhead)
{
    set(13, "23:59:58");
    set(14, "00:00:02");
    set(24, "00:00:02");
    set(3, "08:00:03.500"); // between two seconds: never comes
    struct Case
    {
        const char* clock;
        Rang coming;
        int second;
    };
    const Case cases[] = {
        {"07:59:53", {}, 0},         // seven seconds ahead: not yet
        {"07:59:54", {1}, 8 * 3600}, // six
        {"07:59:59", {1}, 8 * 3600}, // the next second
        {"08:00:00", {}, 0},         // rung now; the next is at 08:45:00
        {"23:59:55", {13}, 86398},   // the nearest of two
        {"23:59:58", {14, 24}, 2},   // across midnight, in check order
        {"00:00:02", {}, 0},
    };
    for (const Case& c : cases) {
        m_scheduler.reset();
        const BellScheduler::Tick t = tick(c.clock);
        EXPECT_EQ(t.coming, c.coming) << c.clock;
        if (!c.coming.empty()) {
            EXPECT_EQ(t.comingSecond, c.second) << c.clock;
        }
    }
    // An entry changed is told as it now reads.
    m_scheduler.reset();
    set(1, "07:59:56");
    EXPECT_EQ(tick("07:59:54").comingSecond, 8 * 3600 - 4);
}

TEST_F(BellSchedulerTest, InvalidClockInBetweenIsNoJumpUntilAValidClockSkipsAhead)
{
    rang("08:00:00");
    EXPECT_FALSE(tick("xx").jump);
    EXPECT_FALSE(tick("08:00:03").jump);
    EXPECT_FALSE(tick("xx").jump);
    const BellScheduler::Tick t = tick("08:01:03");
    ASSERT_TRUE(t.jump);
    // The jump is measured from 08:00:03, the last valid clock; the invalid text in between
    // neither resets nor moves that point.
    EXPECT_EQ(t.jump->from, 8 * 3600 + 3);
    EXPECT_EQ(t.jump->seconds, 60);
}

TEST_F(BellSchedulerTest, FollowsTheLocaleSeparator)
{
    // Entries and clock are parsed with the same settings, so both must use the new separator.
    m_settings.timeSeparator = QLatin1Char('.');
    for (int n = 1; n <= EntryCount; ++n)
        m_entries[n].replace(QLatin1Char(':'), QLatin1Char('.'));
    rang("07.59.59");
    EXPECT_EQ(rang("08.00.00"), Rang{1});
}

} // namespace
