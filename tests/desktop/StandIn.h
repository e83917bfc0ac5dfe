#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <signal.h>

// A stand-in service process on the test's session bus (tests/desktop/StandInService.cpp):
// started with its options, the calls it recorded read back, signalled by its process id.
class StandIn
{
public:
    explicit StandIn(const QStringList& options)
    {
        m_process.setProgram(QStringLiteral(MORVANDO_STANDIN));
        m_process.setArguments(options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_ready = WaitFor([this] { return m_lines.contains(QStringLiteral("ready")); }, 10000);
        m_lines.removeAll(QStringLiteral("ready"));
    }
    ~StandIn()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        Signal(SIGCONT);
        Signal(SIGKILL);
        m_process.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(StandIn)

    bool Ready() const { return m_ready; }
    void Signal(int signal) { ::kill(static_cast<pid_t>(m_process.processId()), signal); }
    void Kill()
    {
        Signal(SIGKILL);
        m_process.waitForFinished(5000);
    }

    // The calls recorded so far, one line each.
    QStringList Calls()
    {
        Read();
        return m_lines;
    }
    // Runs the event loop until `done` holds or timeoutMs passed; returns whether it held.
    template <class Done> bool WaitFor(Done done, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            Read();
        }
        return done();
    }
    bool WaitForCalls(int count, int timeoutMs = 5000)
    {
        return WaitFor([this, count] { return m_lines.size() >= count; }, timeoutMs);
    }

private:
    void Read()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    QStringList m_lines;
    bool m_ready = false;
};
