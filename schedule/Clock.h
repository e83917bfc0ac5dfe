#pragma once

#include <QDateTime>

class IClock;

// The time of day the program reads: the system clock's, unless a test installed another.
QDateTime Now();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(const IClock* clock);
