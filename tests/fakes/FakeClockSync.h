#pragma once

#include "ClockSync.h"

// The clock's synchronisation as a test sets it.
class FakeClockSync : public IClockSync
{
public:
    ClockSyncState State() const override { return state; }

    ClockSyncState state = ClockSyncState::Synchronised;
};
