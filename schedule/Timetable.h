#pragma once

#include <array>

enum class EntryKind
{
    Start,
    End
};

// One of the 24 bell times: entry N is the settings window's field MaskEdit<N>.
struct ScheduleEntry
{
    int number; // 1..24
    int shift;  // 1 or 2
    int lesson; // 1..6 within the shift
    EntryKind kind;
    const char* builtInText;
};

inline constexpr int EntryCount = 24;

const std::array<ScheduleEntry, EntryCount>& Timetable();
// The order a scheduler tick visits the entries: the twelve starts, then the twelve ends.
const std::array<int, EntryCount>& CheckOrder();
