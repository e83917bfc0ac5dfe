#pragma once

#include <memory>
#include <optional>

class ISleepInhibitor;
class IClockSync;
enum class ClockSyncState;

// What the bells need of the machine around the program, in the bell log: the machine kept
// from suspending from the first Start to the end of the program, and whether the system clock
// is synchronised, said at Start and again when it changes.
class MachineWatch
{
public:
    // Null: the system's own (the inhibitor then made and owned here). The caller keeps
    // ownership of what it passes.
    MachineWatch(ISleepInhibitor* inhibitor, const IClockSync* clockSync);
    ~MachineWatch(); // lets go of the inhibit
    MachineWatch(const MachineWatch&) = delete;
    MachineWatch& operator=(const MachineWatch&) = delete;

    // The bells start: the first time, the desktop is asked not to suspend; every time, the
    // clock's synchronisation is logged.
    void BellsStarted();
    // At each scheduler tick: the clock's synchronisation, logged only when it changed.
    void Tick();

private:
    void LogClockSync();

    std::unique_ptr<ISleepInhibitor> m_ownInhibitor;
    ISleepInhibitor* m_inhibitor;
    const IClockSync* m_clockSync;
    bool m_inhibitAsked = false;
    std::optional<ClockSyncState> m_clockSyncLogged;
};
