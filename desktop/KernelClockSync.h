#pragma once

#include "ClockSync.h"

// The kernel clock discipline's state: TIME_ERROR means it is not synchronised.
class KernelClockSync : public IClockSync
{
public:
    ClockSyncState State() const override;
};
