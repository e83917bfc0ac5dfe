#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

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

enum class TCursor
{
    Default,
    HandPoint
};

// Sets the standard properties every control shares: its name, place and size within the
// parent's client area, cursor and hint.
void PlaceControl(QWidget* control, const char* name, int left, int top, int width, int height);
void SetCursorAndHint(QWidget* control, TCursor cursor, const char* hint);
// Top-left of a parent's client area within the parent widget (inside a panel's system edge).
QPoint ClientOrigin(const QWidget* parent);
