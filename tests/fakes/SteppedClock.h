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
    void set(int h, int m, int s) { setTimeOfDay(QTime(h, m, s)); }
    // Moves to the moment with that time of day nearest to the clock's, half a day at most
    // either way, the date going with it (past midnight too). A longer step is set on `time`.
    void setTimeOfDay(const QTime& of)
    {
        const qint64 day = qint64{86400} * 1000;
        qint64 step =
            ((of.msecsSinceStartOfDay() - time.time().msecsSinceStartOfDay()) % day + day) % day;
        if (step > day / 2)
            step -= day;
        time = time.addMSecs(step);
    }

    QDateTime time = QDateTime(QDate(2026, 9, 1), QTime(7, 0, 0));
    // Held still where set; the system's steady clock otherwise.
    std::optional<std::chrono::steady_clock::time_point> steady;
};
