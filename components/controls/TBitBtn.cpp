/*
 * Draws and runs a push button with a glyph beside its caption. A mouse click arrives through Qt's
 * clicked signal and Enter through keyPressEvent; both end in Click, which decides whether the
 * handler runs. Painting leaves just the bevel to the style and places glyph, caption and focus
 * frame itself, reading the enabled and pressed state afresh each time.
 */
#include "TBitBtn.h"

#include "Colors.h"
#include "Dispatch.h"
#include "TForm.h"
#include "TMaskEdit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

constexpr int GlyphSize = 18;
constexpr int GlyphSpacing = 4;

QPixmap Glyph(TBitBtnKind kind, bool enabled)
{
    const char* file = nullptr;
    if (kind == TBitBtnKind::OK)
        file = enabled ? ":/glyphs/ok.png" : ":/glyphs/ok-disabled.png";
    else
        file = enabled ? ":/glyphs/ignore.png" : ":/glyphs/ignore-disabled.png";
    return QPixmap(QString::fromLatin1(file));
}

} // namespace

TBitBtn::TBitBtn(QWidget* parent, const TBitBtnProps& props)
    : QPushButton(parent), OnClick(props.onClick), m_kind(props.kind),
      m_fontColor(props.font.qcolor())
{
    // Only a null caption falls back to the kind's own; an empty string stays empty.
    const char* caption =
        props.caption ? props.caption : (props.kind == TBitBtnKind::OK ? "OK" : "Ignore");
    setText(QString::fromUtf8(caption));
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    SetCursorAndHint(this, props.cursor, props.hint);
    setFocusPolicy(Qt::StrongFocus);
    // With auto-default on, QPushButton would click on Enter itself, so a held key would repeat
    // the click that keyPressEvent filters out.
    setAutoDefault(false);
    setEnabled(props.enabled);
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
    // The parent must already sit inside its TForm, or window() finds no form and nothing is
    // registered. A later OK button replaces an earlier one.
    if (props.kind == TBitBtnKind::OK) {
        if (auto* form = qobject_cast<TForm*>(window()))
            form->SetDefaultButton(this);
    }
}

void TBitBtn::Click()
{
    if (!isEnabled() || !OnClick || TMaskEdit::CheckPending())
        return;
    Dispatch([this] { OnClick(this); });
}

void TBitBtn::keyPressEvent(QKeyEvent* event)
{
    // Enter acts on the focused button itself.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        Click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TBitBtn::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, option);

    const QPixmap glyph = Glyph(m_kind, isEnabled());
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int total = GlyphSize + GlyphSpacing + textWidth;
    const int shift = isDown() ? 1 : 0;
    // At width 75 with a 15 px caption, total is 18 + 4 + 15 = 37, so the glyph starts at 19 and
    // the text at 41; pressed, both move by 1.
    const int x = (width() - total) / 2 + shift;
    p.drawPixmap(x, (height() - GlyphSize) / 2 + shift, glyph);
    const QRect textRect(x + GlyphSize + GlyphSpacing, shift, textWidth + 1, height());
    p.setFont(font());
    if (isEnabled()) {
        p.setPen(m_fontColor);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    } else {
        // The greyed caption: an embossed highlight under the grey text.
        p.setPen(clBtnHighlight());
        p.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text());
        p.setPen(clBtnShadow());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
