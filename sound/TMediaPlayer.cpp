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
    if (m_lastResult != MciOk)
        throw EMCIDeviceError(m_service->errorText(m_lastResult).toStdString());
    m_deviceId = id;
    m_playing = false;
}

void TMediaPlayer::Play()
{
    if (m_deviceId == 0)
        throw EMCIDeviceError("No MCI device open");
    const MciDeviceId id = m_deviceId;
    if (AutoRewind) {
        std::int64_t position = 0;
        std::int64_t length = 0;
        if (m_service->status(id, position, length) == MciOk && position == length)
            m_service->seekToStart(id);
    }
    // The notice may arrive after this player was closed, reopened or destroyed.
    QPointer<TMediaPlayer> self(this);
    m_lastResult = m_service->play(id, [self, id] {
        if (self && self->m_deviceId == id)
            self->m_playing = false;
    });
    if (m_lastResult == MciOk) {
        m_playing = true;
        m_playFailing = false;
        return;
    }
    m_playing = false;
    if (m_playFailing)
        return;
    m_playFailing = true;
    if (OnPlayError)
        OnPlayError(m_service->errorText(m_lastResult));
}
