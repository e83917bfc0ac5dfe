#pragma once

#include "MultimediaService.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

// The hidden media player: opens one file at a time through the multimedia service and plays it.
class TMediaPlayer : public QObject
{
public:
    explicit TMediaPlayer(QObject* owner, IMultimediaService* service = nullptr);
    ~TMediaPlayer() override; // closes an open device
    Q_DISABLE_COPY_MOVE(TMediaPlayer)

    QString FileName;
    bool AutoRewind = true;
    // Called when a play is refused after one that was not (once per run of failures), with the
    // service's text; the program shows it in the error box without ending the handler.
    std::function<void(const QString&)> OnPlayError;

    void Open();  // closes first; raises EMCIDeviceError with the service's text
    void Play();  // raises EMCIDeviceError "No MCI device open" when closed
    void Close(); // a refused close is not reported; the player then still counts as open

    bool IsOpen() const { return m_deviceId != 0; }
    MciDeviceId DeviceID() const { return m_deviceId; }
    std::uint32_t Error() const { return m_lastResult; }
    bool Playing() const { return m_playing; }

private:
    IMultimediaService* m_service;
    MciDeviceId m_deviceId = 0;
    std::uint32_t m_lastResult = 0;
    bool m_playing = false;
    bool m_playFailing = false;
};
