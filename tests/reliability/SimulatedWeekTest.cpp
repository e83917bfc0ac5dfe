// Seven days of the program through the real windows, the clock driven by a fake wall clock and
// the ticks delivered as a busy machine delivers them: late, early, now and then one missing.
#include "ProgramFixture.h"
#include "RecordingService.h"
#include "ResidentMemory.h"

#include "Timetable.h"

#include <QElapsedTimer>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int Day = 86400;

int SecondOfText(const QString& text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

// Under AddressSanitizer the resident size also grows with its own bookkeeping: freed blocks
// wait in a quarantine (256 MB by default) and every new allocation stack is recorded. This
// test keeps both small so that VmRSS shows what the program holds.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=1:malloc_context_size=0";
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the program holds on the heap, where the sanitizer's allocator tells; else -1.
long HeapKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return -1;
#endif
}

// Under the sanitizers a simulated second costs about a tenth of a millisecond, so a week of
// every second takes over a minute per timetable: by default the week ticks every second from 30 s
// before to 30 s after each bell, and for 10 s of every quarter of an hour (the clock jumps over
// the rest, as after a suspend). MORVANDO_WEEK_FULL=1 ticks every second of the week.
bool EverySecond()
{
    return qEnvironmentVariableIntValue("MORVANDO_WEEK_FULL") == 1;
}

class SimulatedWeekTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramFixture>(&sound, true);
        // A play is noted at the absolute second the clock field names: the latest second at
        // or before the wall clock with that time of day.
        sound.clockText = [this] {
            const qint64 now = begin.secsTo(program->clock.time);
            const int shown = SecondOfText(Form2->MaskEdit1->Text());
            const qint64 back = ((now % Day) - shown + Day) % Day;
            played.push_back(now - back);
            return QString();
        };
        program->ChooseBell();
        sound.finish();
        played.clear();
    }

    // Runs `days` days from midnight, the bells started a minute before and ended a minute
    // after. Each second the clock tick comes 2 ms and the scheduler tick 8 ms after the turn,
    // give or take 15 ms; in 5% of the seconds both come up to 900 ms late, in 3% they are
    // merged into the next second's (never twice running), in 3% one of them also comes a
    // little early (the clock still shows the second before; it then ticks again on the turn).
    void Run(int days)
    {
        last = qint64(days) * Day + 60;
        program->clock.time = begin.addSecs(-60);
        program->Tick();
        program->Start();
        std::mt19937 random(20260901);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> late(20, 900);
        std::uniform_int_distribution<int> early(1, 40);
        std::uniform_int_distribution<int> jitter(0, 15);
        struct Event
        {
            int ms;
            bool scheduler;
        };
        std::vector<Event> events;
        // The seconds of the day that tick.
        std::vector<bool> ticks(Day, EverySecond());
        for (int s = 0; s < Day; s += 900)
            std::fill_n(ticks.begin() + s, 10, true);
        for (int n = 1; n <= EntryCount; ++n) {
            const int bell = SecondOfText(Form4->Entry(n)->Text());
            for (int s = bell - 30; s <= bell + 30; ++s)
                ticks[std::size_t((s + Day) % Day)] = true;
        }
        bool merged = false; // the previous second's ticks were merged into this one's
        for (qint64 second = -59; second <= last; ++second) {
            if (second == Day - 1) {
                residentAfterDay1 = ResidentKiB();
                heapAfterDay1 = HeapKiB();
            }
            if (!ticks[std::size_t((second + Day) % Day)])
                continue;
            ++simulated;
            events.clear();
            const int roll = percent(random);
            const bool merge = !merged && roll < 3;
            merged = merge;
            if (merge)
                continue;
            // The event loop wakes late for both timers alike and runs the clock's tick first.
            const int wake = roll < 8 ? late(random) : jitter(random);
            events.push_back({2 + wake, false});
            events.push_back({8 + wake, true});
            if (roll >= 8 && roll < 11) // one timer a little early on a slewed wall clock
                events.push_back({-early(random), roll % 2 == 0});
            std::stable_sort(events.begin(), events.end(),
                             [](const Event& x, const Event& y) { return x.ms < y.ms; });
            for (const Event& e : events) {
                program->clock.time = begin.addMSecs(second * 1000 + e.ms);
                if (e.scheduler)
                    Form2->Timer2->Tick();
                else
                    Form2->Timer1->Tick();
            }
            if (second % 600 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        residentAtEnd = ResidentKiB();
        heapAtEnd = HeapKiB();
    }

    // Every entry rings once a day (and the edges: the minutes before and after): the n-th play (in
    // time order) at the n-th bell's second or the second after.
    void ExpectEveryBellOnceADay(int days)
    {
        std::vector<qint64> expected;
        for (int day = -1; day <= days; ++day)
            for (int n = 1; n <= EntryCount; ++n) {
                const qint64 bell = qint64(day) * Day + SecondOfText(Form4->Entry(n)->Text());
                if (bell >= -59 && bell < last)
                    expected.push_back(bell);
            }
        std::sort(expected.begin(), expected.end());
        std::sort(played.begin(), played.end());
        ASSERT_EQ(played.size(), expected.size());
        int wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const qint64 lateBy = played[i] - expected[i];
            if ((lateBy < 0 || lateBy > 1) && ++wrong <= 5)
                ADD_FAILURE() << "bell at second " << expected[i] << " played at " << played[i];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(program->errors.isEmpty()) << program->errors.join(u'\n').toStdString();
        // The same work every day leaves the memory where the first day left it.
        EXPECT_GT(residentAfterDay1, 0);
        EXPECT_LE(residentAtEnd - residentAfterDay1, 1024)
            << "VmRSS " << residentAfterDay1 << " KiB after day 1, " << residentAtEnd
            << " KiB at the end";
        if (heapAfterDay1 >= 0) {
            EXPECT_LE(heapAtEnd - heapAfterDay1, 256)
                << "heap " << heapAfterDay1 << " KiB after day 1, " << heapAtEnd
                << " KiB at the end";
        }
        RecordProperty("VmRssDay1KiB", int(residentAfterDay1));
        RecordProperty("VmRssEndKiB", int(residentAtEnd));
        std::printf("%d days, %lld seconds ticked: %zu bells, VmRSS %ld KiB after day 1, %ld KiB "
                    "at the end; heap %ld KiB, %ld KiB\n",
                    days, simulated, played.size(), residentAfterDay1, residentAtEnd, heapAfterDay1,
                    heapAtEnd);
    }

    RecordingService sound;
    std::unique_ptr<ProgramFixture> program;
    const QDateTime begin = QDateTime(QDate(2026, 9, 7), QTime(0, 0, 0));
    std::vector<qint64> played;
    qint64 last = 0; // the last second simulated
    long long simulated = 0;
    long residentAfterDay1 = 0;
    long heapAfterDay1 = 0;
    long heapAtEnd = 0;
    long residentAtEnd = 0;
};

TEST_F(SimulatedWeekTest, TheBuiltInTimetable)
{
    const int days = 7;
    Run(days);
    ExpectEveryBellOnceADay(days);
}

// Changed times, two entries on the same second, and bells on both sides of midnight.
TEST_F(SimulatedWeekTest, AnEditedTimetable)
{
    Form4->Entry(1)->SetText(QStringLiteral("07:30:00"));
    Form4->Entry(3)->SetText(QStringLiteral("08:45:00")); // the same second as entry 2
    Form4->Entry(10)->SetText(QStringLiteral("12:05:30"));
    Form4->Entry(13)->SetText(QStringLiteral("00:00:00"));
    Form4->Entry(24)->SetText(QStringLiteral("23:59:59"));
    const int days = 7;
    Run(days);
    ExpectEveryBellOnceADay(days);
}

} // namespace
