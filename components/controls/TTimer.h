#pragma once

#include "Events.h"

#include <QObject>
#include <QTimer>

#include <functional>

struct TTimerProps
{
    const char* name;
    int interval = 1000;
    bool enabled = true;
    TNotifyEvent onTimer = {};
};

// A timer ticking on the event loop. Enabling a disabled timer starts a new period; setting
// the state it already has changes nothing. A tick whose handler raised an error keeps ticking.
class TTimer : public QObject
{
    Q_OBJECT

public:
    TTimer(QObject* owner, const TTimerProps& props);
    Q_DISABLE_COPY_MOVE(TTimer)

    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // Locks the ticks to the turn of the second: each tick comes offsetMs after a whole second
    // of the clock that msecOfSecond reads, so the ticks never drift. Interval 1000 only.
    void AlignToSecond(int offsetMs, std::function<int()> msecOfSecond);

    // Runs the handler as a tick would (tests drive ticks this way).
    void Tick();

    TNotifyEvent OnTimer;

private:
    void Arm();

    QTimer m_timer;
    int m_interval = 1000;
    bool m_enabled = false;
    int m_offsetMs = -1; // -1: free-running
    std::function<int()> m_msecOfSecond;
};
