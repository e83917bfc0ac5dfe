#include "TStyle.h"

#include <QStyleFactory>

TStyle::TStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* ret) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return HintWakeUpMs;
    // Every hint waits its full delay, also right after another one went.
    if (hint == SH_ToolTip_FallAsleepDelay)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
}
