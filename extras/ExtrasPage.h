#pragma once

#include <QWidget>

#include "CameraChannel.h"
#include "GeneralSettings.h"
#include "MqttGroup.h"
#include "PublishGroup.h"
#include "ScrollPage.h"
#include "WebGroup.h"

// A camera's "Extras" page: where its pictures go beyond the output file
// (the Publish group). Camera 1's page also holds what both cameras share:
// the Home automation and Web server groups, so that they stay at hand in
// the one-camera view. The page scrolls.
class TExtrasPage : public QWidget {
    Q_OBJECT
  public:
    // `shared`: the settings of the shared groups, on camera 1's page only.
    TExtrasPage(int cameraIndex, TCameraChannel& channel, TGeneralSettings* shared,
                QWidget* parent = nullptr);

    TPublishGroup* Publish;
    TMqttGroup* Mqtt = nullptr;
    TWebGroup* Web = nullptr;
    TScrollPage* Scroll;
};
