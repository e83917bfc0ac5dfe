/*
 * Replaces the style's group box drawing with two passes of lines, shadow first and highlight one
 * pixel down and right, then writes the caption into the gap left in the top line.
 */
#include "TGroupBox.h"

#include "Colors.h"
#include "ControlProps.h"

#include <QFontMetrics>
#include <QPainter>

TGroupBox::TGroupBox(QWidget* parent, const TGroupBoxProps& props)
    : QGroupBox(QString::fromUtf8(props.caption), parent), m_fontColor(props.font.qcolor())
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    setFocusPolicy(Qt::NoFocus);
}

void TGroupBox::paintEvent(QPaintEvent*)
{
    // An etched frame whose top runs through the middle of the caption, 8 px from the left.
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    const int gapLeft = 6;
    // A 40 px caption gives 8 + 40 + 2 = 50: the top line stops at 6 and resumes at 50.
    const int gapRight = 8 + fm.horizontalAdvance(title()) + 2;
    // Room for the shifted second pass: at width 100, r is 98 and the highlight falls on 99, the
    // last column.
    const int r = width() - 2;
    const int b = height() - 2;
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(pass == 0 ? clBtnShadow() : clBtnHighlight());
        const int o = pass;
        p.drawLine(o, top + o, gapLeft + o, top + o);
        p.drawLine(gapRight + o, top + o, r + o, top + o);
        p.drawLine(o, top + o, o, b + o);
        p.drawLine(r + o, top + o, r + o, b + o);
        p.drawLine(o, b + o, r + o, b + o);
    }
    p.setPen(m_fontColor);
    p.setFont(font());
    p.drawText(QRect(8, 0, gapRight - 8, fm.height()), Qt::AlignLeft | Qt::AlignTop, title());
}
