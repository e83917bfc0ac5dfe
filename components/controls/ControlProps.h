#pragma once

#include <QPoint>

class QWidget;

// How long a hint waits for the pointer to rest on its control (the program's style answers
// with it), and how long it stays up; it goes earlier when the pointer leaves the control.
constexpr int HintWakeUpMs = 500;
constexpr int HintShowMs = 2500;

// The mouse pointer over a control.
enum class TCursor
{
    Default,
    HandPoint
};

// Sets the standard properties every control shares: its name, place and size within the
// parent's client area, cursor and hint.
void PlaceControl(QWidget* control, const char* name, int left, int top, int width, int height);
void SetCursorAndHint(QWidget* control, TCursor cursor, const char* hint);
// Top-left of a parent's client area within the parent widget (inside a panel's system edge).
QPoint ClientOrigin(const QWidget* parent);
