#pragma once

// The real time in seconds since the epoch, to the microsecond.
double RealNow();
