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
    SoundOutput outputNow; // what output() says for an open device
    int outputChecks = 0;
    QStringList calls;
    MciHeardAt cuedAt{};          // the moment of the last cue
    bool withdrawTooLate = false; // a withdrawn cue had already sounded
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
        m_outputNotice = nullptr;
        m_heard = nullptr;
        return MciOk;
    }
    SoundOutput output(MciDeviceId id) const override
    {
        return openDevices.count(id) ? outputNow : SoundOutput{};
    }
    MciResult checkOutput(MciDeviceId id, OutputNotice notice) override
    {
        ++outputChecks;
        if (!openDevices.count(id))
            return MciInvalidDevice;
        m_outputNotice = std::move(notice);
        return MciOk;
    }
    // The sound server's answer to the last checkOutput arrives, if it is still awaited (a close
    // drops it).
    void answerOutput(const SoundOutput& answer)
    {
        if (auto notice = std::move(m_outputNotice))
            notice(answer);
        m_outputNotice = nullptr;
    }
    void cue(MciDeviceId, MciHeardAt at) override
    {
        Note(QStringLiteral("cue"));
        cuedAt = at;
    }
    bool withdrawCue(MciDeviceId) override
    {
        Note(QStringLiteral("withdraw"));
        return withdrawTooLate;
    }
    void tellHeard(MciDeviceId, MciPlayHeard notice) override { m_heard = std::move(notice); }
    // The server reports the play's first sample heard at `at`.
    void heard(MciHeardAt at)
    {
        if (m_heard)
            m_heard(at);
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
    OutputNotice m_outputNotice;
    MciPlayHeard m_heard;
};
