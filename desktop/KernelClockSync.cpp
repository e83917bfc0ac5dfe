/*
 * Reads the kernel clock's discipline state through ntp_adjtime, taking a failed call as Unknown,
 * and SystemClockSync hands out one static instance of this check.
 */
#include "KernelClockSync.h"

#include <sys/timex.h>

ClockSyncState KernelClockSync::State() const
{
    timex state{};
    state.modes = 0; // read only: nothing of the clock is set
    const int result = ntp_adjtime(&state);
    if (result == -1)
        return ClockSyncState::Unknown;
    return result == TIME_ERROR ? ClockSyncState::NotSynchronised : ClockSyncState::Synchronised;
}

const IClockSync& SystemClockSync()
{
    static const KernelClockSync clockSync;
    return clockSync;
}
