/*
 * Reads the system's wall clock as fractional seconds in a double.
 */
#include "RealNow.h"

#include <ctime>

double RealNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
