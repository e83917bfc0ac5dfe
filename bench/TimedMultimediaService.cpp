/*
 * Wraps a multimedia service so that a benchmark can date play calls and switch cueing off, while
 * results, callbacks and device ids pass through unchanged.
 */
#include "TimedMultimediaService.h"

#include <utility>

MciResult TimedMultimediaService::open(const QString& path, MciDeviceId& id)
{
    return m_inner.open(path, id);
}

MciResult TimedMultimediaService::status(MciDeviceId id, std::int64_t& position,
                                         std::int64_t& length)
{
    return m_inner.status(id, position, length);
}

MciResult TimedMultimediaService::seekToStart(MciDeviceId id)
{
    return m_inner.seekToStart(id);
}

MciResult TimedMultimediaService::play(MciDeviceId id, MciPlayEnd onEnd)
{
    // The entry stays even if the inner play fails, so the list counts attempts. Entries are only
    // appended, which lets a caller save the size beforehand and use it as the index of the next
    // play.
    m_plays.push_back(RealNow());
    return m_inner.play(id, std::move(onEnd));
}

MciResult TimedMultimediaService::close(MciDeviceId id)
{
    return m_inner.close(id);
}

SoundOutput TimedMultimediaService::output(MciDeviceId id) const
{
    return m_inner.output(id);
}

MciResult TimedMultimediaService::checkOutput(MciDeviceId id, OutputNotice notice)
{
    return m_inner.checkOutput(id, std::move(notice));
}

QString TimedMultimediaService::errorText(MciResult code) const
{
    return m_inner.errorText(code);
}

void TimedMultimediaService::cue(MciDeviceId id, MciHeardAt at)
{
    // The caller gets no sign that a cue was dropped; withdrawCue is still forwarded either way.
    if (cues)
        m_inner.cue(id, at);
}

bool TimedMultimediaService::withdrawCue(MciDeviceId id)
{
    return m_inner.withdrawCue(id);
}

void TimedMultimediaService::tellHeard(MciDeviceId id, MciPlayHeard heard)
{
    m_inner.tellHeard(id, std::move(heard));
}
