/*
 * Talks to the X server and the window manager over the xcb connection that Qt already holds. Each
 * public function returns without effect when there is no such connection or a window passed to it
 * is null. Hints the program may set itself are written straight to the window as properties,
 * while taskbar state and frame size are asked of the manager by messages to the root window. xcb
 * buffers requests, so functions that only write end with a flush.
 */
#include "X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply, one round trip per name. The second argument 0 has a missing atom
// created, so NONE comes back only when the request fails. The reply is malloc'd by xcb and ours
// to free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t Root(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

// Looks through the first 1024 atoms of the manager's list; a failed read or an absent property
// counts as unsupported.
bool Supported(xcb_connection_t* c, xcb_atom_t atom)
{
    const auto cookie =
        xcb_get_property(c, 0, Root(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four, so 40 bytes are 10 atoms.
        const int n = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + n, atom) != atoms + n;
    }
    std::free(reply);
    return found;
}

// The message has room for five values, so data must hold no more; a shorter list leaves the rest
// zero.
void SendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    // The window manager selects these masks on the root window, which is how the event reaches
    // it.
    xcb_send_event(c, 0, Root(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

namespace X11Window {

void SetOwner(QWidget* window, QWidget* owner)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !owner)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto ownerId = static_cast<xcb_window_t>(owner->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                        32, 1, &ownerId);
    xcb_flush(c);
}

void SetSkipTaskbar(QWidget* window, bool skip)
{
    xcb_connection_t* c = Connection();
    if (!c || !window)
        return;
    // _NET_WM_STATE_ADD or _REMOVE; the last 1 says the request comes from an application.
    SendToRoot(c, static_cast<xcb_window_t>(window->winId()), Atom(c, "_NET_WM_STATE"),
               {skip ? 1U : 0U, Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), 0, 1});
}

QMargins FrameExtents(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !Supported(c, Atom(c, "_NET_REQUEST_FRAME_EXTENTS")))
        return {};
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    SendToRoot(c, id, Atom(c, "_NET_REQUEST_FRAME_EXTENTS"), {});
    // The manager answers by setting the property; a few milliseconds at most, asked once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Up to 100 reads with 2 ms between them: a manager that announces support but stays
        // silent holds the calling thread for at least 200 ms.
        const auto cookie = xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        std::uint32_t v[4] = {};
        // A property not set yet comes back with format 0, which keeps the loop going; 16 bytes
        // are four 32-bit values.
        const bool got = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
        if (got)
            std::memcpy(v, xcb_get_property_value(reply), sizeof v);
        std::free(reply);
        // QMargins takes left, top, right, bottom, hence the swapped middle: 1, 2, 30, 4 becomes
        // left 1, top 30, right 2, bottom 4.
        if (got) // left, right, top, bottom
            return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                            static_cast<int>(v[3]));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

void ClearIconicHint(QWidget* window)
{
    xcb_connection_t* c = Connection();
    // winId would create a native window that does not exist yet, so a widget without one is left
    // alone.
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr std::uint32_t StateHint = 2;
    constexpr std::uint32_t NormalState = 1;
    // The old hints are read first because the write below replaces the whole property; fields
    // missing from a short one stay zero.
    const auto cookie = xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::uint32_t hints[9] = {};
    if (reply && reply->format == 32) {
        const int n = std::min(9, xcb_get_property_value_length(reply) / 4);
        std::memcpy(hints, xcb_get_property_value(reply), static_cast<std::size_t>(n) * 4);
    }
    std::free(reply);
    // The flag in field 0 declares field 2, the initial state, as valid; without it the state
    // would be ignored.
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    xcb_flush(c);
}

} // namespace X11Window
