/*
 * Builds a camera's Extras page: a Publish group bound to the channel's publish settings and, when
 * shared settings are given, the MQTT and Web groups, all in one column inside a scrolling page.
 */
#include "ExtrasPage.h"

#include <QVBoxLayout>

#include "ControlBinding.h"

TExtrasPage::TExtrasPage(int i, TCameraChannel& c, TGeneralSettings* shared, QWidget* parent)
    : QWidget(parent) {
    setObjectName(CameraControlName("tsExtras", i));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    Publish = new TPublishGroup(i, c.Publish);
    layout->addWidget(Publish);
    // Only the page given shared settings gets these groups; elsewhere Mqtt and Web stay null.
    if (shared) {
        Mqtt = new TMqttGroup(shared->Mqtt);
        layout->addWidget(Mqtt);
        Web = new TWebGroup(shared->Web);
        layout->addWidget(Web);
    }
    layout->addStretch(1);
    Scroll = MakeScrollPage(this, content, false);
}
