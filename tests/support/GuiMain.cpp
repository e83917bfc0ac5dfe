#include <QApplication>

#include "HostSteal.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Window tests run on the offscreen platform unless the caller chose another.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ListenForHostSteal();
    return RUN_ALL_TESTS();
}
