// A stand-in for the desktop's services on a private session bus: the desktop portal's Inhibit
// and Request (--portal) and org.freedesktop.PowerManagement's Inhibit (--power). It answers
// as the real ones do and writes one line per call to standard output, "ready" once it owns
// its names. A test stops it (SIGSTOP) or kills it by its process id.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

void Record(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class StandIn : public QDBusVirtualObject
{
public:
    QString introspect(const QString& /*path*/) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString call = message.interface() + QLatin1Char('.') + message.member();
        const QList<QVariant> args = message.arguments();
        QDBusMessage reply = message.createReply();
        if (call == QLatin1String("org.freedesktop.portal.Inhibit.Inhibit") && args.size() == 3) {
            const auto options = qdbus_cast<QVariantMap>(args.at(2));
            const QString handle =
                QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t%1").arg(++m_calls);
            Record(QStringLiteral("portal.Inhibit (%1) window='%2' flags=%3 reason='%4' -> %5")
                       .arg(message.signature(), args.at(0).toString())
                       .arg(args.at(1).toUInt())
                       .arg(options.value(QStringLiteral("reason")).toString(), handle));
            reply << QVariant::fromValue(QDBusObjectPath(handle));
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
    StandIn standIn;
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
