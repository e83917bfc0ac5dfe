#pragma once

#include <QColor>
#include <QFont>

// A font as face, character height in pixels, style and colour.
struct TFont
{
    const char* name = "Tahoma";
    int height = 11;
    bool bold = false;
    QColor color = QColor(); // invalid: the system's window text colour

    QFont qfont() const;
    QColor qcolor() const;
};
