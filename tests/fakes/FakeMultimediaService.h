#pragma once

#include "MultimediaService.h"

#include <QString>
#include <QStringList>

#include <set>

// A scripted multimedia service: results are set by the test, calls are logged, and the sound
// "plays" until finish() is called.
class FakeMultimediaService : public IMultimediaService
{
public:
    std::uint32_t openResult = MciOk;
    std::uint32_t playResult = MciOk;
    std::uint32_t closeResult = MciOk;
    std::int64_t length = 1000;
    std::int64_t position = 0;
    bool sounding = false;
    int playsStarted = 0; // plays that started the sound from the current position
    QStringList calls;
    std::set<MciDeviceId> openDevices;

    std::uint32_t open(const QString& path, MciDeviceId& id) override
    {
        calls << QStringLiteral("open ") + path;
        if (openResult != MciOk)
            return openResult;
        id = m_nextId++;
        openDevices.insert(id);
        position = 0;
        sounding = false;
        return MciOk;
    }
    std::uint32_t status(MciDeviceId, std::int64_t& pos, std::int64_t& len) override
    {
        calls << QStringLiteral("status");
        pos = position;
        len = length;
        return MciOk;
    }
    std::uint32_t seekToStart(MciDeviceId) override
    {
        calls << QStringLiteral("seek");
        position = 0;
        return MciOk;
    }
    std::uint32_t play(MciDeviceId, std::function<void()> onComplete) override
    {
        calls << QStringLiteral("play");
        if (playResult != MciOk)
            return playResult;
        if (!sounding)
            ++playsStarted;
        sounding = true;
        m_onComplete = std::move(onComplete);
        return MciOk;
    }
    std::uint32_t close(MciDeviceId id) override
    {
        calls << QStringLiteral("close %1").arg(id);
        if (closeResult != MciOk)
            return closeResult;
        openDevices.erase(id);
        sounding = false;
        m_onComplete = nullptr;
        return MciOk;
    }
    QString errorText(std::uint32_t code) const override
    {
        return QStringLiteral("fake text %1").arg(code);
    }

    // The sound reaches its end and the completion notice is delivered.
    void finish()
    {
        sounding = false;
        position = length;
        if (auto done = std::move(m_onComplete))
            done();
        m_onComplete = nullptr;
    }

private:
    MciDeviceId m_nextId = 1;
    std::function<void()> m_onComplete;
};
