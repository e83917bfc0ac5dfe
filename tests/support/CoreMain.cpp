/*
 * Runs GoogleTest tests under a QCoreApplication, with the host-steal listener appended.
 */
#include <QCoreApplication>

#include "HostSteal.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ListenForHostSteal();
    return RUN_ALL_TESTS();
}
