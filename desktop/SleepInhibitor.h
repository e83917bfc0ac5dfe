#pragma once

#include <QString>

#include <functional>
#include <memory>

// Which service of the desktop keeps the machine from suspending.
enum class SleepKeeper
{
    None,
    Portal,          // the desktop portal's Inhibit
    PowerManagement, // org.freedesktop.PowerManagement
};

// Asks the desktop not to suspend the machine while the bells are due. The screen may still
// blank and lock: only suspending is held off.
class ISleepInhibitor
{
public:
    // keeper: the service now keeping the machine awake; why: when none does, the reason in a
    // few words.
    using KeeperChanged = std::function<void(SleepKeeper keeper, const QString& why)>;

    virtual ~ISleepInhibitor() = default;

    // Returns at once. onKeeper runs on the event loop's thread when the answer is known, and
    // again whenever the keeper changes (a service that leaves the bus); never after Release.
    // Only the first call asks.
    virtual void Inhibit(const QString& reason, KeeperChanged onKeeper) = 0;
    // Lets go of the inhibit, waiting a bounded time for the service to hear it.
    virtual void Release() = 0;
};

// The inhibitor the program uses: the desktop's services on the session bus.
std::unique_ptr<ISleepInhibitor> MakeSleepInhibitor();
