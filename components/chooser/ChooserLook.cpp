/*
 * Writes the font and colours from the properties into a control, changing a copy of its palette
 * that is set back at the end.
 */
#include "ChooserLook.h"

#include <QPalette>
#include <QWidget>

void ApplyChooserLook(QWidget* control, const TChooserProps& props)
{
    control->setFont(props.font.qfont());
    QPalette palette = control->palette();
    // An invalid colour, the default in the properties, keeps the control's own base colour.
    const QColor back = props.color.isValid() ? props.color : palette.color(QPalette::Base);
    const QColor text = props.font.qcolor();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, back);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    control->setPalette(palette);
}
