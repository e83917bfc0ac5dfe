// A stand-in for the desktop's services on a private session bus: the desktop portal's Inhibit
// and Request (--portal) and org.freedesktop.PowerManagement's Inhibit (--power). It answers
// as the real ones do and writes one line per call to standard output, "ready" once it owns
// its names. A test stops it (SIGSTOP) or kills it by its process id.
//
// The portal answers Inhibit with its request object, named after the caller and its
// handle_token as the real portal names it, and then sends that object's Response:
// --response=N sends N (0, the default, grants; 1 the user cancelled; 2 refused),
// --response=none sends none, as a portal does that drops a request its permissions deny
// without a word, or whose desktop never answers; --response-delay=MS sends it that much later
// than the answer.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <utility>

namespace {

void Record(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The value of "--NAME=VALUE" among the options, or fallback.
QString Option(const QStringList& options, const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& option : options) {
        if (option.startsWith(prefix))
            return option.mid(prefix.size());
    }
    return fallback;
}

class StandIn : public QDBusVirtualObject
{
public:
    StandIn(QString response, int responseDelayMs)
        : m_response(std::move(response)), m_responseDelayMs(responseDelayMs)
    {
    }

    QString introspect(const QString& /*path*/) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString call = message.interface() + QLatin1Char('.') + message.member();
        const QList<QVariant> args = message.arguments();
        QDBusMessage reply = message.createReply();
        if (call == QLatin1String("org.freedesktop.portal.Inhibit.Inhibit") && args.size() == 3) {
            const auto options = qdbus_cast<QVariantMap>(args.at(2));
            QString token = options.value(QStringLiteral("handle_token")).toString();
            if (token.isEmpty())
                token = QStringLiteral("t%1").arg(++m_calls);
            QString sender = message.service().mid(1);
            sender.replace(QLatin1Char('.'), QLatin1Char('_'));
            const QString handle =
                QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
            Record(QStringLiteral("portal.Inhibit (%1) window='%2' flags=%3 reason='%4' -> %5")
                       .arg(message.signature(), args.at(0).toString())
                       .arg(args.at(1).toUInt())
                       .arg(options.value(QStringLiteral("reason")).toString(), handle));
            reply << QVariant::fromValue(QDBusObjectPath(handle));
            connection.send(reply);
            if (m_response != QLatin1String("none"))
                Respond(connection, message.service(), handle);
            return true;
        } else if (call == QLatin1String("org.freedesktop.portal.Request.Close")) {
            Record(QStringLiteral("portal.Close ") + message.path());
        } else if (call == QLatin1String("org.freedesktop.PowerManagement.Inhibit.Inhibit") &&
                   args.size() == 2) {
            const uint cookie = ++m_calls;
            Record(QStringLiteral("power.Inhibit (%1) application='%2' reason='%3' -> %4")
                       .arg(message.signature(), args.at(0).toString(), args.at(1).toString())
                       .arg(cookie));
            reply << cookie;
        } else if (call == QLatin1String("org.freedesktop.PowerManagement.Inhibit.UnInhibit")) {
            Record(QStringLiteral("power.UnInhibit (%1) %2")
                       .arg(message.signature())
                       .arg(args.value(0).toUInt()));
        } else {
            Record(QStringLiteral("unknown ") + call + QLatin1Char(' ') + message.path());
            return false;
        }
        connection.send(reply);
        return true;
    }

private:
    // The request's Response, to the caller alone as the real portal sends it.
    void Respond(const QDBusConnection& connection, const QString& caller, const QString& handle)
    {
        QTimer::singleShot(m_responseDelayMs, [connection, caller, handle, this] {
            QDBusMessage response = QDBusMessage::createTargetedSignal(
                caller, handle, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            response << m_response.toUInt() << QVariantMap();
            // Recorded before it is sent: a test that has an answer from the program can tell
            // whether the Response had come first.
            Record(QStringLiteral("portal.Response %1 %2").arg(m_response, handle));
            connection.send(response);
        });
    }

    QString m_response;
    int m_responseDelayMs;
    uint m_calls = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList options = app.arguments().mid(1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Record(QStringLiteral("no bus: ") + bus.lastError().message());
        return 1;
    }
    StandIn standIn(Option(options, QStringLiteral("response"), QStringLiteral("0")),
                    Option(options, QStringLiteral("response-delay"), QStringLiteral("0")).toInt());
    const struct
    {
        const char* option;
        const char* service;
        const char* path;
    } services[] = {
        {"--portal", "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"},
        {"--power", "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement"},
    };
    for (const auto& service : services) {
        if (!options.contains(QLatin1String(service.option)))
            continue;
        if (!bus.registerVirtualObject(QLatin1String(service.path), &standIn,
                                       QDBusConnection::SubPath) ||
            !bus.registerService(QLatin1String(service.service))) {
            Record(QStringLiteral("cannot own ") + QLatin1String(service.service));
            return 1;
        }
    }
    Record(QStringLiteral("ready"));
    return app.exec();
}
