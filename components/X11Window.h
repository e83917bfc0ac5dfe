#pragma once

class QWidget;

// What the desktop's window manager is told about a window beyond what Qt says, on X11 only
// (elsewhere these do nothing).
namespace X11Window {

// Marks a window as owned by another one (WM_TRANSIENT_FOR).
void SetOwner(QWidget* window, QWidget* owner);
// Keeps a mapped window off the taskbar, or puts it back (_NET_WM_STATE_SKIP_TASKBAR).
void SetSkipTaskbar(QWidget* window, bool skip);

} // namespace X11Window
