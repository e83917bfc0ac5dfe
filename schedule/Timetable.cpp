/*
 * Builds the fixed table of 24 bell times and the order of visiting them, both at compile time.
 * The accessors return references to constants that live as long as the program.
 */
#include "Timetable.h"

namespace {

// Starts and ends alternate, twelve texts to a shift; MakeTimetable derives shift, lesson and kind
// from the position alone.
constexpr std::array<const char*, EntryCount> BuiltInTexts = {
    "08:00:00", "08:45:00", "08:50:00", "09:35:00", "09:40:00", "10:25:00", "10:30:00", "11:15:00",
    "11:20:00", "12:05:00", "12:10:00", "12:55:00", "13:00:00", "13:45:00", "13:50:00", "14:35:00",
    "14:40:00", "15:25:00", "15:30:00", "16:15:00", "16:20:00", "17:05:00", "17:10:00", "17:55:00"};

constexpr std::array<ScheduleEntry, EntryCount> MakeTimetable()
{
    std::array<ScheduleEntry, EntryCount> entries{};
    for (int n = 1; n <= EntryCount; ++n) {
        // Entry 12 is the end of lesson 6 in shift 1, and entry 13 the start of lesson 1 in shift
        // 2.
        entries[n - 1] =
            ScheduleEntry{n, n <= 12 ? 1 : 2, ((n - 1) % 12) / 2 + 1,
                          n % 2 == 1 ? EntryKind::Start : EntryKind::End, BuiltInTexts[n - 1]};
    }
    return entries;
}

constexpr std::array<int, EntryCount> MakeCheckOrder()
{
    std::array<int, EntryCount> order{};
    for (int i = 0; i < EntryCount / 2; ++i) {
        // These are entry numbers from 1, so entry N is found at index N - 1 of the timetable.
        order[i] = 2 * i + 1;
        order[EntryCount / 2 + i] = 2 * i + 2;
    }
    return order;
}

constexpr std::array<ScheduleEntry, EntryCount> TheTimetable = MakeTimetable();
constexpr std::array<int, EntryCount> TheCheckOrder = MakeCheckOrder();

} // namespace

const std::array<ScheduleEntry, EntryCount>& Timetable()
{
    return TheTimetable;
}

const std::array<int, EntryCount>& CheckOrder()
{
    return TheCheckOrder;
}
