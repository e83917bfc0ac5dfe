#include "TimedMultimediaService.h"

#include <ctime>

double RealNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::uint32_t TimedMultimediaService::open(const QString& path, MciDeviceId& id)
{
    return m_inner.open(path, id);
}

std::uint32_t TimedMultimediaService::status(MciDeviceId id, std::int64_t& position,
                                             std::int64_t& length)
{
    return m_inner.status(id, position, length);
}

std::uint32_t TimedMultimediaService::seekToStart(MciDeviceId id)
{
    return m_inner.seekToStart(id);
}

std::uint32_t TimedMultimediaService::play(MciDeviceId id, std::function<void()> onComplete)
{
    m_plays.push_back(RealNow());
    return m_inner.play(id, std::move(onComplete));
}

std::uint32_t TimedMultimediaService::close(MciDeviceId id)
{
    return m_inner.close(id);
}

QString TimedMultimediaService::errorText(std::uint32_t code) const
{
    return m_inner.errorText(code);
}
