#pragma once

#include <functional>

// The one dispatch point of every event: runs the handler, and hands an exception that leaves
// it to the host's error box (ControlHost), or to the log when there is no host.
void Dispatch(const std::function<void()>& handler);
