/*
 * Reads the application palette anew at each call, so the colours follow a change of palette; a
 * caller that stores one keeps the old value.
 */
#include "Colors.h"

#include <QApplication>
#include <QPalette>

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
// Unlike the others, this one comes from the disabled group.
QColor clGrayText()
{
    return SystemPalette().color(QPalette::Disabled, QPalette::Text);
}
