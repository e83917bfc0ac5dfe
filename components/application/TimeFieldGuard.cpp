#include "TimeFieldGuard.h"

#include "TMaskEdit.h"

#include <QEvent>
#include <QWidget>

bool TimeFieldGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return !MayLeaveTimeField(qobject_cast<QWidget*>(watched), Qt::ClickFocus);
    if (event->type() == QEvent::Wheel)
        return !MayLeaveTimeField(qobject_cast<QWidget*>(watched), Qt::WheelFocus);
    return false;
}

bool TimeFieldGuard::MayLeaveTimeField(QWidget* target, Qt::FocusPolicy policy)
{
    // A failed check is taking the focus back: the press or turn that moved it is dropped.
    if (TMaskEdit::CheckPending())
        return false;
    TMaskEdit* field = TMaskEdit::Visiting();
    if (!field || !target || target->window() != field->window())
        return true;
    // The control that the press or turn gives the focus to, as the toolkit picks it.
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & policy) == policy)
            return w == field || field->CheckLeave();
        if (w->isWindow())
            break;
    }
    return true;
}
