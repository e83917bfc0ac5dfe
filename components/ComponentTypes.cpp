/*
 * Turns the controls' colour, font, placement and hint settings into Qt calls. System colours are
 * read from the application palette on each call, so callers that keep the result miss a later
 * palette change.
 */
#include "ComponentTypes.h"

#include "TPanel.h"
#include "TStyle.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {
QPalette SystemPalette()
{
    return QApplication::palette();
}
} // namespace

QColor clBtnFace()
{
    return SystemPalette().color(QPalette::Active, QPalette::Button);
}
QColor clWindowText()
{
    return SystemPalette().color(QPalette::Active, QPalette::WindowText);
}
QColor clWindowFrame()
{
    return SystemPalette().color(QPalette::Active, QPalette::Shadow);
}
QColor clBtnShadow()
{
    return SystemPalette().color(QPalette::Active, QPalette::Dark);
}
QColor clBtnHighlight()
{
    return SystemPalette().color(QPalette::Active, QPalette::Light);
}
QColor clGrayText()
{
    return SystemPalette().color(QPalette::Disabled, QPalette::Text);
}

// The height is in pixels, not points, so the text size does not follow the screen's DPI.
QFont TFont::qfont() const
{
    QFont font(QString::fromLatin1(name));
    font.setPixelSize(height);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QColor TFont::qcolor() const
{
    // An unset colour is resolved here, at call time, rather than when the TFont is built.
    return color.isValid() ? color : clWindowText();
}

QPoint ClientOrigin(const QWidget* parent)
{
    if (const auto* panel = qobject_cast<const TPanel*>(parent))
        return panel->ClientOrigin();
    return {0, 0};
}

void PlaceControl(QWidget* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromLatin1(name));
    const QPoint origin = ClientOrigin(control->parentWidget());
    // With a client origin of (2, 2), left 10 and top 5 land at (12, 7) in the parent widget.
    control->setGeometry(origin.x() + left, origin.y() + top, width, height);
}

void SetCursorAndHint(QWidget* control, TCursor cursor, const char* hint)
{
    if (cursor == TCursor::HandPoint)
        control->setCursor(Qt::PointingHandCursor);
    // A null or empty hint leaves an earlier tooltip in place.
    if (hint && *hint) {
        control->setToolTip(QString::fromUtf8(hint));
        control->setToolTipDuration(HintShowMs);
    }
}
