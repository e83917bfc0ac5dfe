// The media player the windows use: one sound file opened, played, cued and closed.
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
    // Called when a play fails after one that did not (once per run of failures), with the
    // service's text, as soon as the failure is known: at the call, or later from the event
    // loop. The program shows it in the error box without ending the handler.
    std::function<void(const QString&)> OnPlayError;
    // Called at the end of every play that failed after it had started, with the service's text.
    std::function<void(const QString&)> OnPlayFailed;
    // Called once for each play whose first sample the sound server reported heard, with when.
    std::function<void(MciHeardAt)> OnHeard;

    void Open();  // closes first; raises EMCIDeviceError with the service's text
    void Play();  // returns at once; raises EMCIDeviceError "No MCI device open" when closed
    void Close(); // a refused close is not reported; the player then still counts as open
    // Readies the next Play so that its sound is heard from `at` (within the next second or
    // two); the Play called then takes it up. Reports nothing: a cue that cannot be met leaves
    // the Play to start the sound when it is called. Nothing happens when closed.
    void Cue(MciHeardAt at);
    // Withdraws the cue when no Play will take it up. True when that came too late: its sound
    // has started to go out and is heard whole.
    bool WithdrawCue();

    bool IsOpen() const { return m_deviceId != 0; }
    MciDeviceId DeviceID() const { return m_deviceId; }
    // The result of the last command; for a play, updated again when the play has ended.
    MciResult Error() const { return m_lastResult; }
    // From a play's start, reaching the server included, to its end.
    bool Playing() const { return m_playing; }

    // What a play now would go into, as last known (Unknown when closed); never waits.
    SoundOutput Output() const;
    // The same, told once from the event loop as soon as the service knows it; not told when the
    // player was closed or opened again meanwhile. Returns at once; nothing happens when closed.
    void CheckOutput(OutputNotice notice);

private:
    void Rewind(); // to the start when AutoRewind is on and the last play reached the end
    void PlayEnded(std::uint64_t serial, MciResult result);
    void PlayFailed(MciResult result);

    IMultimediaService* m_service;
    MciDeviceId m_deviceId = 0;
    MciResult m_lastResult = MciOk;
    bool m_playing = false;
    bool m_playFailing = false;
    std::uint64_t m_playSerial = 0;
};
