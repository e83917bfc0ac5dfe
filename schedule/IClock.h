#pragma once

#include <QDateTime>

#include <chrono>

// A source of the wall-clock time: the system's, or one a test moves as it likes.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
    // The steady clock the program times its bells and reports by; a test may hold it still.
    virtual std::chrono::steady_clock::time_point steadyNow() const
    {
        return std::chrono::steady_clock::now();
    }
};
