#pragma once

#include <functional>

// The one dispatch point of every event: runs the handler, and hands an exception that leaves
// it to the application's error box.
void Dispatch(const std::function<void()>& handler);
