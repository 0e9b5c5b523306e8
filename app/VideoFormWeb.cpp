/*
 * Creates the web server object from General_.Web and wires it to the window. Restart requests
 * from the group carry the password, and status goes back to the group. Each controller's written
 * picture and finished cycle reach the server with the camera index and current state. Output
 * files and channels are read through lambdas at each call, so the server sees later changes to
 * the settings.
 */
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
    // The stream shows a capturing camera's live frames, as many a second as
    // it is set to, however the camera was chosen and whether or not
    // snapshots run in between.
    TStreamFeed feed;
    feed.Grab = [this](int camera, TFrameBitmap& frame) {
        std::string reason;
        const TCameraState state = Controllers_[camera]->State(&reason);
        // A camera that is lost or stopped gives no frame, whatever its source still holds.
        if (state == TCameraState::Lost || state == TCameraState::Stopped) return false;
        return Controllers_[camera]->Source().GrabFrame(frame);
    };
    feed.Channel = [this](int camera) -> const TCameraChannel& { return Channels_[camera]; };
    feed.Clock = Environment_.Clock;
    Web_->SetStreamFeed(std::move(feed));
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
