#pragma once

#include "Events.h"

#include <QWidget>

// A control that reports clicks and pointer moves to its handlers through the dispatch point.
// A click is a left press and release both on the control; the pointer is followed only while
// a move handler is set at construction.
class ClickableWidget : public QWidget
{
    Q_OBJECT

public:
    ClickableWidget(QWidget* parent, TNotifyEvent onClick, TMouseMoveEvent onMouseMove = {});

    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
