#pragma once

#include <QDateTime>

// A source of the wall-clock time: the system's, or one a test moves as it likes.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
};
