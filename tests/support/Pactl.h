#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <iostream>

// Asks a sound server through pactl (the test server of PULSE_SERVER when `server` is empty);
// false, with pactl's complaint on stderr, when it failed. `output` gets what it printed.
inline bool Pactl(const QStringList& arguments, QString* output = nullptr,
                  const QString& server = {})
{
    QProcess pactl;
    pactl.start(
        QStringLiteral("pactl"),
        (server.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--server"), server}) +
            arguments);
    const bool ok = pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit &&
                    pactl.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    if (!ok)
        std::cerr << "pactl " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                  << pactl.readAllStandardError().toStdString() << std::endl;
    return ok;
}

// Whether the test server is PipeWire's pulse server rather than PulseAudio, by its own name.
inline bool ServerIsPipeWire()
{
    static const bool pipeWire = [] {
        QString info;
        return Pactl({QStringLiteral("info")}, &info) && info.contains(QStringLiteral("PipeWire"));
    }();
    return pipeWire;
}
