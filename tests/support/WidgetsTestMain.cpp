// Test entry for suites that build windows: a headless QApplication.
#include <gtest/gtest.h>
#include <cstdlib>

#include <QApplication>

#include "TempFolder.h"

int main(int argc, char** argv) {
    // The programs keep their publish queue in the user's state folder: a
    // test's stays in a folder of its own, never in the user's.
    const TTempFolder state;
    setenv("XDG_STATE_HOME", state.Root().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
