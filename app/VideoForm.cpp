#include "VideoForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>

#include "ArchiveGroup.h"
#include "ArchiveSnapshot.h"
#include "CameraConstants.h"
#include "CapturePlacement.h"
#include "CaptureScheduler.h"
#include "ColourNames.h"
#include "OutputStep.h"
#include "QtConversions.h"

TVideoForm::TVideoForm(TFormEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      Environment_(std::move(environment)),
      Channels_{MakeCameraChannel(0, Environment_.ProgramFolder),
                MakeCameraChannel(1, Environment_.ProgramFolder)} {
    setObjectName("VideoForm");
    ::SetSize(Channels_[0], Channels_[1]);
    BuildLayout();
    BuildMenus();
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
    for (int i = 0; i < 2; ++i) {
        Panels_[i] = new TCameraPanel(i, Channels_[i], General_);
        layout->addWidget(Panels_[i], 0, Qt::AlignTop | Qt::AlignLeft);
    }
    layout->addStretch(1);
    GeneralPage_ = new TGeneralPage(General_);
    GeneralPage_->setObjectName("TabSheet1");
    ArchiveGroup_ = new TArchiveGroup(General_);
    GeneralPage_->ArchiveArea->insertWidget(0, ArchiveGroup_);
    Panels_[0]->Pages->addTab(GeneralPage_, QStringLiteral("General"));
    setCentralWidget(central);
}

void TVideoForm::BuildMenus() {
    DeviceMenus_[0] = menuBar()->addMenu(QStringLiteral("Camera1"));
    DeviceMenus_[0]->setObjectName("Devices");
    DeviceMenus_[1] = menuBar()->addMenu(QStringLiteral("Camera2"));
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
    connect(View1, &QMenu::aboutToShow, this, [this] { View1Click(); });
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
        menu->clear();
        for (const TDeviceMenuItem& item : DeviceModel_->Items(camera)) {
            if (item.IsSeparator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromStdString(item.Caption));
            action->setData(*item.Tag);
            action->setCheckable(item.Caption != kStopCaption);
            action->setChecked(item.Checked);
            action->setEnabled(item.Enabled);
            const int tag = *item.Tag;
            connect(action, &QAction::triggered, this, [this, tag] { DeviceMenuItemClick(tag); });
        }
    }
}

void TVideoForm::DeviceMenuItemClick(int tag) {
    const auto command = DecodeDeviceMenuTag(tag);
    if (!command) return;
    const int camera = command->Camera;
    TCameraController& controller = *Controllers_[camera];
    TCameraPanel& panel = *Panels_[camera];
    if (command->Kind == TDeviceMenuCommand::TKind::Stop) {
        controller.CloseSource();
        if (camera == 1) mnuOne->setEnabled(true);
        panel.SetTitle(CameraConstants(camera).Name);
        DeviceModel_->Stop(camera);
        MirrorDeviceMenus();
        if (panel.Snapshot->btnCapture->text() == kStopCapture) controller.btnCaptureClick();
        panel.Snapshot->btnSnapNow->setEnabled(false);
        panel.Snapshot->btnCapture->setEnabled(false);
        return;
    }
    const int position = command->Position;
    DeviceModel_->Choose(camera, position);
    MirrorDeviceMenus();
    panel.SetTitle(QString::fromStdString(DeviceModel_->DeviceCaption(position)));
    controller.OpenSource(position);
    panel.SetSourceChosen();
    if (Channels_[camera].AutoStartCapture && panel.Snapshot->btnCapture->text() == kStartCapture)
        controller.btnCaptureClick();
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
    connect(GeneralPage_->btnBorder, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ToQColor(General_.BorderColour), this);
        if (!chosen.isValid()) return;
        General_.BorderColour = FromQColor(chosen);
        PaintBorders(General_.BorderColour);
    });
    connect(GeneralPage_->btnBorderDefault, &QPushButton::clicked, this,
            [this] { btnBorderDefaultClick(); });
    connect(ArchiveGroup_, &TArchiveGroup::archiveFolderValidChanged, this, [this](bool valid) {
        for (TCameraPanel* panel : Panels_) {
            panel->Snapshot->btnArchive->setEnabled(valid);
            panel->Configure->cbArchive->setEnabled(valid);
        }
    });
    for (int i = 0; i < 2; ++i) {
        TCameraPanel* panel = Panels_[i];
        connect(panel, &TCameraPanel::fastUpdateOffRequested, this, [this] { SetFastUpdate(false); });
        connect(panel->Configure->spinInterval, &QSpinBox::valueChanged, this,
                [this] { spFramesChange(); });
        for (QRadioButton* b : {panel->Configure->rb352, panel->Configure->rb320})
            connect(b, &QRadioButton::clicked, this, [this] { SetSize(); });
        connect(panel->Pages, &QTabWidget::currentChanged, this, [this, i] {
            DeviceMenus_[i]->setEnabled(Panels_[i]->PreviewPageShown());
            if (i == 0) ArchiveGroup_->ShowLastArchiveIfExists();
        });
    }
}

bool TVideoForm::SourceActive(int index) const {
    return Controllers_[index] && Controllers_[index]->Source().IsActive();
}

void TVideoForm::SetSize() {
    ::SetSize(Channels_[0], Channels_[1]);
    for (TCameraPanel* panel : Panels_) panel->ApplyPlacement();
}

void TVideoForm::SetFastUpdate(bool on) { GeneralPage_->cbFast->setChecked(on); }

bool TVideoForm::Archive(int index, const TFrameBitmap& picture, int prefixSelector) {
    const TArchiveSnapshotInput input{picture,
                                      Channels_[index].OutputFile,
                                      index,
                                      prefixSelector,
                                      index == 1 && prefixSelector == 0,
                                      WriteSettingsFor(Channels_[index], General_),
                                      Environment_.Clock()};
    const TArchiveOutcome outcome = ArchiveSnapshot(General_, input);
    if (!outcome.Attempted) return true;
    ArchiveGroup_->ApplyArchiveOutcome(outcome);
    if (outcome.Written && Controllers_[index]) Controllers_[index]->Publisher().ArchiveWritten(outcome.FullPath);
    // The alternative path retries failures silently; a button shows them.
    if (outcome.LoudError && prefixSelector == 0) ShowError(QString::fromStdString(outcome.Error));
    return outcome.Error.empty();
}

void TVideoForm::ShowError(const QString& message) {
    if (Environment_.ShowError)
        Environment_.ShowError(message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

void TVideoForm::cbFastClick(QObject* sender) {
    for (auto& controller : Controllers_)
        if (controller->Panel().Snapshot->Picture->HasPicture())
            TCameraController::EnableTimer(controller->FastTimer(), General_.FastUpdate);
    GeneralPage_->spFrames->setEnabled(General_.FastUpdate);
    GeneralPage_->Label18->setEnabled(General_.FastUpdate);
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
    GeneralPage_->spFrames->setSingleStep(FramePeriodStep(General_.FramePeriod));
    for (TCameraPanel* panel : Panels_) {
        const TIntervalLabel label =
            IntervalLabel(panel->Configure->spinInterval->value(), General_.FramePeriod);
        const QString colour = label.Red ? "color: red;" : "color: black;";
        panel->Configure->IntervalLabel->setText(QString::fromStdString(label.Text));
        panel->Configure->IntervalLabel->setStyleSheet(colour);
        panel->Configure->spinInterval->setStyleSheet(colour);
    }
    for (auto& controller : Controllers_)
        if (controller) controller->SetFramePeriod(General_.FramePeriod);
}
