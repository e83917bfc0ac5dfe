/*
 * Draws a caption and, with auto-size on, fits the control to it. A new caption is measured before
 * the repaint is scheduled; a new colour needs the repaint alone, and an unchanged value does
 * neither.
 */
#include "TLabel.h"

#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel(QWidget* parent, const TLabelProps& props)
    : ClickableWidget(parent, props.onClick, props.onMouseMove),
      m_caption(QString::fromUtf8(props.caption)), m_color(props.font.qcolor()),
      m_autoSize(props.autoSize), m_wordWrap(props.wordWrap)
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    SetCursorAndHint(this, props.cursor, props.hint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Measures with the font and, when wrapping, the width set above, so it must follow both.
    AdjustBounds();
    setVisible(props.visible);
}

void TLabel::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    AdjustBounds();
    update();
}

void TLabel::SetFontColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TLabel::AdjustBounds()
{
    if (!m_autoSize)
        return;
    const QFontMetrics fm(font());
    if (m_wordWrap) {
        // The width decides the line breaks; 10000 is just ample height, and the measured height
        // becomes the label's.
        const QRect r = fm.boundingRect(QRect(0, 0, width(), 10000), Qt::TextWordWrap, m_caption);
        resize(width(), r.height());
    } else {
        resize(fm.horizontalAdvance(m_caption), fm.height());
    }
}

void TLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_color);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (m_wordWrap ? Qt::TextWordWrap : 0);
    p.drawText(rect(), flags, m_caption);
}
