#pragma once

#include <QAction>
#include <QFont>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <memory>

#include "ArchiveSnapshot.h"
#include "CameraController.h"
#include "CameraPanel.h"
#include "DeviceMenuModel.h"
#include "FormServices.h"
#include "GeneralPage.h"
#include "NetworkCameraDialog.h"
#include "SecretStore.h"
#include "VideoSource.h"
#include "WindowMqtt.h"
#include "WindowWeb.h"

class QFileDialog;
class TArchiveGroup;
class TStorageBudgetGroup;
class TAboutBox;
class TArchiveViewer;

// What the main window needs from the machine it runs on; tests pass their
// own video sources, clock and folders.
struct TFormEnvironment {
    std::string ProgramFolder;  // ends with "/"
    std::string SettingsPath;   // empty: no settings file is read or written
    // Read at start instead of SettingsPath, and the start of its first
    // save (settings beside an installed program); empty: SettingsPath.
    std::string SettingsReadPath;
    std::string HelpPath;  // empty: no help file
    std::function<std::vector<TDeviceEntry>(const std::vector<TSourceDefinition>&)> ListDevices;
    std::function<std::unique_ptr<IVideoSource>(const std::vector<TSourceDefinition>&)> MakeSource;
    // The live preview of a source made by MakeSource (null: a black box).
    std::function<QWidget*(IVideoSource&)> MakePreview;
    TClock Clock = SystemLocalTime;
    // Runs a dialog of the window (null: exec); tests fill it in and click.
    std::function<void(QDialog& dialog)> RunDialog;
    // Shows an error to the user (null: a message box).
    std::function<void(const QString& message)> ShowError;
    // Opens the user guide with the desktop's viewer; false when none did
    // (null: the desktop's default handler).
    std::function<bool(const std::string& path)> OpenDocument;
    // The program has been asked to end (a signal): no new message box may
    // hold up start-up (null: never).
    std::function<bool()> EndRequested;
};

// The session manager's save request at log-out, as the window needs it.
struct TSessionEndRequest {
    std::function<bool()> AllowsInteraction;
    std::function<void()> Release;
    std::function<void()> Cancel;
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
    TStorageBudgetGroup& StorageBudget() { return *BudgetGroup_; }
    TArchiveViewer& ArchiveViewer() { return *Viewer_; }
    QMenu* DeviceMenu(int index) { return DeviceMenus_[index]; }
    QMenu* ViewMenu() { return View1; }
    QSystemTrayIcon* NotificationIcon() { return TrayIcon; }
    const TDeviceMenuModel& DeviceModel() const { return *DeviceModel_; }

    // IFormServices
    void SetWindowCaption(const QString& caption) override { setWindowTitle(caption); }
    bool SourceActive(int index) const override;
    bool CaptureRunning(int index) const override {
        return Controllers_[index] && Controllers_[index]->CaptureRunning();
    }
    void SetSize() override;
    bool FastUpdate() const override { return General_.FastUpdate; }
    void SetFastUpdate(bool on) override;
    bool Archive(int index, const TFrameBitmap& picture, int prefixSelector) override;
    void ArchiveTimed(int index, const TFrameBitmap& picture) override;

    // Device menus: one handler for every entry, told apart by the tag.
    void DeviceMenuItemClick(int tag);
    // "Network camera...": add, edit or remove a source, for `camera`.
    void NetworkCameraClick(int camera);
    // The camera has a chosen source that delivers pictures.
    bool HasWorkingSource(int camera) const;
    const std::vector<TSourceDefinition>& Sources() const { return Sources_; }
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
    // "120 dpi system font size": the window's font a quarter larger, as at
    // 120 dpi against 96; the window takes the size its layout then needs.
    void cbLargeFontClick();
    void popRestoreClick();
    void btnBorderDefaultClick();
    void mnuHelpContentsClick();
    // Browse for camera `camera`'s output file / alternative picture.
    void btnBrowseClick(int camera);
    void btnLightBrowseClick(int camera);
    void PaintBorders(TColour colour);

    // Close without asking (SIGTERM, a log-out that allows no question):
    // saves and cleans up.
    void CloseWithoutQuestion();
    // Log-out: the normal close with its question; a refused close cancels
    // the log-out and everything runs on.
    void SessionEnding(const TSessionEndRequest& request);
    // Runs what an accepted close does; safe to call once only.
    void Shutdown();
    // Says how many archive copies still wait to be published, if any.
    void ReportWaitingCopies();
    bool IsShutDown() const { return ShutDown_; }
    // What the close question would say, and where it would stand.
    QString CloseQuestion() const;
    QPoint CloseQuestionPosition() const;
    // Replaces the confirmation box (tests answer it).
    void SetConfirm(std::function<bool(const QString& question, const QPoint& where)> confirm) {
        Confirm_ = std::move(confirm);
    }

  signals:
    // The accepted close has saved and cleaned up: the program should end.
    void programEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildLayout();
    void BuildMenus();
    void BuildHelpMenu();
    void BuildTrayIcon();
    QFileDialog& SavePictureDialog();
    QFileDialog& OpenPictureDialog();
    void BuildDeviceMenus(const std::vector<TDeviceEntry>& devices);
    void MirrorDeviceMenus();
    void ConnectGeneralPage();
    // The window as a home-automation device: what it publishes, what it obeys.
    void ConnectMqtt();
    void PublishMqttState(int camera);
    // The built-in web server: pictures, frames while watched, states.
    void ConnectWeb();
    void FormCreate();
    void ApplyStoredSettings(const std::array<TCameraChannel, 2>& stored,
                             const TGeneralSettings& storedGeneral);
    void AutoSelectCamera1();
    // Where passwords are kept: the desktop's store, else this run's memory.
    ISecretStore& Secrets();
    // Without a secret store, passwords of the settings file's sources are
    // asked for at start and kept for this run.
    void AskForPasswords();
    // Without a secret store the secrets of the publish, web server and MQTT
    // logins last one run: asked for again at start, together.
    void AskForStartSecrets();
    void ApplySourceChange(int camera, const TNetworkCameraDialog::TOutcome& outcome);
    void ConnectStorageBudget();
    // Applies the storage budget to the archive folder in the background.
    void CleanUpArchive();
    // One archive copy with its follow-ups: the last-archive line, the
    // storage budget and the published copy.
    TArchiveOutcome ArchiveCopy(int index, const TFrameBitmap& picture, int prefixSelector,
                                bool skipFolderCheck);
    std::string TimedArchiveErrorShown_[2];
    bool QuitFromTray_ = false;  // the tray menu's Quit asks the close question
    void ShowError(const QString& message);
    // The size the window's layout needs for what it shows now.
    QSize LayoutSize();
    // Sizes the window to `natural`, or to the screen where that is smaller.
    void ResizeTo(const QSize& natural);
    // The window's frame around its inside, as far as it is known yet.
    QMargins FrameMargins() const;
    // The largest inside of the window that the screen's free area holds.
    QSize ScreenRoom() const;
    // Moves (and if need be shrinks) the window into the screen's free area.
    void KeepOnScreen();

    TFormEnvironment Environment_;
    std::array<TCameraChannel, 2> Channels_;
    TGeneralSettings General_;
    std::vector<TSourceDefinition> Sources_;
    std::array<TCameraPanel*, 2> Panels_{};
    TGeneralPage* GeneralPage_ = nullptr;
    TArchiveGroup* ArchiveGroup_ = nullptr;
    TStorageBudgetGroup* BudgetGroup_ = nullptr;
    std::array<std::unique_ptr<TCameraController>, 2> Controllers_;
    // Goes before the controllers: its threads end before they do.
    std::unique_ptr<TWindowMqtt> Mqtt_;
    std::unique_ptr<TWindowWeb> Web_;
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
    TAboutBox* About_ = nullptr;
    QFileDialog* SavePictureDialog1 = nullptr;
    QFileDialog* OpenPictureDialog1 = nullptr;
    TArchiveViewer* Viewer_ = nullptr;
    int AutoSelectDeviceAtStart_ = 0;
    bool ShutDown_ = false;
    bool QuietShutdown_ = false;  // no window may be shown while the program ends
    bool TabsHidden_ = false;
    QFont BaseFont_;  // the window's font without "120 dpi system font size"
    std::function<bool(const QString&, const QPoint&)> Confirm_;
    TMemorySecretStore RunSecrets_;
};
