// The media player the windows use, on top of the multimedia service.
#include "TMediaPlayer.h"

#include "MCIDeviceError.h"

#include <QPointer>

TMediaPlayer::TMediaPlayer(QObject* owner, IMultimediaService* service)
    : QObject(owner), m_service(service ? service : &SystemMultimediaService())
{
}

TMediaPlayer::~TMediaPlayer()
{
    Close();
}

void TMediaPlayer::Close()
{
    if (m_deviceId == 0)
        return;
    m_lastResult = m_service->close(m_deviceId);
    if (m_lastResult == MciOk) {
        m_deviceId = 0;
        m_playing = false;
    }
}

void TMediaPlayer::Open()
{
    Close();
    MciDeviceId id = 0;
    m_lastResult = m_service->open(FileName, id);
    // The id is stored only past this check, so when the close above went through, a refused open
    // leaves the player closed.
    if (m_lastResult != MciOk)
        throw EMCIDeviceError(m_service->errorText(m_lastResult).toStdString());
    m_deviceId = id;
    m_playing = false;
    QPointer<TMediaPlayer> self(this);
    m_service->tellHeard(id, [self, id](MciHeardAt at) {
        if (self && self->m_deviceId == id && self->OnHeard)
            self->OnHeard(at);
    });
}

void TMediaPlayer::Rewind()
{
    if (!AutoRewind)
        return;
    std::int64_t position = 0;
    std::int64_t length = 0;
    // Only a position exactly at the end is rewound: 5000 of 5000 seeks to the start, 3200 of 5000
    // plays on from there.
    if (m_service->status(m_deviceId, position, length) == MciOk && position == length)
        static_cast<void>(m_service->seekToStart(m_deviceId)); // a failed seek shows in the play
}

void TMediaPlayer::Cue(MciHeardAt at)
{
    if (m_deviceId == 0)
        return;
    Rewind();
    m_service->cue(m_deviceId, at);
}

bool TMediaPlayer::WithdrawCue()
{
    return m_deviceId != 0 && m_service->withdrawCue(m_deviceId);
}

void TMediaPlayer::Play()
{
    if (m_deviceId == 0)
        throw EMCIDeviceError("No MCI device open");
    const MciDeviceId id = m_deviceId;
    Rewind();
    // The end may be told after this player was closed, reopened or destroyed.
    QPointer<TMediaPlayer> self(this);
    // If play 4 is still running when play 5 starts, the end of play 4 comes back with serial 4
    // and cannot clear m_playing for play 5.
    const std::uint64_t serial = ++m_playSerial;
    m_lastResult = m_service->play(id, [self, id, serial](MciResult result) {
        if (self && self->m_deviceId == id)
            self->PlayEnded(serial, result);
    });
    if (m_lastResult == MciOk) {
        m_playing = true;
        return;
    }
    m_playing = false;
    PlayFailed(m_lastResult);
}

SoundOutput TMediaPlayer::Output() const
{
    return m_deviceId == 0 ? SoundOutput{} : m_service->output(m_deviceId);
}

void TMediaPlayer::CheckOutput(OutputNotice notice)
{
    if (m_deviceId == 0 || !notice)
        return;
    QPointer<TMediaPlayer> self(this);
    const MciDeviceId id = m_deviceId;
    static_cast<void>(m_service->checkOutput(
        id, [self, id, notice = std::move(notice)](const SoundOutput& output) {
            if (self && self->m_deviceId == id)
                notice(output);
        }));
}

void TMediaPlayer::PlayEnded(std::uint64_t serial, MciResult result)
{
    // The end of a play can be told after the next play has started; it then leaves the state
    // to that one, but a failure is still a failure.
    if (serial == m_playSerial) {
        m_playing = false;
        m_lastResult = result;
    }
    if (result == MciOk) {
        m_playFailing = false;
        return;
    }
    if (OnPlayFailed)
        OnPlayFailed(m_service->errorText(result));
    PlayFailed(result);
}

void TMediaPlayer::PlayFailed(MciResult result)
{
    // Set by the first failure and cleared only by a play that ends well: two failures, a good
    // play and another failure call OnPlayError twice.
    if (m_playFailing)
        return;
    m_playFailing = true;
    if (OnPlayError)
        OnPlayError(m_service->errorText(result));
}
