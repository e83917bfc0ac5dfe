#pragma once

#include <vector>

class QString;
class TForm;

// What the controls ask of the program that runs them: where an error is shown, which windows
// there are, and how the event loop ends. The application object is the host of a running
// program; without a host (a tool, a test) an error is only logged and closing a window only
// hides it.
class ControlHost
{
public:
    virtual ~ControlHost() = default;

    // Shows the error to the operator, in the program's error box.
    virtual void ShowErrorMessage(const QString& message) = 0;
    // The program's windows, the main one first.
    virtual const std::vector<TForm*>& Forms() const = 0;
    // Ends the event loop once the current handler has returned.
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;

    // The host of the running program, or null.
    static ControlHost* Current() { return s_current; }
    // The host makes itself current when it is created and steps down when it goes.
    static void Install(ControlHost* host) { s_current = host; }
    static void Uninstall(ControlHost* host)
    {
        if (s_current == host)
            s_current = nullptr;
    }

private:
    static inline ControlHost* s_current = nullptr;
};
