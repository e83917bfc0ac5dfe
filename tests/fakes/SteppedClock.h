#pragma once

#include "IClock.h"

#include <QDateTime>

// A wall clock that a test sets as it likes, jumps included.
class SteppedClock : public IClock
{
public:
    SteppedClock() = default;
    explicit SteppedClock(QDateTime start) : time(std::move(start)) {}

    QDateTime now() const override { return time; }
    void set(int h, int m, int s) { time.setTime(QTime(h, m, s)); }

    QDateTime time = QDateTime(QDate(2026, 9, 1), QTime(7, 0, 0));
};
