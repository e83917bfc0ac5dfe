#pragma once

#include <QProxyStyle>

// How long a hint waits for the pointer to rest on its control, and how long it stays up; it
// goes earlier when the pointer leaves the control.
constexpr int HintWakeUpMs = 500;
constexpr int HintShowMs = 2500;

// The program's style: Fusion, with hints coming after the pointer rests HintWakeUpMs.
class TStyle : public QProxyStyle
{
    Q_OBJECT

public:
    TStyle();
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override;
};
