#pragma once

#include <QObject>

#include <functional>

// The events a window's handlers are bound to, and the binding itself.
using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseMoveEvent =
    std::function<void(TObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;

// Binds a handler method of a window to an event: .onClick = On(this, &TForm2::Panel6Click).
template <class Form> TNotifyEvent On(Form* form, void (Form::*handler)(TObject*))
{
    return [form, handler](TObject* sender) { (form->*handler)(sender); };
}
template <class Form>
TMouseMoveEvent OnMouseMove(Form* form,
                            void (Form::*handler)(TObject*, Qt::KeyboardModifiers, int, int))
{
    return [form, handler](TObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
        (form->*handler)(sender, shift, x, y);
    };
}
