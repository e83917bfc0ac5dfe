#pragma once

#include "MultimediaService.h"
#include "RealNow.h"

#include <vector>

// Forwards every call to another multimedia service and notes the real time of each play().
class TimedMultimediaService : public IMultimediaService
{
public:
    explicit TimedMultimediaService(IMultimediaService& inner) : m_inner(inner) {}

    MciResult open(const QString& path, MciDeviceId& id) override;
    MciResult status(MciDeviceId id, std::int64_t& position, std::int64_t& length) override;
    MciResult seekToStart(MciDeviceId id) override;
    MciResult play(MciDeviceId id, MciPlayEnd onEnd) override;
    MciResult close(MciDeviceId id) override;
    SoundOutput output(MciDeviceId id) const override;
    MciResult checkOutput(MciDeviceId id, OutputNotice notice) override;
    QString errorText(MciResult code) const override;
    void cue(MciDeviceId id, MciHeardAt at) override;
    bool withdrawCue(MciDeviceId id) override;
    void tellHeard(MciDeviceId id, MciPlayHeard heard) override;

    // Off: cues are dropped, so every sound starts when its play() is called.
    bool cues = true;

    // Real times (seconds since the epoch) of the play() calls, taken before forwarding.
    const std::vector<double>& Plays() const { return m_plays; }

private:
    IMultimediaService& m_inner;
    std::vector<double> m_plays;
};
