#pragma once
// The window as the tests of one Configure group make it: one fake camera
// device showing a still frame of one colour, its settings file in a
// temporary folder, and yes to every question.
#include <memory>
#include <vector>

#include "FakeVideoSource.h"
#include "FrameHelpers.h"
#include "TempFolder.h"
#include "VideoForm.h"

// The environment without ShowError, which each test records as it needs.
inline TFormEnvironment OneCameraEnvironment(const TTempFolder& folder, int width = 640, int height = 480) {
    TFormEnvironment environment;
    environment.ProgramFolder = folder.Path();
    environment.SettingsPath = folder.Path("fotello.ini");
    environment.ListDevices = [](const std::vector<TSourceDefinition>&) {
        return std::vector<TDeviceEntry>{{0, "Camera device 0"}};
    };
    environment.MakeSource = [width, height](const std::vector<TSourceDefinition>&) {
        auto slot = std::make_shared<TFakeFrameSlot>();
        slot->Frame = UniformFrame(width, height, 90, 120, 200);
        return std::make_unique<TFakeVideoSource>(slot);
    };
    return environment;
}

inline std::unique_ptr<TVideoForm> AgreeingForm(TFormEnvironment environment) {
    auto form = std::make_unique<TVideoForm>(std::move(environment));
    form->SetConfirm([](const QString&, const QPoint&) { return true; });
    return form;
}
