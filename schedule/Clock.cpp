#include "Clock.h"

#include "IClock.h"

namespace {

class SystemClock : public IClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

constinit const SystemClock g_systemClock;
constinit const IClock* g_clock = &g_systemClock;

} // namespace

QDateTime Now()
{
    return g_clock->now();
}

void SetClock(const IClock* clock)
{
    g_clock = clock ? clock : &g_systemClock;
}
