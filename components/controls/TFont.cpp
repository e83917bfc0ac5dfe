/*
 * Turns the font description into Qt objects; the height is set in pixels, independent of the font
 * DPI.
 */
#include "TFont.h"

#include "Colors.h"

#include <QString>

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
    return color.isValid() ? color : clWindowText();
}
