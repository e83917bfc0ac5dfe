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
#include <utility>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString RequestPathPrefix = QStringLiteral("/org/freedesktop/portal/desktop/request/");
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

// The desktop portal's Response in a few words for the bell log (0 grants).
QString ResponseRefusal(uint response)
{
    if (response == 1)
        return QStringLiteral("cancelled by the user (response 1)");
    return QStringLiteral("refused (response %1)").arg(response);
}

// The request object the portal makes for a call carrying handle_token TOKEN from the
// connection whose unique name is ":1.42": REQUEST_PREFIX/1_42/TOKEN.
QString RequestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName.mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return RequestPathPrefix + sender + QLatin1Char('/') + token;
}

int g_connections = 0;
uint g_portalRequests = 0; // tokens are never used twice by one process, whatever its connection

} // namespace

DBusSleepInhibitor::DBusSleepInhibitor(Options options)
    : m_options(std::move(options)),
      m_connectionName(QStringLiteral("morvando-sleep-inhibitor-%1").arg(++g_connections))
{
    m_responseTimer.setSingleShot(true);
    connect(&m_responseTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::AwaitingGrant)
            Hold(SleepKeeper::Portal, PortalService);
    });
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
    m_responseTimer.stop();
    StopListening();
    delete m_pending; // an answer still due is not waited for: see below
    m_pending = nullptr;
    delete m_holderWatch;
    m_holderWatch = nullptr;
    QDBusMessage call;
    if ((was == State::Held && m_keeper == SleepKeeper::Portal) || was == State::AwaitingGrant ||
        (was == State::Asking && !m_portalHandle.isEmpty())) {
        // A request whose Response is still due is withdrawn the same way. One the portal
        // refused holds nothing and is not closed.
        call = QDBusMessage::createMethodCall(PortalService, m_portalHandle, RequestInterface,
                                              QStringLiteral("Close"));
    } else if (was == State::Held && m_keeper == SleepKeeper::PowerManagement) {
        call = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                              QStringLiteral("UnInhibit"));
        call << m_cookie;
    } else {
        return;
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
    m_portalHandle.clear();
    m_portalOwner.clear();
    m_early.clear();
    // The portal names its request object after the caller's unique name and the token the
    // caller chose, and may send the Response as soon as it has answered: listening on that
    // path before the call leaves no moment in which the Response could pass unheard.
    const QString token = QStringLiteral("morvando%1").arg(++g_portalRequests);
    ListenForResponse(RequestPath(Bus().baseService(), token));
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface,
                                                       QStringLiteral("Inhibit"));
    call << QString() << PortalSuspendFlag
         << QVariantMap{{QStringLiteral("handle_token"), QVariant(token)},
                        {QStringLiteral("reason"), QVariant(m_reason)}};
    Await(Bus().asyncCall(call, m_options.answerTimeoutMs), [this](const QDBusPendingCall& answer) {
        const QDBusPendingReply<QDBusObjectPath> reply = answer;
        if (reply.isError()) {
            StopListening();
            m_early.clear();
            m_answers << QStringLiteral("the desktop portal: ") +
                             Refusal(reply.error(), m_options.answerTimeoutMs);
            AskPowerManagement();
            return;
        }
        AskPortalOwner(reply.value().path());
    });
}

// The unique name of the portal that took the request, which its Response must come from. The
// bus says it: the sender of the answer itself is not to be relied on (Qt 6.8 leaves it empty
// in the reply it hands over). Asked after the answer, so a portal the bus started for the call
// is already there; until the owner is known a Response waits with the early ones.
void DBusSleepInhibitor::AskPortalOwner(const QString& handle)
{
    m_portalHandle = handle; // taken: closed if the bells end meanwhile
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << PortalService;
    Await(Bus().asyncCall(call, m_options.answerTimeoutMs),
          [this, handle](const QDBusPendingCall& answer) {
              const QDBusPendingReply<QString> reply = answer;
              if (reply.isError()) { // gone again, with its request
                  StopListening();
                  m_early.clear();
                  m_answers << QStringLiteral("the desktop portal: not running");
                  AskPowerManagement();
                  return;
              }
              PortalAnswered(handle, reply.value());
          });
}

// The portal took the request: it holds nothing yet until its Response says so. Portals send
// one once the desktop has answered, but a portal that never does must not leave the bells
// unattended or the log silent: after responseTimeoutMs without one, the request counts as
// granted (the portal keeps it until Close), and a refusal that comes later still turns to
// power management.
void DBusSleepInhibitor::PortalAnswered(const QString& handle, const QString& owner)
{
    m_portalHandle = handle;
    m_portalOwner = owner;
    if (handle != m_listenedHandle) // a portal that does not know handle_token names its own
        ListenForResponse(handle);
    m_state = State::AwaitingGrant;
    WatchHolder(PortalService); // a portal that leaves now takes its request with it
    m_responseTimer.start(m_options.responseTimeoutMs);
    for (const QDBusMessage& response : std::exchange(m_early, {})) {
        if (m_state != State::AwaitingGrant)
            break;
        PortalResponded(response);
    }
}

void DBusSleepInhibitor::PortalResponded(const QDBusMessage& response)
{
    if (response.path() != m_listenedHandle)
        return;
    if (m_state == State::Asking) { // before the answer: its sender is not known yet
        m_early << response;
        return;
    }
    const QVariant code = response.arguments().value(0);
    if (response.service() != m_portalOwner || code.metaType() != QMetaType::fromType<uint>())
        return;
    const bool portalHolds = m_state == State::AwaitingGrant ||
                             (m_state == State::Held && m_keeper == SleepKeeper::Portal);
    if (!portalHolds)
        return;
    m_responseTimer.stop();
    if (code.toUInt() != 0)
        PortalRefused(code.toUInt());
    else if (m_state == State::AwaitingGrant)
        Hold(SleepKeeper::Portal, PortalService);
}

void DBusSleepInhibitor::PortalRefused(uint response)
{
    StopListening();
    delete m_holderWatch;
    m_holderWatch = nullptr;
    m_portalHandle.clear();
    m_portalOwner.clear();
    m_keeper = SleepKeeper::None;
    m_state = State::Asking;
    m_answers << QStringLiteral("the desktop portal: ") + ResponseRefusal(response);
    AskPowerManagement();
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
    WatchHolder(service);
    if (m_onKeeper)
        m_onKeeper(keeper, QString());
}

void DBusSleepInhibitor::WatchHolder(const QString& service)
{
    if (m_holderWatch)
        return;
    m_holderWatch =
        new QDBusServiceWatcher(service, Bus(), QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_holderWatch, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { HolderLeft(); });
}

void DBusSleepInhibitor::HolderLeft()
{
    if (m_state != State::Held && m_state != State::AwaitingGrant)
        return;
    m_holderWatch->deleteLater();
    m_holderWatch = nullptr;
    m_responseTimer.stop();
    StopListening();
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

// Heard from any sender and checked against the portal's answer: a subscription naming the
// portal's well-known name would have the bus library look its owner up and wait for the bus's
// answer. Subscribing itself only hands a match rule to the bus library's own thread.
void DBusSleepInhibitor::ListenForResponse(const QString& handle)
{
    StopListening();
    if (Bus().connect(QString(), handle, RequestInterface, QStringLiteral("Response"), this,
                      SLOT(PortalResponded(QDBusMessage))))
        m_listenedHandle = handle;
}

void DBusSleepInhibitor::StopListening()
{
    if (m_listenedHandle.isEmpty())
        return;
    Bus().disconnect(QString(), m_listenedHandle, RequestInterface, QStringLiteral("Response"),
                     this, SLOT(PortalResponded(QDBusMessage)));
    m_listenedHandle.clear();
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
