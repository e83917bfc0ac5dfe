#pragma once

#include "ComponentTypes.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class TForm;
class QWidget;

// The application object: creates the windows, runs the event loop and shows errors.
class TApplication : public QObject
{
public:
    TApplication();
    ~TApplication() override; // destroys the windows, the last created first
    Q_DISABLE_COPY_MOVE(TApplication)

    bool MainFormOnTaskBar = false;
    QString Title; // the program file's name, no directory or extension, lowered after the first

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
    void Terminate();
    bool Terminated() const { return m_terminated; }

    TForm* MainForm() const { return m_forms.empty() ? nullptr : m_forms.front(); }
    const std::vector<TForm*>& Forms() const { return m_forms; }

    // The error box: modal, the message with a full stop added, an error icon, one OK button,
    // the title as caption. At most one is open; errors while one is open are only logged.
    void ShowException(const std::exception& e);
    void ShowErrorMessage(const QString& message);
    // Shows the error box from the event loop, so that the caller's handler runs on.
    void ShowErrorLater(const QString& message);
    bool ErrorBoxOpen() const { return m_boxOpen; }

    // The text the error box shows for a message.
    static QString BoxText(const QString& message);

    // Tests replace the box: the hook gets each message that would have been shown.
    std::function<void(const QString&)> ErrorBoxHook;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False when a press or wheel turn on the target would move the focus out of the time field
    // being visited and the field's check does not let it go (the field then takes it back).
    static bool MayLeaveTimeField(QWidget* target, Qt::FocusPolicy policy);

    std::vector<TForm*> m_forms;
    bool m_terminated = false;
    bool m_boxOpen = false;
};

extern TApplication* Application;

// The one dispatch point of every event: runs the handler, and hands an exception that leaves
// it to the application's error box.
void Dispatch(const std::function<void()>& handler);

// Registers the stand-in fonts and their substitutions; safe to call more than once.
void RegisterFonts();
