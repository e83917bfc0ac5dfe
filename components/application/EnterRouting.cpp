#include "EnterRouting.h"

#include "TBitBtn.h"
#include "TForm.h"
#include "TMaskEdit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

bool EnterRouting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The key goes to the control holding the focus, or to the window itself when none does.
    const QWidget* focus = QApplication::focusWidget();
    if (!widget || (focus ? widget != focus : !widget->isWindow()) ||
        qobject_cast<QAbstractButton*>(widget))
        return false;
    auto* form = qobject_cast<TForm*>(widget->window());
    if (!form || !form->DefaultButton())
        return false;
    // A drive selector with its list dropped down keeps Enter to close the list.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->view()->isVisible())
        return false;
    // A time field whose check fails keeps the focus, and the button is not pressed.
    if (auto* field = qobject_cast<TMaskEdit*>(widget); field && !field->CheckLeave())
        return true;
    if (!key->isAutoRepeat())
        form->DefaultButton()->Click();
    return true;
}
