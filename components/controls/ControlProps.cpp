/*
 * Applies name, place, cursor and hint to a control, counting positions from the parent's client
 * area.
 */
#include "ControlProps.h"

#include "TPanel.h"

#include <QString>
#include <QWidget>

QPoint ClientOrigin(const QWidget* parent)
{
    // A null parent or one that is not a panel falls through to 0, 0.
    if (const auto* panel = qobject_cast<const TPanel*>(parent))
        return panel->ClientOrigin();
    return {0, 0};
}

void PlaceControl(QWidget* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromLatin1(name));
    const QPoint origin = ClientOrigin(control->parentWidget());
    control->setGeometry(origin.x() + left, origin.y() + top, width, height);
}

void SetCursorAndHint(QWidget* control, TCursor cursor, const char* hint)
{
    if (cursor == TCursor::HandPoint)
        control->setCursor(Qt::PointingHandCursor);
    // A null or empty hint leaves the control's tool tip as it was.
    if (hint && *hint) {
        control->setToolTip(QString::fromUtf8(hint));
        control->setToolTipDuration(HintShowMs);
    }
}
