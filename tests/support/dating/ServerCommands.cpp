// Commands to the sound server over a connection opened ahead.
#include "ServerCommands.h"

#include <pulse/pulseaudio.h>

ServerCommands::~ServerCommands()
{
    if (!m_loop)
        return;
    // Stopping joins the loop's thread, so it must be done without the lock held; after it the
    // context can be taken down with no callback running.
    pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

bool ServerCommands::Connect(std::string& error)
{
    m_loop = pa_threaded_mainloop_new();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "morvando-test-commands");
    pa_context_set_state_callback(
        m_context,
        [](pa_context*, void* self) {
            pa_threaded_mainloop_signal(static_cast<ServerCommands*>(self)->m_loop, 0);
        },
        this);
    // Held before the thread starts, so that no state change is signalled between reading the
    // state and waiting for it; the wait lets go of the lock.
    pa_threaded_mainloop_lock(m_loop);
    bool good = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0 &&
                pa_threaded_mainloop_start(m_loop) >= 0;
    while (good) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            good = false;
        else
            pa_threaded_mainloop_wait(m_loop);
    }
    if (!good)
        error = std::string("no connection to the sound server: ") +
                pa_strerror(pa_context_errno(m_context));
    pa_threaded_mainloop_unlock(m_loop);
    return good;
}

bool ServerCommands::UnloadModule(std::uint32_t index)
{
    pa_threaded_mainloop_lock(m_loop);
    m_done = false;
    // The callback runs on the loop's thread with the lock held, so the two flags need no other
    // guard.
    pa_operation* op = pa_context_unload_module(
        m_context, index,
        [](pa_context*, int success, void* userdata) {
            auto* self = static_cast<ServerCommands*>(userdata);
            self->m_ok = success != 0;
            self->m_done = true;
            pa_threaded_mainloop_signal(self->m_loop, 0);
        },
        this);
    // A lost connection cancels the operation without calling back; the state callback set in
    // Connect then wakes this wait.
    while (op && !m_done && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    if (op)
        pa_operation_unref(op);
    // m_ok may be left from an earlier call: after one success, a cancelled second call has m_ok
    // true but m_done false, and returns false.
    const bool ok = m_done && m_ok;
    pa_threaded_mainloop_unlock(m_loop);
    return ok;
}
