// Test entry for suites that draw text: a headless QGuiApplication.
#include <gtest/gtest.h>
#include <cstdlib>

#include <QGuiApplication>

#include "TempFolder.h"

int main(int argc, char** argv) {
    // The programs keep their publish queue in the user's state folder: a
    // test's stays in a folder of its own, never in the user's.
    const TTempFolder state;
    setenv("XDG_STATE_HOME", state.Root().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
