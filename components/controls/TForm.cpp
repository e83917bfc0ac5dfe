#include "TForm.h"

#include "Colors.h"
#include "ControlHost.h"
#include "Dispatch.h"
#include "TBitBtn.h"
#include "X11Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

Qt::WindowFlags FlagsFor(TBorderStyle style)
{
    switch (style) {
    case TBorderStyle::None:
        return Qt::Window | Qt::FramelessWindowHint;
    case TBorderStyle::Fixed:
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    case TBorderStyle::Sizeable:
        break;
    }
    return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
}

} // namespace

TForm::TForm(QWidget* owner, const TFormProps& props)
    : QWidget(owner, FlagsFor(props.borderStyle)), m_borderStyle(props.borderStyle)
{
    setObjectName(QString::fromLatin1(props.name));
    // An empty title would show the program's name instead: a blank shows nothing.
    const QString caption = QString::fromLatin1(props.caption);
    setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    // Lets the desktop and tests tell the windows apart (WM_WINDOW_ROLE on X11).
    setWindowRole(objectName());
    setFont(props.font.qfont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, props.color.isValid() ? props.color : clBtnFace());
    pal.setColor(QPalette::WindowText, props.font.qcolor());
    setPalette(pal);
    setAutoFillBackground(true);
    if (props.iconResource)
        setWindowIcon(QIcon(QString::fromLatin1(props.iconResource)));
    // Every window keeps its size: the frame cannot resize it.
    setFixedSize(props.clientWidth, props.clientHeight);
}

void TForm::Show()
{
    SetVisible(true);
    // Brought to the front, a minimised window is restored: one without a taskbar entry has no
    // other way back.
    if (WindowState() == TWindowState::Minimized)
        showNormal();
    raise();
    activateWindow();
}

void TForm::SetVisible(bool visible)
{
    if (visible == isVisible())
        return;
    if (visible) {
        if (!m_shownBefore)
            CentreOnDesktop();
        m_shownBefore = true;
        // A window made visible appears in its normal state, also after it was minimised.
        if (QWindow* handle = windowHandle())
            handle->setWindowState(Qt::WindowNoState);
        X11Window::ClearIconicHint(this);
        showNormal();
        activateWindow();
    } else {
        hide();
    }
}

void TForm::Close()
{
    ControlHost* host = ControlHost::Current();
    if (host && !host->Forms().empty() && host->Forms().front() == this) {
        host->Terminate();
        return;
    }
    SetVisible(false);
}

void TForm::SetWindowState(TWindowState state)
{
    if (state == TWindowState::Minimized)
        setWindowState(windowState() | Qt::WindowMinimized);
    else
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

TWindowState TForm::WindowState() const
{
    return (windowState() & Qt::WindowMinimized) ? TWindowState::Minimized : TWindowState::Normal;
}

namespace {

// On Wayland nothing brings back a program whose windows are all hidden, and a minimised one
// comes back only where the compositor has a window list or switcher. When a close request
// leaves no window of the program on screen there, the first window comes back: its "OK" leads
// to the main window again, its "Chiqish" ends the program, and the bells ring on meanwhile.
void KeepAWindowOnScreen()
{
    const ControlHost* host = ControlHost::Current();
    if (!host || host->Terminated() || host->Forms().empty() ||
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    for (const TForm* form : host->Forms()) {
        if (form->isVisible() && form->WindowState() != TWindowState::Minimized)
            return;
    }
    host->Forms().front()->Show();
}

} // namespace

void TForm::closeEvent(QCloseEvent* event)
{
    // A close request from the window system runs Close; the window itself decides.
    event->ignore();
    Dispatch([this] {
        Close();
        KeepAWindowOnScreen();
    });
}

void TForm::SetTabOrder(std::vector<QWidget*> order)
{
    m_tabOrder = std::move(order);
    for (QWidget* w : m_tabOrder) {
        if (CanFocus(w)) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An owned window stays off the taskbar; told once the window is mapped.
    if (parentWidget()) {
        QTimer::singleShot(0, this, [this] {
            X11Window::SetOwner(this, parentWidget());
            UpdateTaskbarEntry();
        });
    }
}

void TForm::UpdateTaskbarEntry()
{
    X11Window::SetSkipTaskbar(
        this, !(TaskbarWhenMinimised() && WindowState() == TWindowState::Minimized));
}

void TForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && parentWidget() && isVisible())
        UpdateTaskbarEntry();
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // The focus moves here while the window that had it may still hold it: the reason tells the
    // control losing it that its window lost the desktop's focus, not that it was left.
    if (m_firstActivation) {
        m_firstActivation = false;
        // At the first activation the focus goes to the first control in tab order.
        for (QWidget* w : m_tabOrder) {
            if (CanFocus(w)) {
                w->setFocus(Qt::ActiveWindowFocusReason);
                return;
            }
        }
    }
    // A window whose controls all lost the focus keeps it itself when it is active again,
    // rather than handing it to the first control that could take it.
    if (!focusWidget() || FocusHolderGone())
        setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm::CanFocus(const QWidget* w) const
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this);
}

bool TForm::FocusHolderGone() const
{
    const QWidget* holder = focusWidget();
    return holder && holder != this && (!holder->isEnabled() || !holder->isVisibleTo(this));
}

bool TForm::focusNextPrevChild(bool next)
{
    // The control holding the focus was disabled or hidden: no control takes the focus over,
    // the window keeps it (Enter then goes to the default button, Tab starts the order anew).
    if (FocusHolderGone()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (m_tabOrder.empty())
        return QWidget::focusNextPrevChild(next);
    const auto count = static_cast<int>(m_tabOrder.size());
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (m_tabOrder[static_cast<std::size_t>(i)]->hasFocus())
            at = i;
    }
    for (int step = 1; step <= count; ++step) {
        const int i = ((at < 0 ? (next ? -1 : 0) : at) + (next ? step : -step) + count) % count;
        QWidget* w = m_tabOrder[static_cast<std::size_t>(i)];
        if (CanFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TForm::CentreOnDesktop()
{
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    if (desktop.isEmpty())
        return;
    // Centred by its outer size: the window manager's frame counts, the title bar included.
    QMargins frame = X11Window::FrameExtents(this);
    if (frame.isNull())
        frame = QMargins(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    const QSize outer = size().grownBy(frame);
    const int left =
        std::max(desktop.left(), desktop.left() + desktop.width() / 2 - outer.width() / 2);
    const int top =
        std::max(desktop.top(), desktop.top() + desktop.height() / 2 - outer.height() / 2);
    setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), size()));
}
