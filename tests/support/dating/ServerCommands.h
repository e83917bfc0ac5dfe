// Commands to the sound server over a connection opened ahead, for a test that changes the
// outputs at a chosen moment: a pactl run takes tens of milliseconds to start and connect.
#pragma once

#include <cstdint>
#include <string>

struct pa_context;
struct pa_threaded_mainloop;

class ServerCommands
{
public:
    ServerCommands() = default;
    ~ServerCommands();
    ServerCommands(const ServerCommands&) = delete;
    ServerCommands& operator=(const ServerCommands&) = delete;

    // Connects to the client library's default server; false with a message when it cannot.
    bool Connect(std::string& error);
    // Unloads a module (an output loaded with module-null-sink: unplugged); returns once the
    // server has done it, false when it refused.
    bool UnloadModule(std::uint32_t index);

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_done = false;
    bool m_ok = false;
};
