#pragma once

#include "ControlProps.h"

#include <QProxyStyle>

// The program's style: Fusion, with hints coming after the pointer rests HintWakeUpMs.
class TStyle : public QProxyStyle
{
    Q_OBJECT

public:
    TStyle();
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override;
};
