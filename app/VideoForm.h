#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <memory>

#include "CameraController.h"
#include "CameraPanel.h"
#include "DeviceMenuModel.h"
#include "FormServices.h"
#include "GeneralPage.h"
#include "VideoSource.h"

class TArchiveGroup;
class TfmHelp;
class TForm1;

// What the main window needs from the machine it runs on; tests pass their
// own video sources, clock and folders.
struct TFormEnvironment {
    std::string ProgramFolder;  // ends with "/"
    std::string SettingsPath;   // empty: no settings file is read or written
    // Read at start instead of SettingsPath, and the start of its first
    // save (settings beside an installed program); empty: SettingsPath.
    std::string SettingsReadPath;
    std::string HelpPath;       // empty: no help file
    std::function<std::vector<TDeviceEntry>(const std::vector<TSourceDefinition>&)> ListDevices;
    std::function<std::unique_ptr<IVideoSource>(const std::vector<TSourceDefinition>&)> MakeSource;
    // The live preview of a source made by MakeSource (null: a black box).
    std::function<QWidget*(IVideoSource&)> MakePreview;
    TClock Clock = SystemLocalTime;
    // Shows an error to the user (null: a message box).
    std::function<void(const QString& message)> ShowError;
};

// The main window: both camera sides, the General page, the menus and the
// shared options. Construction runs the start-up; closing saves.
class TVideoForm : public QMainWindow, public IFormServices {
    Q_OBJECT
public:
    explicit TVideoForm(TFormEnvironment environment, QWidget* parent = nullptr);
    ~TVideoForm() override;

    TCameraChannel& Channel(int index) { return Channels_[index]; }
    TGeneralSettings& General() { return General_; }
    TCameraController& Camera(int index) { return *Controllers_[index]; }
    TCameraPanel& Panel(int index) { return *Panels_[index]; }
    TGeneralPage& GeneralPage() { return *GeneralPage_; }
    TArchiveGroup& ArchiveGroup() { return *ArchiveGroup_; }
    TForm1& ArchiveViewer() { return *Viewer_; }
    QMenu* DeviceMenu(int index) { return DeviceMenus_[index]; }
    QMenu* ViewMenu() { return View1; }
    const TDeviceMenuModel& DeviceModel() const { return *DeviceModel_; }

    // IFormServices
    void SetWindowCaption(const QString& caption) override { setWindowTitle(caption); }
    bool SourceActive(int index) const override;
    void SetSize() override;
    bool FastUpdate() const override { return General_.FastUpdate; }
    void SetFastUpdate(bool on) override;
    bool Archive(int index, const TFrameBitmap& picture, int prefixSelector) override;

    // Device menus: one handler for every entry, told apart by the tag.
    void DeviceMenuItemClick(int tag);
    // cbFastClick: shared by "Fast update Snapshot window" and "Show captured image".
    void cbFastClick(QObject* sender);
    // spFramesChange: shared by the frame period and both interval boxes.
    void spFramesChange();

    // Views.
    void View1Click();
    void mnuHideClick();
    void ShowTabs1Click();
    void mnuOneClick();
    void mnuTwoClick();
    void cbHintsClick();
    void cbHintClick();
    void cbMinimizeClick();
    void popRestoreClick();
    void btnBorderDefaultClick();
    void PaintBorders(TColour colour);

    // Close without asking (session end, SIGTERM): saves and cleans up.
    void CloseWithoutQuestion();
    // Runs what an accepted close does; safe to call once only.
    void Shutdown();
    bool IsShutDown() const { return ShutDown_; }
    // What the close question would say, and where it would stand.
    QString CloseQuestion() const;
    QPoint CloseQuestionPosition() const;
    // Replaces the confirmation box (tests answer it).
    void SetConfirm(std::function<bool(const QString& question, const QPoint& where)> confirm) {
        Confirm_ = std::move(confirm);
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildLayout();
    void BuildMenus();
    void BuildHelpMenu();
    void BuildDeviceMenus(const std::vector<TDeviceEntry>& devices);
    void MirrorDeviceMenus();
    void ConnectGeneralPage();
    void FormCreate();
    void ApplyStoredSettings(const std::array<TCameraChannel, 2>& stored,
                             const TGeneralSettings& storedGeneral);
    void AutoSelectCamera1();
    void ShowError(const QString& message);
    void ResizeInSteps(const std::vector<int>& widths, const std::vector<int>& heights);

    TFormEnvironment Environment_;
    std::array<TCameraChannel, 2> Channels_;
    TGeneralSettings General_;
    std::vector<TSourceDefinition> Sources_;
    std::array<TCameraPanel*, 2> Panels_{};
    TGeneralPage* GeneralPage_ = nullptr;
    TArchiveGroup* ArchiveGroup_ = nullptr;
    std::array<std::unique_ptr<TCameraController>, 2> Controllers_;
    std::unique_ptr<TDeviceMenuModel> DeviceModel_;
    std::array<QMenu*, 2> DeviceMenus_{};
    QMenu* View1 = nullptr;
    QAction* mnuHide = nullptr;
    QAction* ShowTabs1 = nullptr;
    QAction* mnuOne = nullptr;
    QAction* mnuTwo = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpContents = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    TfmHelp* About_ = nullptr;
    TForm1* Viewer_ = nullptr;
    int AutoSelectDeviceAtStart_ = 0;
    bool ShutDown_ = false;
    std::function<bool(const QString&, const QPoint&)> Confirm_;
};
