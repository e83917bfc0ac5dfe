#pragma once

#include <QColor>

// Named colours as red, green, blue.
inline const QColor clSkyBlue{166, 202, 240};
inline const QColor clLime{0, 255, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clGreen{0, 128, 0};
inline const QColor clAqua{0, 255, 255};
inline const QColor clGray{128, 128, 128};
inline const QColor clSilver{192, 192, 192};
inline const QColor clWhite{255, 255, 255};
inline const QColor clBlack{0, 0, 0};
// The desktop's system colours, from the application palette.
QColor clBtnFace();
QColor clWindowText();
QColor clWindowFrame();
QColor clBtnShadow();
QColor clBtnHighlight();
QColor clGrayText();
