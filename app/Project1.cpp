// The program's entry: the application object, the four windows in order, the event loop.
#include "BellLog.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>

namespace {

// The window rules (placement, owner windows, taskbar entries) need X11 window management, so
// where an X server is named, XWayland included, it comes first and Wayland is the fall-back.
// Without one Qt's own order stands (an X attempt there would only print a warning), and so
// does a platform the user chose. Returns whether it set the platform list.
bool PreferX11(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BellLog::UsePattern();
    const bool platformSet = PreferX11(argc, argv);
    QApplication qtApplication(argc, argv);
    // Programs started from here (the about window's links) choose their own platform.
    if (platformSet)
        qunsetenv("QT_QPA_PLATFORM");
    TApplication application;
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    return Application->Run();
}
