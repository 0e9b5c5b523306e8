// A camera panel shows what its snapshot cycle reports.
#include <gtest/gtest.h>

#include <QLabel>

#include "CameraChannel.h"
#include "CameraPanel.h"
#include "GeneralSettings.h"

namespace {

// An alternative picture that is there but cannot be used shows as
// unavailable, with the reason in the status's tool tip until the next status.
TEST(CameraPanelTest, AlternativeFailureShowsUnavailableWithTheReason) {
    TCameraChannel channel;
    TGeneralSettings general;
    TCameraPanel panel(1, channel, general);
    ISnapshotView& view = panel;
    view.ShowAlternativeStatus("Alternative active");
    view.ReportAlternativeFailure("\"/srv/night.png\" is a named pipe, not a regular file");
    EXPECT_EQ(panel.Configure->AlternativeStatus->text(),
              QStringLiteral("Alternative unavailable"));
    EXPECT_EQ(panel.Configure->AlternativeStatus->toolTip(),
              QStringLiteral("\"/srv/night.png\" is a named pipe, not a regular file"));
    view.ShowAlternativeStatus("Alternative active");
    EXPECT_EQ(panel.Configure->AlternativeStatus->text(), QStringLiteral("Alternative active"));
    EXPECT_TRUE(panel.Configure->AlternativeStatus->toolTip().isEmpty());
}

}  // namespace
