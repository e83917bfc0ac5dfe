/*
 * Paints a stored picture unscaled and turns a left press followed by a left release inside the
 * control into OnClick. The press handler only sets m_pressed; the release handler judges the
 * click and clears it.
 */
#include "TImage.h"

#include "TApplication.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent, const TImageProps& props) : QWidget(parent), OnClick(props.onClick)
{
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    SetCursorAndHint(this, props.cursor, props.hint);
}

void TImage::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before OnClick is dispatched, so the handler finds no press still pending.
    m_pressed = false;
    if (click && OnClick)
        Dispatch([this] { OnClick(this); });
    else
        QWidget::mouseReleaseEvent(event);
}
