#pragma once

enum class ClockSyncState
{
    Synchronised,
    NotSynchronised,
    Unknown, // the system would not say
};

// Whether the system clock is kept synchronised to a time source.
class IClockSync
{
public:
    virtual ~IClockSync() = default;
    virtual ClockSyncState State() const = 0;
};

// The kernel's view, read without setting anything; made at the first call.
const IClockSync& SystemClockSync();
