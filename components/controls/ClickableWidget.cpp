/*
 * Turns mouse events into calls of OnClick and OnMouseMove, using m_pressed to join a press to its
 * release.
 */
#include "ClickableWidget.h"

#include "Dispatch.h"

#include <QMouseEvent>

#include <utility>

ClickableWidget::ClickableWidget(QWidget* parent, TNotifyEvent onClick, TMouseMoveEvent onMouseMove)
    : QWidget(parent), OnClick(std::move(onClick)), OnMouseMove(std::move(onMouseMove))
{
    // Without tracking, moves arrive only while a button is held; a handler assigned later does
    // not turn it on.
    if (OnMouseMove)
        setMouseTracking(true);
}

void ClickableWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void ClickableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared after every release, so one press gives at most one click.
    m_pressed = false;
    if (click && OnClick)
        Dispatch([this] { OnClick(this); });
    else
        QWidget::mouseReleaseEvent(event);
}

void ClickableWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) {
        const QPoint pos = event->position().toPoint();
        const auto mods = event->modifiers();
        Dispatch([this, pos, mods] { OnMouseMove(this, mods, pos.x(), pos.y()); });
    }
    QWidget::mouseMoveEvent(event);
}
