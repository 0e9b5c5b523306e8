#include "VideoForm.h"
#include "WebGroup.h"

void TVideoForm::ConnectWeb() {
    Web_ = std::make_unique<TWindowWeb>(General_.Web);
    Web_->SetOutputFiles([this](int camera) { return Channels_[camera].OutputFile; });
    Web_->SetCameraCount(General_.CameraCount);
    TWebGroup* group = Panels_[0]->Extras->Web;
    connect(group, &TWebGroup::restartRequested, Web_.get(),
            [this](const std::string& password) { Web_->Restart(password); });
    connect(Web_.get(), &TWindowWeb::statusChanged, group, &TWebGroup::ShowStatus);
    for (int camera = 0; camera < 2; ++camera) {
        TCameraController& controller = *Controllers_[camera];
        connect(&controller, &TCameraController::outputWritten, Web_.get(),
                [this, camera](const std::string& path) { Web_->PictureWritten(camera, path); });
        connect(&controller, &TCameraController::cycleFinished, Web_.get(), [this, camera] {
            std::string reason;
            const TCameraState state = Controllers_[camera]->State(&reason);
            Web_->CycleFinished(camera, Channels_[camera], state, reason);
        });
    }
}
