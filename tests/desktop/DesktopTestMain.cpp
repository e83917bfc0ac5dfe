// main() for the tests of the desktop's services: a private session bus first, so that nothing
// in the process ever reaches the machine's own, then the application on the offscreen
// platform.
#include "HostSteal.h"
#include "PrivateSessionBus.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    PrivateSessionBus bus;
    if (!bus.Running()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ListenForHostSteal();
        status = RUN_ALL_TESTS();
    }
    return status;
}
