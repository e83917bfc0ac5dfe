#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own with a null sink "bell", so that a test can kill it and
// start it again without disturbing the server the other tests share. Where the tests run on
// a PipeWire session of their own instead, MORVANDO_SOUND_SERVER_CONTROL names the script that
// kills and starts that session's daemons, and the server is the one of PULSE_SERVER.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    Q_DISABLE_COPY_MOVE(PrivateSoundServer)

    static bool Available(); // pulseaudio and pactl are installed, or a control script is given
    QString Address() const { return m_address; }
    bool Start();            // returns once the server answers
    bool OnPipeWire() const; // PipeWire's pulse server, not PulseAudio
    void Kill();             // SIGKILL, as a crash would end it
    // SIGSTOP and SIGCONT: a server that hangs, its connections open, and comes back.
    void Pause();
    void Resume();

private:
    static QString Control();
    bool WaitForLowLatency() const; // the sink renders in short blocks again
    // Through the control script where one is given, else the signal to the server's process.
    void Signal(const QString& verb, int signal);

    QTemporaryDir m_temp;
    QDir m_dir;
    QString m_address;
    QProcess m_server;
    QProcess m_recorder; // keeps the idle null sink rendering in small blocks
};
