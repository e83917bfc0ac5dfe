#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <sys/types.h>

// A session bus of the test's own (dbus-daemon on session-bus.conf: no service is activated,
// and it is not the bus of the suite's sound server), made the process's
// session bus through DBUS_SESSION_BUS_ADDRESS. Start it before anything in the process reaches
// the session bus: Qt keeps its first connection. Stopped by its own process id.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Running() const { return m_pid > 0; }
    const QByteArray& Address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QByteArray m_address;
    pid_t m_pid = -1;
};
