/*
 * Writes the clock's synchronisation to the bell log and asks once for the machine to be kept
 * awake. BellsStarted begins both; Tick then polls the clock, and does nothing before that first
 * start. m_clockSyncLogged holds the state last logged, so repeats are dropped.
 */
#include "MachineWatch.h"

#include "BellLog.h"
#include "ClockSync.h"
#include "SleepInhibitor.h"

#include <QString>

// m_ownInhibitor is declared before m_inhibitor and so is initialised first; the other order would
// call get() on an unbuilt pointer.
MachineWatch::MachineWatch(ISleepInhibitor* inhibitor, const IClockSync* clockSync)
    : m_ownInhibitor(inhibitor ? nullptr : MakeSleepInhibitor()),
      m_inhibitor(inhibitor ? inhibitor : m_ownInhibitor.get()),
      m_clockSync(clockSync ? clockSync : &SystemClockSync())
{
}

MachineWatch::~MachineWatch()
{
    if (m_inhibitAsked)
        m_inhibitor->Release();
}

void MachineWatch::BellsStarted()
{
    // Forgetting the last state makes LogClockSync write a line even when nothing changed.
    m_clockSyncLogged.reset();
    LogClockSync();
    if (m_inhibitAsked)
        return;
    m_inhibitAsked = true;
    // The callback captures nothing, so a later change of keeper needs no state of this object.
    m_inhibitor->Inhibit(
        QStringLiteral("School bells are due"), [](SleepKeeper keeper, const QString& why) {
            switch (keeper) {
            case SleepKeeper::Portal:
                BellLog::KeptAwake(QStringLiteral("the desktop portal"), why);
                break;
            case SleepKeeper::PowerManagement:
                BellLog::KeptAwake(QStringLiteral("the desktop's power management"), why);
                break;
            case SleepKeeper::None:
                BellLog::KeptAwake(QString(), why);
                break;
            }
        });
}

void MachineWatch::Tick()
{
    if (m_clockSyncLogged)
        LogClockSync();
}

void MachineWatch::LogClockSync()
{
    const ClockSyncState state = m_clockSync->State();
    if (m_clockSyncLogged == state)
        return;
    m_clockSyncLogged = state;
    switch (state) {
    case ClockSyncState::Synchronised:
        BellLog::ClockSynchronised(true);
        break;
    case ClockSyncState::NotSynchronised:
        BellLog::ClockSynchronised(false);
        break;
    case ClockSyncState::Unknown:
        BellLog::ClockSynchronised(std::nullopt);
        break;
    }
}
