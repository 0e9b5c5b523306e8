/*
 * Builds the main window around two camera panels, their device menus, the General page and the
 * tray icon. The constructor builds the layout, the menus and the tray icon, hooks the session
 * manager, and then runs FormCreate. Device menu actions carry integer tags; a click decodes its
 * tag into stopping a camera, opening a device or editing network sources. After each change the
 * menus are rebuilt from the TDeviceMenuModel. Archive and ArchiveTimed both go through
 * ArchiveCopy, which passes a written copy on to the archive group, an open viewer, the clean-up
 * and the camera's publisher.
 */
#include "VideoForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>

#include "ArchiveGroup.h"
#include "ArchiveSnapshot.h"
#include "ArchiveViewer.h"
#include "ByteText.h"
#include "CameraConstants.h"
#include "CapturePlacement.h"
#include "CaptureScheduler.h"
#include "ColourNames.h"
#include "OutputStep.h"
#include "QtConversions.h"
#include "SourcesSection.h"
#include "StorageBudgetGroup.h"

// Channels_ reads Environment_.ProgramFolder, which holds a value only when Environment_ is
// declared before Channels_.
TVideoForm::TVideoForm(TFormEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      Environment_(std::move(environment)),
      Channels_{MakeCameraChannel(0, Environment_.ProgramFolder),
                MakeCameraChannel(1, Environment_.ProgramFolder)} {
    setObjectName("VideoForm");
    // A fixed single border: minimise and close, no maximise; the views set
    // the size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ::SetSize(Channels_[0], Channels_[1]);
    // The font as it was before any option changed it.
    BaseFont_ = font();
    BuildLayout();
    BuildMenus();
    // Stored options reach the icon while start-up applies them.
    BuildTrayIcon();
    // Without a QGuiApplication there is no session signal, and nothing is hooked.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& manager) {
                    // The three callbacks keep `manager` by reference, so they serve only while
                    // this handler runs.
                    SessionEnding({[&manager] { return manager.allowsInteraction(); },
                                   [&manager] { manager.release(); },
                                   [&manager] { manager.cancel(); }});
                });
    // FormCreate comes last, once every panel, every menu and the tray icon exist.
    FormCreate();
}

TVideoForm::~TVideoForm() {
    if (!ShutDown_)
        for (auto& controller : Controllers_)
            if (controller) controller->Source().Close();
}

void TVideoForm::BuildLayout() {
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both panels sit at the top left, and the trailing stretch takes any extra width.
    for (int i = 0; i < 2; ++i) {
        Panels_[i] = new TCameraPanel(i, Channels_[i], General_);
        layout->addWidget(Panels_[i], 0, Qt::AlignTop | Qt::AlignLeft);
    }
    layout->addStretch(1);
    GeneralPage_ = new TGeneralPage(General_);
    GeneralPage_->setObjectName("TabSheet1");
    ArchiveGroup_ = new TArchiveGroup(General_);
    // The archive group comes first in the archive area and the budget group second.
    GeneralPage_->ArchiveArea->insertWidget(0, ArchiveGroup_);
    BudgetGroup_ = new TStorageBudgetGroup(General_);
    GeneralPage_->ArchiveArea->insertWidget(1, BudgetGroup_);
    // The General page appears only among camera 0's tabs, right after its Configure tab.
    Panels_[0]->Pages->insertTab(Panels_[0]->Pages->indexOf(Panels_[0]->Configure) + 1,
                                 GeneralPage_, QStringLiteral("General"));
    setCentralWidget(central);
}

void TVideoForm::BuildMenus() {
    DeviceMenus_[0] = menuBar()->addMenu(QStringLiteral("&Camera1"));
    DeviceMenus_[0]->setObjectName("Devices");
    DeviceMenus_[1] = menuBar()->addMenu(QStringLiteral("Camera&2"));
    DeviceMenus_[1]->setObjectName("Devices1");

    View1 = menuBar()->addMenu(QStringLiteral("&View"));
    View1->setObjectName("View1");
    mnuHide = View1->addAction(QStringLiteral("Hide Tabs"), this, [this] { mnuHideClick(); });
    ShowTabs1 = View1->addAction(QStringLiteral("Show Tabs"), this, [this] { ShowTabs1Click(); });
    ShowTabs1->setEnabled(false);
    View1->addSeparator();
    mnuOne = View1->addAction(QStringLiteral("One Camera"), this, [this] { mnuOneClick(); });
    mnuTwo = View1->addAction(QStringLiteral("Two Cameras"), this, [this] { mnuTwoClick(); });
    mnuTwo->setEnabled(false);
    // View1Click runs each time just before the View menu opens.
    connect(View1, &QMenu::aboutToShow, this, [this] { View1Click(); });

    // Ctrl+Q closes through the normal close, with its question.
    auto* quit = new QAction(QStringLiteral("Close Fotello"), this);
    quit->setObjectName("actQuit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The shortcut works only while this window is active.
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] { close(); });
    addAction(quit);
}

void TVideoForm::BuildTrayIcon() {
    TrayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/fotello.png")), this);
    auto* trayMenu = new QMenu(this);
    trayMenu->addAction(QStringLiteral("Restore Fotello"), this, [this] { popRestoreClick(); });
    trayMenu->addSeparator();
    // The close as from the window, its question included.
    trayMenu->addAction(QStringLiteral("Quit"), this, [this] {
        // QuitFromTray_ is true only during this close() call and false again once it returns.
        QuitFromTray_ = true;
        close();
        QuitFromTray_ = false;
    });
    TrayIcon->setContextMenu(trayMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // Only a double click restores the window; other activations do nothing here.
        if (why == QSystemTrayIcon::DoubleClick) popRestoreClick();
    });
}

void TVideoForm::BuildDeviceMenus(const std::vector<TDeviceEntry>& devices) {
    DeviceModel_ = std::make_unique<TDeviceMenuModel>(devices);
    MirrorDeviceMenus();
}

// The menus are rebuilt from the model whenever a choice changes its marks;
// they hold at most a dozen entries.
void TVideoForm::MirrorDeviceMenus() {
    for (int camera = 0; camera < 2; ++camera) {
        QMenu* menu = DeviceMenus_[camera];
        // clear() deletes the actions the menu owns, and their connections with them, so a rebuild
        // does not leave an old action connected.
        menu->clear();
        for (const TDeviceMenuItem& item : DeviceModel_->Items(camera)) {
            if (item.IsSeparator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(TextFromBytes(item.Caption));
            action->setEnabled(item.Enabled);
            // An entry without a tag is shown but does nothing when chosen.
            if (!item.Tag) continue;  // the "no camera" line
            const int tag = *item.Tag;
            const auto command = DecodeDeviceMenuTag(tag);
            action->setData(tag);
            // Only entries that open a device can carry a check mark.
            action->setCheckable(command && command->Kind == TDeviceMenuCommand::TKind::OpenDevice);
            action->setChecked(item.Checked);
            connect(action, &QAction::triggered, this, [this, tag] { DeviceMenuItemClick(tag); });
        }
    }
}

void TVideoForm::DeviceMenuItemClick(int tag) {
    const auto command = DecodeDeviceMenuTag(tag);
    // A tag that does not decode is ignored.
    if (!command) return;
    const int camera = command->Camera;
    if (command->Kind == TDeviceMenuCommand::TKind::NetworkCamera) {
        NetworkCameraClick(camera);
        return;
    }
    TCameraController& controller = *Controllers_[camera];
    TCameraPanel& panel = *Panels_[camera];
    if (command->Kind == TDeviceMenuCommand::TKind::Stop) {
        controller.CloseSource();
        if (camera == 1) mnuOne->setEnabled(true);
        panel.SetTitle(CameraConstants(camera).Name);
        DeviceModel_->Stop(camera);
        MirrorDeviceMenus();
        // A capture still running, its button showing the stop text, is stopped by the same click
        // the user would make. The snapshot and capture buttons are then disabled.
        if (panel.Snapshot->btnCapture->text() == kStopCapture) controller.btnCaptureClick();
        panel.Snapshot->btnSnapNow->setEnabled(false);
        panel.Snapshot->btnCapture->setEnabled(false);
        PublishMqttState(camera);
        return;
    }
    const int position = command->Position;
    DeviceModel_->Choose(camera, position);
    MirrorDeviceMenus();
    // The panel title becomes the device caption before the source opens.
    panel.SetTitle(TextFromBytes(DeviceModel_->DeviceCaption(position)));
    controller.OpenSource(position);
    panel.SetSourceChosen();
    // Auto-start clicks the capture button only while it shows the start text, so a capture
    // already running is left alone.
    if (Channels_[camera].AutoStartCapture && panel.Snapshot->btnCapture->text() == kStartCapture)
        controller.btnCaptureClick();
    PublishMqttState(camera);
}

void TVideoForm::ConnectGeneralPage() {
    connect(GeneralPage_->cbFast, &QCheckBox::toggled, this,
            [this] { cbFastClick(GeneralPage_->cbFast); });
    connect(GeneralPage_->cbShowShot, &QCheckBox::toggled, this,
            [this] { cbFastClick(GeneralPage_->cbShowShot); });
    connect(GeneralPage_->spFrames, &QSpinBox::valueChanged, this, [this] { spFramesChange(); });
    connect(GeneralPage_->cbHints, &QCheckBox::toggled, this, [this] { cbHintsClick(); });
    connect(GeneralPage_->cbHint, &QCheckBox::toggled, this, [this] { cbHintClick(); });
    connect(GeneralPage_->cbMinimize, &QCheckBox::toggled, this, [this] { cbMinimizeClick(); });
    connect(GeneralPage_->cbLargeFont, &QCheckBox::toggled, this, [this] { cbLargeFontClick(); });
    connect(GeneralPage_->btnBorder, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog returns an invalid colour and changes nothing.
        const QColor chosen = QColorDialog::getColor(ToQColor(General_.BorderColour), this);
        if (!chosen.isValid()) return;
        General_.BorderColour = FromQColor(chosen);
        PaintBorders(General_.BorderColour);
    });
    connect(GeneralPage_->btnBorderDefault, &QPushButton::clicked, this,
            [this] { btnBorderDefaultClick(); });
    // The archive controls on both panels follow whether the archive folder is valid.
    connect(ArchiveGroup_, &TArchiveGroup::archiveFolderValidChanged, this, [this](bool valid) {
        for (TCameraPanel* panel : Panels_) {
            panel->Snapshot->btnArchive->setEnabled(valid);
            panel->Configure->cbArchive->setEnabled(valid);
            panel->Configure->AutoArchiveRow->setEnabled(valid);
        }
    });
    for (int i = 0; i < 2; ++i) {
        TCameraPanel* panel = Panels_[i];
        connect(panel, &TCameraPanel::fastUpdateOffRequested, this, [this] { SetFastUpdate(false); });
        connect(panel->Configure->btnBrowse, &QPushButton::clicked, this, [this, i] { btnBrowseClick(i); });
        connect(panel->Configure->btnLightBrowse, &QPushButton::clicked, this,
                [this, i] { btnLightBrowseClick(i); });
        connect(panel->Configure->spinInterval, &QSpinBox::valueChanged, this,
                [this] { spFramesChange(); });
        // Either size button reapplies the size to both channels and the placement to both panels.
        for (QRadioButton* b : {panel->Configure->rb352, panel->Configure->rb320})
            connect(b, &QRadioButton::clicked, this, [this] { SetSize(); });
        connect(panel->Pages, &QTabWidget::currentChanged, this, [this, i] {
            // A camera's device menu is usable only while its panel shows the preview page. A tab
            // change on camera 0 also refreshes the last archive shown.
            DeviceMenus_[i]->setEnabled(Panels_[i]->PreviewPageShown());
            if (i == 0) ArchiveGroup_->ShowLastArchiveIfExists();
        });
    }
}

bool TVideoForm::SourceActive(int index) const {
    // Returns false while the camera has no controller.
    return Controllers_[index] && Controllers_[index]->Source().IsActive();
}

// The leading :: calls the free SetSize on both channels rather than this member; each panel then
// reapplies its placement.
void TVideoForm::SetSize() {
    ::SetSize(Channels_[0], Channels_[1]);
    for (TCameraPanel* panel : Panels_) panel->ApplyPlacement();
}

// The change goes through the check box, so its toggled handler runs only if the state actually
// changes.
void TVideoForm::SetFastUpdate(bool on) { GeneralPage_->cbFast->setChecked(on); }

TArchiveOutcome TVideoForm::ArchiveCopy(int index, const TFrameBitmap& picture, int prefixSelector,
                                        bool skipFolderCheck) {
    const TArchiveSnapshotInput input{picture,
                                      Channels_[index].OutputFile,
                                      index,
                                      prefixSelector,
                                      skipFolderCheck,
                                      WriteSettingsFor(Channels_[index], General_),
                                      Environment_.Clock()};
    const TArchiveOutcome outcome = ArchiveSnapshot(General_, input);
    // A copy that was not attempted leaves everything else untouched.
    if (!outcome.Attempted) return outcome;
    // An attempted copy updates the archive group whether or not it was written. Only a written
    // copy reaches the viewer, the clean-up and the publisher, which gets the full path.
    ArchiveGroup_->ApplyArchiveOutcome(outcome);
    // The viewer stays open meanwhile (the timers run on): it lists the copy.
    if (outcome.Written && Viewer_) Viewer_->ArchiveFolderChanged();
    if (outcome.Written) CleanUpArchive();
    if (outcome.Written && Controllers_[index]) Controllers_[index]->Publisher().ArchiveWritten(outcome.FullPath);
    return outcome;
}

bool TVideoForm::Archive(int index, const TFrameBitmap& picture, int prefixSelector) {
    // Only camera 1 with prefix selector 0 skips the folder check. For example, Archive(1, p, 0)
    // skips it, while Archive(0, p, 0) and Archive(1, p, 2) do not.
    const TArchiveOutcome outcome =
        ArchiveCopy(index, picture, prefixSelector, index == 1 && prefixSelector == 0);
    // The alternative path retries failures silently; a button shows them.
    if (outcome.LoudError && prefixSelector == 0) ShowError(QString::fromStdString(outcome.Error));
    // A quiet error still returns false; only the message box is left out.
    return outcome.Error.empty();
}

void TVideoForm::ArchiveTimed(int index, const TFrameBitmap& picture) {
    // Timed copies use prefix selector index + 1, which is 1 for camera 0 and 2 for camera 1.
    const TArchiveOutcome outcome = ArchiveCopy(index, picture, index + 1, false);
    // A copy every few minutes must not stack up boxes while nobody looks.
    std::string& shown = TimedArchiveErrorShown_[index];
    if (outcome.LoudError && outcome.Error != shown) ShowError(QString::fromStdString(outcome.Error));
    // Example: the same loud error on three cycles in a row shows one box. A success or a quiet
    // error in between clears what was remembered, so the next loud error shows again.
    shown = outcome.LoudError ? outcome.Error : std::string();
}

void TVideoForm::ShowError(const QString& message) {
    // Once the end is requested, no box is shown. An injected ShowError replaces the message box.
    if (Environment_.EndRequested && Environment_.EndRequested()) return;
    if (Environment_.ShowError)
        Environment_.ShowError(message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

void TVideoForm::cbFastClick(QObject* sender) {
    // Only cameras that have a picture get their fast timer changed.
    for (auto& controller : Controllers_)
        if (controller->Panel().Snapshot->Picture->HasPicture())
            TCameraController::EnableTimer(controller->FastTimer(), General_.FastUpdate);
    // The frame period spin box and its label are usable only with fast update on.
    GeneralPage_->spFrames->setEnabled(General_.FastUpdate);
    GeneralPage_->FrameTimeLabel->setEnabled(General_.FastUpdate);
    // The two options are never on together: the one just turned on wins.
    if (sender == GeneralPage_->cbShowShot && General_.ShowCapturedImage)
        GeneralPage_->cbFast->setChecked(false);
    if (sender == GeneralPage_->cbFast && General_.FastUpdate)
        GeneralPage_->cbShowShot->setChecked(false);
    // Raising the minimum raises an interval of 0 to 1 through its own handler.
    for (TCameraPanel* panel : Panels_)
        panel->Configure->spinInterval->setMinimum(General_.FastUpdate ? 0 : 1);
}

void TVideoForm::spFramesChange() {
    // The step follows the current frame period.
    GeneralPage_->spFrames->setSingleStep(FramePeriodStep(General_.FramePeriod));
    for (TCameraPanel* panel : Panels_) {
        const TIntervalLabel label =
            IntervalLabel(panel->Configure->spinInterval->value(), General_.FramePeriod);
        // A red interval colours both its label and its spin box; otherwise both turn black.
        const QString colour = label.Red ? "color: red;" : "color: black;";
        panel->Configure->IntervalLabel->setText(QString::fromStdString(label.Text));
        panel->Configure->IntervalLabel->setStyleSheet(colour);
        panel->Configure->spinInterval->setStyleSheet(colour);
    }
    // The new frame period reaches every controller that exists.
    for (auto& controller : Controllers_)
        if (controller) controller->SetFramePeriod(General_.FramePeriod);
}

ISecretStore& TVideoForm::Secrets() {
    ISecretStore& desktop = SecretStore();
    // The desktop store is used whenever it is available; otherwise RunSecrets_ is used.
    return desktop.Available() ? desktop : RunSecrets_;
}

void TVideoForm::NetworkCameraClick(int camera) {
    // A store is made for each click, from the current settings paths.
    TNetworkSources store(Environment_.SettingsPath, Secrets(), Environment_.SettingsReadPath);
    // The camera's own source is the one to edit first.
    std::string selected;
    std::vector<std::string> inUse;
    // inUse collects the captions of chosen devices that name a network source. `selected` is the
    // one chosen by this camera, and stays empty when that camera uses another kind of device.
    for (int i = 0; i < 2; ++i) {
        const auto chosen = DeviceModel_->Chosen(i);
        if (!chosen) continue;
        const std::string& caption = DeviceModel_->DeviceCaption(*chosen);
        for (const TSourceDefinition& source : Sources_) {
            if (source.Name != caption) continue;
            inUse.push_back(caption);
            if (i == camera) selected = caption;
        }
    }
    TNetworkCameraDialog dialog(store, Sources_, selected, this);
    dialog.SetSourcesInUse(inUse);
    // An injected RunDialog replaces the modal exec().
    if (Environment_.RunDialog)
        Environment_.RunDialog(dialog);
    else
        dialog.exec();
    // Without an outcome, nothing is changed.
    if (dialog.Outcome()) ApplySourceChange(camera, *dialog.Outcome());
}

bool TVideoForm::HasWorkingSource(int camera) const {
    // A camera with no chosen device has no working source, and its controller is not asked.
    if (!DeviceModel_->Chosen(camera)) return false;
    const IVideoSource& source = Controllers_[camera]->Source();
    return source.IsActive() && !source.IsLost();
}

void TVideoForm::ApplySourceChange(int camera, const TNetworkCameraDialog::TOutcome& outcome) {
    using TKind = TNetworkCameraDialog::TOutcome::TKind;
    // Each camera keeps its choice by name: positions move when a source
    // comes or goes.
    std::array<std::string, 2> chosenNames;
    // The names are read before the model is replaced, because positions in the new model may
    // differ.
    for (int i = 0; i < 2; ++i)
        if (const auto chosen = DeviceModel_->Chosen(i)) chosenNames[i] = DeviceModel_->DeviceCaption(*chosen);
    Sources_ = ReadSourcesSection(Environment_.SettingsPath);
    // Passwords are fetched from the store only when some source needs one; otherwise the sources
    // open as read.
    const std::vector<TSourceDefinition> opening =
        NeedsStoredPassword(Sources_)
            ? TNetworkSources(Environment_.SettingsPath, Secrets()).ForOpening(Sources_)
            : Sources_;
    for (auto& controller : Controllers_) controller->Source().SetSources(opening);
    // Without ListDevices the list is empty, so no chosen name is found and each camera with a
    // choice is stopped.
    const std::vector<TDeviceEntry> devices =
        Environment_.ListDevices ? Environment_.ListDevices(Sources_) : std::vector<TDeviceEntry>{};
    DeviceModel_ = std::make_unique<TDeviceMenuModel>(devices);
    const auto positionOf = [&](const std::string& name) -> std::optional<int> {
        for (int p = 0; p < DeviceModel_->DeviceCount(); ++p)
            if (DeviceModel_->DeviceCaption(p) == name) return p;
        return std::nullopt;
    };
    for (int i = 0; i < 2; ++i) {
        if (chosenNames[i].empty()) continue;
        // Example: camera 0 uses "Gate", and the dialog renames "Gate" to "Yard". The source is
        // looked up as "Yard" and reopened at that position.
        const bool edited = chosenNames[i] == outcome.PreviousName;
        // A renamed source stays the camera's source under its new name.
        const auto position = positionOf(edited ? outcome.Name : chosenNames[i]);
        // A source that vanished or was removed stops its camera by the same path as its Stop
        // entry.
        if (!position || (edited && outcome.Kind == TKind::Removed)) {
            DeviceMenuItemClick(StopMenuTag(i));
        } else if (edited) {
            // Opens the edited source again; a running capture runs on.
            DeviceMenuItemClick(DeviceMenuTag(i, *position));
        } else {
            // An untouched source keeps running; only the model and the stored position move to
            // its new place.
            DeviceModel_->Choose(i, *position);
            Channels_[i].SelectedDevice = *position;
        }
    }
    // Choose does not rebuild the menus, so they are mirrored once after the loop. Storing a new
    // or edited source while this camera has no working source, whether lost or absent, then opens
    // that source on this camera.
    MirrorDeviceMenus();
    // A new or edited source replaces only a camera that shows nothing.
    if (outcome.Kind == TKind::Stored && !HasWorkingSource(camera))
        if (const auto position = positionOf(outcome.Name))
            DeviceMenuItemClick(DeviceMenuTag(camera, *position));
}
