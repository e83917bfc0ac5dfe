#pragma once

#include "MultimediaService.h"

#include <QString>
#include <QStringList>

#include <set>

// A scripted multimedia service: results are set by the test, calls are logged, and the sound
// "plays" until finish() is called. With logCalls off it is a silent service that only counts
// its plays, for runs too long to keep a log.
class FakeMultimediaService : public IMultimediaService
{
public:
    MciResult openResult = MciOk;
    MciResult playResult = MciOk; // returned by play() itself
    MciResult closeResult = MciOk;
    std::int64_t length = 1000;
    std::int64_t position = 0;
    bool sounding = false;
    int playsStarted = 0; // plays that started the sound from the current position
    int plays = 0;        // every call of play()
    bool logCalls = true;
    QStringList calls;
    std::set<MciDeviceId> openDevices;

    MciResult open(const QString& path, MciDeviceId& id) override
    {
        Note(QStringLiteral("open ") + path);
        if (openResult != MciOk)
            return openResult;
        id = m_nextId++;
        openDevices.insert(id);
        position = 0;
        sounding = false;
        return MciOk;
    }
    MciResult status(MciDeviceId, std::int64_t& pos, std::int64_t& len) override
    {
        Note(QStringLiteral("status"));
        pos = position;
        len = length;
        return MciOk;
    }
    MciResult seekToStart(MciDeviceId) override
    {
        Note(QStringLiteral("seek"));
        position = 0;
        return MciOk;
    }
    MciResult play(MciDeviceId, MciPlayEnd onEnd) override
    {
        ++plays;
        Note(QStringLiteral("play"));
        if (playResult != MciOk)
            return playResult;
        if (!sounding)
            ++playsStarted;
        sounding = true;
        m_onEnd = std::move(onEnd);
        return MciOk;
    }
    MciResult close(MciDeviceId id) override
    {
        Note(QStringLiteral("close %1").arg(id));
        if (closeResult != MciOk)
            return closeResult;
        openDevices.erase(id);
        sounding = false;
        m_onEnd = nullptr;
        return MciOk;
    }
    QString errorText(MciResult code) const override
    {
        return QStringLiteral("fake text %1").arg(code);
    }

    // The play ends, as the service tells it later from the event loop: MciOk when the sound
    // reached its end, else the failure found after play() had returned.
    void finish(MciResult result = MciOk)
    {
        sounding = false;
        if (result == MciOk)
            position = length;
        if (auto done = std::move(m_onEnd))
            done(result);
        m_onEnd = nullptr;
    }

private:
    void Note(const QString& call)
    {
        if (logCalls)
            calls << call;
    }

    MciDeviceId m_nextId = 1;
    MciPlayEnd m_onEnd;
};
