#pragma once

#include <QPoint>

class QWidget;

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
