#pragma once

#include "SleepInhibitor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusConnection;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QThread;

// Keeps the machine awake through the desktop portal's Inhibit (the "suspend" flag) or, where
// the portal does not answer, through org.freedesktop.PowerManagement. The event loop's thread
// never waits on the bus while the bells run: the connection is made on a thread of its own and
// every call is asynchronous with a bound on its answer. Only Release waits, at most
// releaseTimeoutMs, so that the service hears it before the program's connection closes.
// When the service holding the inhibit leaves the bus, the inhibit went with it: both are asked
// again, in the same order.
class DBusSleepInhibitor : public QObject, public ISleepInhibitor
{
public:
    struct Options
    {
        QString busAddress{};       // empty: the session bus
        int answerTimeoutMs = 5000; // for each service asked
        int releaseTimeoutMs = 500;
    };

    DBusSleepInhibitor() : DBusSleepInhibitor(Options{}) {}
    explicit DBusSleepInhibitor(Options options);
    ~DBusSleepInhibitor() override; // releases
    Q_DISABLE_COPY_MOVE(DBusSleepInhibitor)

    void Inhibit(const QString& reason, KeeperChanged onKeeper) override;
    void Release() override;

private:
    enum class State
    {
        Idle,
        Connecting,
        Asking,
        Held,
        NotHeld,
        Released
    };

    void Connected(bool connected);
    void AskPortal();
    void AskPowerManagement();
    void Await(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> answered);
    void Hold(SleepKeeper keeper, const QString& service);
    void HolderLeft();
    void HeldByNone();
    QDBusConnection Bus() const;

    Options m_options;
    QString m_connectionName; // of a connection to busAddress
    State m_state = State::Idle;
    QString m_reason;
    KeeperChanged m_onKeeper;
    SleepKeeper m_keeper = SleepKeeper::None;
    QString m_portalHandle; // the portal's request object while the portal holds
    uint m_cookie = 0;      // PowerManagement's cookie while it holds
    QStringList m_answers;  // what each service asked answered, while none holds
    QPointer<QThread> m_connecting;
    QDBusPendingCallWatcher* m_pending = nullptr;
    QDBusServiceWatcher* m_holderWatch = nullptr;
};
