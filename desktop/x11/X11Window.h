#pragma once

#include <QMargins>

class QWidget;

// What the desktop's window manager is told about a window beyond what Qt says, on X11 only
// (elsewhere these do nothing).
namespace X11Window {

// Marks a window as owned by another one (WM_TRANSIENT_FOR).
void SetOwner(QWidget* window, QWidget* owner);
// Keeps a mapped window off the taskbar, or puts it back (_NET_WM_STATE_SKIP_TASKBAR).
void SetSkipTaskbar(QWidget* window, bool skip);

// Makes the window's next mapping a normal one: a window minimised by the program and restored
// by the window manager would otherwise be mapped minimised again (WM_HINTS initial state).
void ClearIconicHint(QWidget* window);

// The frame the window manager will put around the window (_NET_REQUEST_FRAME_EXTENTS), asked
// before the window is first mapped; zero margins when there is none or no manager answers.
QMargins FrameExtents(QWidget* window);

} // namespace X11Window
