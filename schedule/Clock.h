#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>

class IClock;

// The time of day the program reads: the system clock's, unless a test installed another.
QDateTime Now();
// The steady clock that goes with it: the system's, unless the installed clock holds its own.
std::chrono::steady_clock::time_point SteadyNow();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(const IClock* clock);
// When the clock's next second begins, on the steady clock: to the microsecond on the system
// clock, to the millisecond on one a test installed.
std::chrono::steady_clock::time_point NextSecondOnSteadyClock();
// The clock's time of day at a moment of the steady clock, in microseconds since midnight; it
// may fall outside 0..86400 s when the moment is on another day.
std::int64_t MicrosecondsOfDayAt(std::chrono::steady_clock::time_point moment);
// Where the clock puts a moment of the steady clock, in microseconds from a second of the day
// (0..86399), the shorter way round midnight: negative before it.
std::int64_t MicrosecondsFromSecondAt(std::chrono::steady_clock::time_point moment, int second);
