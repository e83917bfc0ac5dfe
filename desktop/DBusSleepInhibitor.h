#pragma once

#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDBusConnection;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QThread;

// Keeps the machine awake through the desktop portal's Inhibit (the "suspend" flag) or, where
// the portal does not answer or refuses, through org.freedesktop.PowerManagement. The event
// loop's thread never waits on the bus while the bells run: the connection is made on a thread
// of its own and every call is asynchronous with a bound on its answer. Only Release waits, at
// most releaseTimeoutMs, so that the service hears it before the program's connection closes.
//
// The portal answers Inhibit with a request object at once and says later, in that object's
// Response signal, whether the desktop granted it. The portal counts as keeping the machine
// awake from a Response of 0; any other Response turns to power management. A portal that
// sends no Response within responseTimeoutMs is taken as granting: it took the request and
// holds it until Close, and a refusal that still comes later turns to power management then.
//
// When the service holding the inhibit leaves the bus, the inhibit went with it: both are asked
// again, in the same order.
class DBusSleepInhibitor : public QObject, public ISleepInhibitor
{
    Q_OBJECT

public:
    struct Options
    {
        QString busAddress{};         // empty: the session bus
        int answerTimeoutMs = 5000;   // for each service asked
        int responseTimeoutMs = 2000; // for the portal's Response, after its answer
        int releaseTimeoutMs = 500;
    };

    DBusSleepInhibitor() : DBusSleepInhibitor(Options{}) {}
    explicit DBusSleepInhibitor(Options options);
    ~DBusSleepInhibitor() override; // releases
    Q_DISABLE_COPY_MOVE(DBusSleepInhibitor)

    void Inhibit(const QString& reason, KeeperChanged onKeeper) override;
    void Release() override;

private Q_SLOTS:
    void PortalResponded(const QDBusMessage& response);

private:
    enum class State
    {
        Idle,
        Connecting,
        Asking,        // a service's answer is due
        AwaitingGrant, // the portal took the request; its Response is due
        Held,
        NotHeld,
        Released
    };

    void Connected(bool connected);
    void AskPortal();
    void AskPortalOwner(const QString& handle);
    void PortalAnswered(const QString& handle, const QString& owner);
    void PortalRefused(uint response);
    void AskPowerManagement();
    void Await(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> answered);
    void Hold(SleepKeeper keeper, const QString& service);
    void WatchHolder(const QString& service);
    void HolderLeft();
    void HeldByNone();
    void ListenForResponse(const QString& handle);
    void StopListening();
    QDBusConnection Bus() const;

    Options m_options;
    QString m_connectionName; // of a connection to busAddress
    State m_state = State::Idle;
    QString m_reason;
    KeeperChanged m_onKeeper;
    SleepKeeper m_keeper = SleepKeeper::None;
    uint m_requests = 0;         // portal requests made, for each one's token
    QString m_listenedHandle;    // the request object whose Response is listened for
    QString m_portalHandle;      // the portal's request object, once it answered Inhibit
    QString m_portalOwner;       // the portal's unique bus name, from its answer
    QList<QDBusMessage> m_early; // Responses that came before the portal's answer
    QTimer m_responseTimer;
    uint m_cookie = 0;     // PowerManagement's cookie while it holds
    QStringList m_answers; // what each service asked answered, while none holds
    QPointer<QThread> m_connecting;
    QDBusPendingCallWatcher* m_pending = nullptr;
    QDBusServiceWatcher* m_holderWatch = nullptr;
};
