// Holds up every thread of the test's process at once, as a busy machine does.
#pragma once

#include <chrono>

// Runs for `span` with every thread of this process kept off the processor: all of them are
// put on one processor, where a real-time thread spins through the span; they are let back on
// every processor afterwards. The sound server, another process, runs on. False when the
// machine refuses a real-time thread (not root, no real-time budget): nothing was held.
bool HoldThisProcess(std::chrono::milliseconds span);
