#pragma once

#include "IClock.h"

#include <QDateTime>

#include <optional>

// A wall clock that a test sets as it likes, jumps included.
class SteppedClock : public IClock
{
public:
    SteppedClock() = default;
    explicit SteppedClock(QDateTime start) : time(std::move(start)) {}

    QDateTime now() const override { return time; }
    std::chrono::steady_clock::time_point steadyNow() const override
    {
        return steady ? *steady : std::chrono::steady_clock::now();
    }
    void set(int h, int m, int s) { time.setTime(QTime(h, m, s)); }

    QDateTime time = QDateTime(QDate(2026, 9, 1), QTime(7, 0, 0));
    // Held still where set; the system's steady clock otherwise.
    std::optional<std::chrono::steady_clock::time_point> steady;
};
