#pragma once

#include "TFont.h"

#include <QWidget>

#include <vector>

class TBitBtn;

enum class TBorderStyle
{
    None,     // no frame, no title bar
    Sizeable, // the window manager's frame with all title-bar buttons
    Fixed,    // a frame and a title bar without buttons, the size held fixed
};
enum class TWindowState
{
    Normal,
    Minimized
};

struct TFormProps
{
    const char* name;
    const char* caption = "";
    int clientWidth = 0;
    int clientHeight = 0;
    TBorderStyle borderStyle = TBorderStyle::Sizeable;
    QColor color = QColor(); // invalid: clBtnFace
    TFont font = {};
    const char* iconResource = nullptr;
};

// A top-level window. Windows other than the application's first are owned by it: they stay
// above it and never carry a taskbar entry.
class TForm : public QWidget
{
    Q_OBJECT

public:
    TForm(QWidget* owner, const TFormProps& props);
    Q_DISABLE_COPY_MOVE(TForm)

    // Visible := true, then brings the window to the front.
    void Show();
    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible);
    // Hides the window; for the application's main form, ends the program.
    void Close();
    void SetWindowState(TWindowState state);
    TWindowState WindowState() const;

    // The button that receives Enter from every control that is not a button.
    TBitBtn* DefaultButton() const { return m_defaultButton; }
    void SetDefaultButton(TBitBtn* button) { m_defaultButton = button; }
    bool ShownBefore() const { return m_shownBefore; }
    // The keyboard order of the window's controls; Tab and the first activation follow it,
    // skipping disabled and hidden controls. The first control that can take the focus holds it
    // from now on, so that a key reaching the window before it was ever active finds it there.
    void SetTabOrder(std::vector<QWidget*> order);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void CentreOnDesktop();
    bool CanFocus(const QWidget* w) const;
    // True when the control holding the window's focus can no longer hold it.
    bool FocusHolderGone() const;
    // Minimised, the window gets a taskbar entry only when its title bar offers no way back.
    bool TaskbarWhenMinimised() const { return m_borderStyle == TBorderStyle::Fixed; }
    void UpdateTaskbarEntry();

    TBorderStyle m_borderStyle;
    std::vector<QWidget*> m_tabOrder;
    TBitBtn* m_defaultButton = nullptr;
    bool m_shownBefore = false;
    bool m_firstActivation = true;
};
