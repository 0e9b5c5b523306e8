#pragma once
// The main window made with fake video sources, a fixed clock and its
// settings and help files in a temporary folder; message boxes and the close
// question are recorded and answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "FakeVideoSource.h"
#include "FrameHelpers.h"
#include "TempFolder.h"
#include "VideoForm.h"

class VideoFormTest : public testing::Test {
protected:
    void Start(int deviceCount = 2) {
        TFormEnvironment environment;
        environment.ProgramFolder = Folder.Path();
        environment.SettingsPath = Folder.Path("fotello.ini");
        environment.HelpPath = Folder.Path("fotello.html");
        environment.ListDevices = [deviceCount](const std::vector<TSourceDefinition>&) {
            std::vector<TDeviceEntry> devices;
            for (int i = 0; i < deviceCount; ++i)
                devices.push_back({i, "Camera device " + std::to_string(i)});
            return devices;
        };
        environment.MakeSource = [this](const std::vector<TSourceDefinition>&) {
            auto slot = std::make_shared<TFakeFrameSlot>();
            slot->Frame = UniformFrame(640, 480, 90, 120, 200);
            Slots.push_back(slot);
            return std::make_unique<TFakeVideoSource>(slot);
        };
        environment.Clock = [this] { return Now; };
        environment.ShowError = [this](const QString& message) { Messages.push_back(message); };
        if (Adjust) Adjust(environment);
        Form = Make ? Make(std::move(environment))
                    : std::make_unique<TVideoForm>(std::move(environment));
        Form->SetConfirm([this](const QString& question, const QPoint&) {
            Questions.push_back(question);
            return CloseAnswer;
        });
    }

    void ChooseDevice(int camera, int position) {
        Form->DeviceMenuItemClick(camera * 10 + position);
    }

    bool Written(int camera) const {
        return std::filesystem::exists(Form->Channel(camera).OutputFile);
    }

    void Release(int camera, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers keys = Qt::NoModifier) {
        emit Form->Panel(camera).Snapshot->Picture->pointerReleased(5, 5, button, keys);
    }

    TTempFolder Folder;
    std::vector<std::shared_ptr<TFakeFrameSlot>> Slots;
    std::unique_ptr<TVideoForm> Form;
    TLocalTime Now{2026, 12, 15, 12, 0, 0, 0, 2};
    std::vector<QString> Questions;
    std::vector<QString> Messages;
    bool CloseAnswer = true;
    // Changes the environment before the window is made.
    std::function<void(TFormEnvironment&)> Adjust;
    // Makes the window (null: the plain constructor).
    std::function<std::unique_ptr<TVideoForm>(TFormEnvironment)> Make;
};


// Answers the next modal dialog of type `Dialog` as soon as it is open:
// the dialog runs its own event loop, in which this polls for it. A box
// still open after the answer (the dialog refused it) is closed and
// counted, so a wrong answer fails the test instead of hanging it.
template <class Dialog>
class TDialogAnswer {
public:
    explicit TDialogAnswer(std::function<void(Dialog&)> answer) : Answer_(std::move(answer)) {
        QObject::connect(&Timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (!Answered_) {
                if (auto* dialog = qobject_cast<Dialog*>(modal)) {
                    Answered_ = true;
                    Answer_(*dialog);
                }
                return;
            }
            ++Strays_;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        Timer_.start(20);
    }
    bool Answered() const { return Answered_; }
    int Strays() const { return Strays_; }

private:
    std::function<void(Dialog&)> Answer_;
    QTimer Timer_;
    bool Answered_ = false;
    int Strays_ = 0;
};
