// Window activation in the window tests, as the desktop does it: through the platform, and
// waited for until Qt has delivered it, as on a real display.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Makes a window of the program the active one; false when Qt did not deliver it in 5 s.
inline bool Activate(QWidget* window)
{
    // A request for a window already active would be delivered later, after whatever the test
    // does next (a close of that window), and activate it again then.
    if (QApplication::activeWindow() != window)
        window->activateWindow();
    // Not QTest::qWaitForWindowActive: it counts a window as active while the desktop's focus is
    // still on a window it owns, even one just hidden.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Another program takes the desktop's focus: no window of ours is active until one is activated
// again. Qt has no public call that leaves no window active (QApplication::setActiveWindow,
// deprecated from Qt 6.5 on, did): a window of the test's own stands in for the other
// program, is activated and goes away, and takes the activation with it.
inline bool ActivateAnotherProgram()
{
    {
        QWidget other;
        other.setObjectName(QStringLiteral("AnotherProgram"));
        other.show();
        if (!Activate(&other))
            return false;
    }
    QApplication::processEvents();
    return QApplication::activeWindow() == nullptr;
}
