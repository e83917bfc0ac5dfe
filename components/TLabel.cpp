/*
 * Draws a caption and reports left clicks and pointer moves through its handlers. The constructor
 * and SetCaption both pass through AdjustBounds, which resizes the label only when m_autoSize is
 * set; painting then uses the same font and wrap mode that were measured.
 */
#include "TLabel.h"

#include "TApplication.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TLabel::TLabel(QWidget* parent, const TLabelProps& props)
    : QWidget(parent), OnClick(props.onClick), OnMouseMove(props.onMouseMove),
      m_caption(QString::fromUtf8(props.caption)), m_color(props.font.qcolor()),
      m_autoSize(props.autoSize), m_wordWrap(props.wordWrap)
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    SetCursorAndHint(this, props.cursor, props.hint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is held.
    if (OnMouseMove)
        setMouseTracking(true);
    // Comes after the font and the placement, because it measures with font() and, when wrapping,
    // keeps the width the label already has.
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
        // Wrapping keeps the width and lets the height follow the text; 10000 only gives the
        // layout ample room downwards.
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

void TLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && OnClick)
        Dispatch([this] { OnClick(this); });
    else
        QWidget::mouseReleaseEvent(event);
}

void TLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) {
        // Position and modifiers are copied out, so the handler does not depend on the event
        // object.
        const QPoint pos = event->position().toPoint();
        const auto mods = event->modifiers();
        Dispatch([this, pos, mods] { OnMouseMove(this, mods, pos.x(), pos.y()); });
    }
    QWidget::mouseMoveEvent(event);
}
