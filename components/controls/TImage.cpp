/*
 * Shows the picture last given to SetPicture, which schedules the repaint; a null picture draws
 * nothing, and the control's size never follows the picture's.
 */
#include "TImage.h"

#include <QPainter>

TImage::TImage(QWidget* parent, const TImageProps& props) : ClickableWidget(parent, props.onClick)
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
