/*
 * Forks a dbus-daemon listening on a socket in a temporary folder, points the process's
 * environment at it, and on destruction ends and reaps that child by its pid. When the folder, the
 * fork or the wait for the socket fails, the pid stays or goes back to -1 and the environment is
 * left as it was.
 */
#include "PrivateSessionBus.h"

#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateSessionBus::PrivateSessionBus()
{
    if (!m_dir.isValid())
        return;
    const QByteArray config = MORVANDO_SESSION_BUS_CONF;
    const QByteArray socket = m_dir.filePath(QStringLiteral("bus")).toLocal8Bit();
    const QByteArray address = "unix:path=" + socket;
    const QByteArray configOption = "--config-file=" + config;
    const QByteArray addressOption = "--address=" + address;
    const pid_t pid = fork();
    if (pid == 0) {
        // Its notices (it may not raise its file limit as an unprivileged user) are no news.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("dbus-daemon", "dbus-daemon", configOption.constData(), addressOption.constData(),
               "--nofork", "--nopidfile", static_cast<char*>(nullptr));
        // Reached when exec fails; _exit keeps the forked copy from running the test's exit
        // handlers.
        _exit(127);
    }
    if (pid < 0)
        return;
    m_pid = pid;
    // Up to 500 looks 10 ms apart, about 5 seconds; a failed exec shows only as this running out.
    for (int i = 0; i < 500 && !QFileInfo::exists(QString::fromLocal8Bit(socket)); ++i)
        usleep(10000);
    if (!QFileInfo::exists(QString::fromLocal8Bit(socket))) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_address = address;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}
