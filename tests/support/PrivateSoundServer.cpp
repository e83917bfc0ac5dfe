/*
 * Works in one of two modes, chosen by whether Control() names a script. With one, starts, kills
 * and signals go through the script; without, this object owns a pulseaudio child and a parec
 * child. Start() then launches the server, polls it with pactl until it answers, attaches the
 * recorder and waits for the sink's latency to fall. Kill() ends both children, and Start() may
 * follow it on the same socket path, so the address holds across restarts.
 */
#include "PrivateSoundServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace {

// A test that crashes (a sanitizer's abort) runs no destructor: its server and recorder end
// with it rather than outliving it and playing into the tests after it.
void EndWithTheTest(QProcess& process)
{
    // Runs in the child between fork and exec, and the setting survives the exec. The kernel sends
    // the signal when the thread that started the child ends, so start these from a thread that
    // lasts as long as the test.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

// m_dir takes its path from m_temp, so m_temp must stay declared before it.
PrivateSoundServer::PrivateSoundServer() : m_dir(m_temp.path())
{
    m_dir.mkpath(QStringLiteral("home"));
    m_dir.mkpath(QStringLiteral("runtime/pulse"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_address = Control().isEmpty()
                    ? QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"))
                    : qEnvironmentVariable("PULSE_SERVER");
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (!Control().isEmpty()) {
        // The session is shared with the rest of the test program: leave it running.
        QProcess::execute(Control(), {QStringLiteral("start")});
        return;
    }
    Kill();
}

QString PrivateSoundServer::Control()
{
    return qEnvironmentVariable("MORVANDO_SOUND_SERVER_CONTROL");
}

bool PrivateSoundServer::Available()
{
    if (!Control().isEmpty())
        return true;
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

bool PrivateSoundServer::Start()
{
    // Here the script's exit code alone decides; neither the pactl probe nor the latency wait
    // below is run.
    if (!Control().isEmpty())
        return QProcess::execute(Control(), {QStringLiteral("start")}) == 0;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
               m_dir.filePath(QStringLiteral("runtime/pulse")));
    // Keeps the shared server's address out of the child's environment; the test's own environment
    // is unchanged.
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(QProcess::nullDevice());
    EndWithTheTest(m_server);
    m_server.setProgram(QStringLiteral("pulseaudio"));
    // Staying in the foreground makes processId() the server's own, which Signal() and Kill() rely
    // on. With -n no default script is read, so "bell" is the one sink loaded, and the idle time
    // of -1 keeps the server up without clients.
    m_server.setArguments(
        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--disable-shm=yes"),
         QStringLiteral("--load=module-null-sink sink_name=bell rate=44100"),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
             m_dir.filePath(QStringLiteral("native"))});
    m_server.start();
    if (!m_server.waitForStarted(3000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // The limit is checked between probes: one begun at 4.9 s may still run its 3 s and succeed at
    // nearly 7.9 s.
    while (clock.elapsed() < 5000) {
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("pactl"),
                    {QStringLiteral("--server"), m_address, QStringLiteral("info")});
        if (probe.waitForFinished(3000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            // An idle null sink renders 2-second blocks, which would hold every sound's end.
            EndWithTheTest(m_recorder);
            m_recorder.setStandardOutputFile(QProcess::nullDevice());
            m_recorder.setStandardErrorFile(QProcess::nullDevice());
            m_recorder.start(QStringLiteral("parec"),
                             {QStringLiteral("--server"), m_address, QStringLiteral("-d"),
                              QStringLiteral("bell.monitor"), QStringLiteral("--latency-msec=10"),
                              QStringLiteral("--raw")});
            return m_recorder.waitForStarted(3000) && WaitForLowLatency();
        }
        QThread::msleep(50);
    }
    return false;
}

bool PrivateSoundServer::WaitForLowLatency() const
{
    // The sink renders the block it started before the recorder came: until it has, a stream
    // waits up to two seconds for its first read, and a play looks like one the output does not
    // take.
    static const QRegularExpression latency(QStringLiteral("Latency: (\\d+) usec"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QProcess sinks;
        sinks.start(QStringLiteral("pactl"), {QStringLiteral("--server"), m_address,
                                              QStringLiteral("list"), QStringLiteral("sinks")});
        if (sinks.waitForFinished(3000)) {
            const QRegularExpressionMatch match =
                latency.match(QString::fromUtf8(sinks.readAllStandardOutput()));
            // A reading of 1990000 usec keeps the loop waiting; 9000 is below 50000 and ends it.
            // The first latency in the listing is the one read.
            if (match.hasMatch() && match.captured(1).toLongLong() < 50000)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

bool PrivateSoundServer::OnPipeWire() const
{
    QProcess info;
    info.start(QStringLiteral("pactl"),
               {QStringLiteral("--server"), m_address, QStringLiteral("info")});
    // A pactl that does not finish in 3 seconds also gives false.
    return info.waitForFinished(3000) &&
           QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("PipeWire"));
}

void PrivateSoundServer::Pause()
{
    Signal(QStringLiteral("pause"), SIGSTOP);
}

void PrivateSoundServer::Resume()
{
    Signal(QStringLiteral("resume"), SIGCONT);
}

void PrivateSoundServer::Signal(const QString& verb, int signal)
{
    if (!Control().isEmpty()) {
        QProcess::execute(Control(), {verb});
        return;
    }
    // Without a running process processId() is 0, and kill(0, ...) would signal the test's own
    // process group.
    if (m_server.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_server.processId()), signal);
}

void PrivateSoundServer::Kill()
{
    if (!Control().isEmpty()) {
        QProcess::execute(Control(), {QStringLiteral("kill")});
        return;
    }
    // Waiting for each child lets its QProcess return to NotRunning, without which a later start()
    // would be refused.
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(3000);
    }
    if (m_server.state() == QProcess::NotRunning)
        return;
    // SIGKILL also ends a server stopped by Pause(), so no Resume() is needed first.
    m_server.kill();
    m_server.waitForFinished(3000);
}
