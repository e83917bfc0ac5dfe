#pragma once

#include "ControlHost.h"
#include "Dispatch.h"
#include "EnterRouting.h"
#include "ErrorBox.h"
#include "TimeFieldGuard.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class TForm;

// The application object: creates the windows, runs the event loop and shows errors. It is the
// controls' host while it exists.
class TApplication : public QObject, public ControlHost
{
    Q_OBJECT

    ErrorBox m_errorBox;

public:
    TApplication();
    ~TApplication() override; // destroys the windows, the last created first
    Q_DISABLE_COPY_MOVE(TApplication)

    QString Title; // the program file's name, no directory or extension, lowered after the first

    // The program's style, fonts and keyboard and pointer rules, for every window.
    void Initialize();
    // Creates a window owned by the main form (the first one created becomes the main form);
    // extra arguments go to the window's constructor (tests hand the main window a sound service).
    template <class T, class... Args> void CreateForm(T*& reference, Args&&... args)
    {
        reference = new T(MainForm(), std::forward<Args>(args)...);
        m_forms.push_back(reference);
    }
    // Shows the main form and delivers events until Terminate.
    int Run();
    // Ends the event loop once the current handler has returned.
    void Terminate() override;
    bool Terminated() const override { return m_terminated; }

    TForm* MainForm() const { return m_forms.empty() ? nullptr : m_forms.front(); }
    const std::vector<TForm*>& Forms() const override { return m_forms; }

    // Errors go to the error box, with the title as its caption.
    void ShowException(const std::exception& e);
    void ShowErrorMessage(const QString& message) override { m_errorBox.Show(Title, message); }
    // Shows the error box from the event loop, so that the caller's handler runs on.
    void ShowErrorLater(const QString& message) { m_errorBox.ShowLater(Title, message); }
    bool ErrorBoxOpen() const { return m_errorBox.IsOpen(); }
    static QString BoxText(const QString& message) { return ErrorBox::Text(message); }
    // Tests replace the box: the hook gets each message that would have been shown.
    std::function<void(const QString&)>& ErrorBoxHook = m_errorBox.Hook;

private:
    EnterRouting m_enterRouting;
    TimeFieldGuard m_timeFieldGuard;
    std::vector<TForm*> m_forms;
    bool m_terminated = false;
};

extern TApplication* Application;
