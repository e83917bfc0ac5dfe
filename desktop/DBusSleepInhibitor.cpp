#include "DBusSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint PortalSuspendFlag = 4;

const QString PowerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString PowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString PowerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString ApplicationName = QStringLiteral("Morvando");

// A service's refusal in a few words for the bell log.
QString Refusal(const QDBusError& error, int timeoutMs)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("not running");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    case QDBusError::Disconnected:
        return QStringLiteral("the bus connection closed");
    default:
        return QStringLiteral("refused (%1)").arg(error.name());
    }
}

int g_connections = 0;

} // namespace

DBusSleepInhibitor::DBusSleepInhibitor(Options options)
    : m_options(std::move(options)),
      m_connectionName(QStringLiteral("morvando-sleep-inhibitor-%1").arg(++g_connections))
{
}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    Release();
    if (!m_options.busAddress.isEmpty() && (!m_connecting || m_connecting->isFinished()))
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void DBusSleepInhibitor::Inhibit(const QString& reason, KeeperChanged onKeeper)
{
    if (m_state != State::Idle)
        return;
    m_reason = reason;
    m_onKeeper = std::move(onKeeper);
    m_state = State::Connecting;
    // Connecting waits for the bus daemon's answer, which a hung daemon never gives.
    auto connected = std::make_shared<std::atomic_bool>(false);
    QThread* thread =
        QThread::create([connected, address = m_options.busAddress, name = m_connectionName] {
            const QDBusConnection bus = address.isEmpty()
                                            ? QDBusConnection::sessionBus()
                                            : QDBusConnection::connectToBus(address, name);
            connected->store(bus.isConnected());
        });
    connect(thread, &QThread::finished, this, [this, connected] { Connected(connected->load()); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_connecting = thread;
    thread->start();
}

void DBusSleepInhibitor::Release()
{
    if (m_state == State::Released)
        return;
    const State was = m_state;
    m_state = State::Released;
    m_onKeeper = nullptr;
    delete m_pending; // an answer still due is not waited for: see below
    m_pending = nullptr;
    delete m_holderWatch;
    m_holderWatch = nullptr;
    if (was != State::Held)
        return;
    QDBusMessage call;
    if (m_keeper == SleepKeeper::Portal) {
        call = QDBusMessage::createMethodCall(PortalService, m_portalHandle, RequestInterface,
                                              QStringLiteral("Close"));
    } else {
        call = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                              QStringLiteral("UnInhibit"));
        call << m_cookie;
    }
    // An inhibit granted after this (an answer that was still due) ends when the program's
    // connection to the bus closes: both services drop what a client that left had asked for.
    Bus().call(call, QDBus::Block, m_options.releaseTimeoutMs);
}

void DBusSleepInhibitor::Connected(bool connected)
{
    if (m_state != State::Connecting)
        return;
    if (!connected) {
        m_answers << QStringLiteral("no session bus");
        HeldByNone();
        return;
    }
    AskPortal();
}

void DBusSleepInhibitor::AskPortal()
{
    m_state = State::Asking;
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface,
                                                       QStringLiteral("Inhibit"));
    call << QString() << PortalSuspendFlag
         << QVariantMap{{QStringLiteral("reason"), QVariant(m_reason)}};
    Await(Bus().asyncCall(call, m_options.answerTimeoutMs), [this](const QDBusPendingCall& answer) {
        const QDBusPendingReply<QDBusObjectPath> reply = answer;
        if (reply.isError()) {
            m_answers << QStringLiteral("the desktop portal: ") +
                             Refusal(reply.error(), m_options.answerTimeoutMs);
            AskPowerManagement();
            return;
        }
        m_portalHandle = reply.value().path();
        Hold(SleepKeeper::Portal, PortalService);
    });
}

void DBusSleepInhibitor::AskPowerManagement()
{
    QDBusMessage call = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                                       QStringLiteral("Inhibit"));
    call << ApplicationName << m_reason;
    Await(Bus().asyncCall(call, m_options.answerTimeoutMs), [this](const QDBusPendingCall& answer) {
        const QDBusPendingReply<uint> reply = answer;
        if (reply.isError()) {
            m_answers << QStringLiteral("power management: ") +
                             Refusal(reply.error(), m_options.answerTimeoutMs);
            HeldByNone();
            return;
        }
        m_cookie = reply.value();
        Hold(SleepKeeper::PowerManagement, PowerService);
    });
}

void DBusSleepInhibitor::Await(const QDBusPendingCall& call,
                               std::function<void(const QDBusPendingCall&)> answered)
{
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    m_pending = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, answered = std::move(answered)] {
                watcher->deleteLater();
                if (m_pending != watcher)
                    return;
                m_pending = nullptr;
                answered(*watcher);
            });
}

void DBusSleepInhibitor::Hold(SleepKeeper keeper, const QString& service)
{
    m_state = State::Held;
    m_keeper = keeper;
    m_answers.clear();
    m_holderWatch =
        new QDBusServiceWatcher(service, Bus(), QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_holderWatch, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { HolderLeft(); });
    if (m_onKeeper)
        m_onKeeper(keeper, QString());
}

void DBusSleepInhibitor::HolderLeft()
{
    if (m_state != State::Held)
        return;
    m_holderWatch->deleteLater();
    m_holderWatch = nullptr;
    m_portalHandle.clear();
    m_cookie = 0;
    m_keeper = SleepKeeper::None;
    AskPortal();
}

void DBusSleepInhibitor::HeldByNone()
{
    m_state = State::NotHeld;
    m_keeper = SleepKeeper::None;
    const QString why = m_answers.join(QStringLiteral("; "));
    m_answers.clear();
    if (m_onKeeper)
        m_onKeeper(SleepKeeper::None, why);
}

QDBusConnection DBusSleepInhibitor::Bus() const
{
    return m_options.busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                          : QDBusConnection(m_connectionName);
}

std::unique_ptr<ISleepInhibitor> MakeSleepInhibitor()
{
    return std::make_unique<DBusSleepInhibitor>();
}
