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
    // Windows open on a desktop's screen (the offscreen platform's own is
    // 800 x 600); a suite that sets its own screen keeps it.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        platform = "offscreen:configfile=" FOTELLO_TEST_DATA "/screens/1920x1080.json";
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
