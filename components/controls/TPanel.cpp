/*
 * Paints a panel as nested frames around a caption, working inwards on one rectangle. The
 * constructor copies the props, with the button face standing in for an invalid colour, and places
 * the widget. Each paint then takes the edge, outer bevel, border gap and inner bevel off the
 * rectangle in turn and centres the caption in what remains. ClientOrigin reports the edge's inset
 * alone, without bevels or border.
 */
#include "TPanel.h"

#include "Colors.h"

#include <QPainter>

namespace {

constexpr int EdgeWidth = 2;

// Draws a bevel of the given width inside r and returns the rectangle inside it.
QRect DrawBevel(QPainter& p, QRect r, TBevel bevel, int width)
{
    // A None bevel takes no room, whatever the width passed in.
    if (bevel == TBevel::None)
        return r;
    const QColor light = bevel == TBevel::Raised ? clBtnHighlight() : clBtnShadow();
    const QColor dark = bevel == TBevel::Raised ? clBtnShadow() : clBtnHighlight();
    for (int i = 0; i < width; ++i) {
        p.setPen(light);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        // Drawn second, the dark lines own the top-right and bottom-left corner pixels.
        p.setPen(dark);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        // Each pass moves one pixel in: width 2 turns 100 by 50 into 96 by 46.
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

} // namespace

TPanel::TPanel(QWidget* parent, const TPanelProps& props)
    : ClickableWidget(parent, props.onClick, props.onMouseMove),
      m_caption(QString::fromUtf8(props.caption)),
      m_color(props.color.isValid() ? props.color : clBtnFace()), m_fontColor(props.font.qcolor()),
      m_paintsColor(props.paintsColor), m_edge(props.edge), m_outer(props.bevelOuter),
      m_inner(props.bevelInner), m_bevelWidth(props.bevelWidth), m_borderWidth(props.borderWidth),
      m_alignClient(props.align == TAlign::Client)
{
    setFont(props.font.qfont());
    if (m_alignClient && parent) {
        setObjectName(QString::fromLatin1(props.name));
        // The leading :: picks the free function, which the member of the same name would
        // otherwise hide.
        setGeometry(QRect(::ClientOrigin(parent), parent->size()));
    } else {
        PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    }
    SetCursorAndHint(this, props.cursor, props.hint);
}

QPoint TPanel::ClientOrigin() const
{
    const int e = m_edge == TPanelEdge::None ? 0 : EdgeWidth;
    return {e, e};
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    if (m_paintsColor)
        p.fillRect(r, m_color);
    // The system edge, outside the client area.
    if (m_edge == TPanelEdge::Flat) {
        p.setPen(clBtnShadow());
        // With a one-pixel pen drawRect reaches one pixel past its width and height, hence the
        // extra -1 at right and bottom.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(clBtnHighlight());
        p.drawRect(r.adjusted(1, 1, -2, -2));
        r.adjust(EdgeWidth, EdgeWidth, -EdgeWidth, -EdgeWidth);
    } else if (m_edge == TPanelEdge::ClientEdge) {
        // This pixel and the hand-drawn one below must add up to EdgeWidth, which ClientOrigin
        // reports.
        r = DrawBevel(p, r, TBevel::Lowered, 1);
        p.setPen(QColor(64, 64, 64));
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(clBtnFace());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
    r = DrawBevel(p, r, m_outer, m_bevelWidth);
    if (m_paintsColor)
        p.fillRect(r, m_color);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    r = DrawBevel(p, r, m_inner, m_bevelWidth);
    if (!m_caption.isEmpty()) {
        p.setPen(m_fontColor);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, m_caption);
    }
}
