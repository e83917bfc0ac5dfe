/*
 * Repeats a handler by re-arming a single-shot timer at every timeout, so each delay is worked out
 * afresh. Changes to the interval, enabled state or alignment go through Arm, which alone decides
 * the next delay.
 */
#include "TTimer.h"

#include "Dispatch.h"

TTimer::TTimer(QObject* owner, const TTimerProps& props)
    : QObject(owner), OnTimer(props.onTimer), m_interval(props.interval)
{
    setObjectName(QString::fromLatin1(props.name));
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The next period is armed before the handler runs, so the handler's duration is not added
        // to it and a handler that disables the timer stops that period too.
        Arm();
        Tick();
    });
    SetEnabled(props.enabled);
}

void TTimer::SetInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        Arm();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        Arm();
    else
        m_timer.stop();
}

void TTimer::AlignToSecond(int offsetMs, std::function<int()> msecOfSecond)
{
    m_offsetMs = offsetMs;
    m_msecOfSecond = std::move(msecOfSecond);
    if (m_enabled)
        Arm();
}

void TTimer::Arm()
{
    if (!m_enabled || m_interval <= 0) {
        m_timer.stop();
        return;
    }
    int delay = m_interval;
    if (m_offsetMs >= 0 && m_msecOfSecond) {
        // The next turn of the second, plus the offset; a tick that came a little early waits
        // for the turn it was meant for.
        const int ms = m_msecOfSecond();
        // At 300 ms with offset 50 the wait is 750; at 20 ms it comes to 1030 and is cut to 30.
        delay = 1000 - ms + m_offsetMs;
        if (delay > 1000)
            delay -= 1000;
    }
    m_timer.start(delay);
}

void TTimer::Tick()
{
    if (OnTimer)
        Dispatch([this] { OnTimer(this); });
}
