// The main window's start-up: from the controls' first state to the state
// the user left the program in.
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <filesystem>

#include "AlternativeImage.h"
#include "ArchiveGroup.h"
#include "ArchiveViewer.h"
#include "ByteText.h"
#include "CameraConstants.h"
#include "FolderPath.h"
#include "HelpFile.h"
#include "NetworkSources.h"
#include "QtConversions.h"
#include "SettingsFile.h"
#include "SettingsTable.h"
#include "SourceUri.h"
#include "StartSecretsDialog.h"
#include "TemporaryName.h"
#include "VideoForm.h"

namespace {
// Empty paths and file system errors both count as no file.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Puts a stored value into the control that edits it, so that the control's
// handlers run as if the user had made the change. Returns false when the
// setting has no control of a kind handled here.
bool SetControl(QWidget* control, const TSettingRow& row, const TCameraChannel& stored,
                const TGeneralSettings& storedGeneral) {
    // Text settings only go into line edits; a text row with any other control is handed back as
    // plain data.
    if (row.Type == TSettingType::Text) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (!edit) return false;
        SetBoxBytes(edit, row.GetText(stored, storedGeneral));
        return true;
    }
    const long long value = row.GetNumber(stored, storedGeneral);
    if (auto* slider = qobject_cast<QSlider*>(control)) {
        slider->setValue(static_cast<int>(value));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(static_cast<int>(value));
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        if (value) radio->setChecked(true);  // the last checked button of a group wins
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->setChecked(value != 0);
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        list->setCurrentIndex(static_cast<int>(value));
    } else {
        return false;
    }
    return true;
}
}  // namespace

// The order matters: settings are read before the device menus are built, and the controls are
// filled only after their handlers are connected. MQTT, the web server and the secrets follow,
// then defaults, timers, the view and camera 1's device.
void TVideoForm::FormCreate() {
    for (TCameraChannel& channel : Channels_) {
        EndAlternativePeriod(channel);
        channel.IsDark = false;
    }
    setWindowTitle(QStringLiteral("Fotello v 4.7a"));

    // The settings file also names the extra video sources, which the device
    // list needs, so it is read first and applied after the menus are built.
    std::array<TCameraChannel, 2> stored{MakeCameraChannel(0, Environment_.ProgramFolder),
                                         MakeCameraChannel(1, Environment_.ProgramFolder)};
    // With no SettingsPath nothing is read and stored keeps the MakeCameraChannel defaults;
    // SettingsReadPath, when set, is read in place of SettingsPath.
    TGeneralSettings storedGeneral;
    if (!Environment_.SettingsPath.empty())
        Sources_ =
            LoadSettings(Environment_.SettingsReadPath.empty() ? Environment_.SettingsPath
                                                               : Environment_.SettingsReadPath,
                         stored[0], stored[1], storedGeneral, Environment_.ProgramFolder);
    AutoSelectDeviceAtStart_ = stored[0].AutoSelectDevice;

    // Without a ListDevices hook the menus are built from an empty list.
    BuildDeviceMenus(Environment_.ListDevices ? Environment_.ListDevices(Sources_)
                                              : std::vector<TDeviceEntry>{});
    // Passwords come from the secret store only where a source needs one.
    if (NeedsStoredPassword(Sources_) && !SecretStore().Available()) AskForPasswords();
    // When a source needs a stored password, the controllers get the definitions from
    // TNetworkSources built with the settings path and Secrets(); otherwise they get them as read.
    const std::vector<TSourceDefinition> opening =
        NeedsStoredPassword(Sources_)
            ? TNetworkSources(Environment_.SettingsPath, Secrets()).ForOpening(Sources_)
            : Sources_;
    for (int i = 0; i < 2; ++i) {
        Controllers_[i] = std::make_unique<TCameraController>(
            i, Channels_[i], General_, *Panels_[i], *this, Environment_.MakeSource(opening),
            Environment_.Clock);
        if (Environment_.MakePreview)
            Panels_[i]->PreviewFrame->SetPreview(
                Environment_.MakePreview(Controllers_[i]->Source()));
    }
    if (Environment_.ShowError)
        for (TCameraPanel* panel : Panels_) panel->SetMessageHandler(Environment_.ShowError);
    // The general page's handlers are connected before the stored values go into the controls, so
    // setting a control runs them as a user edit would.
    ConnectGeneralPage();
    ApplyStoredSettings(stored, storedGeneral);
    // MQTT and the web server start after the settings are applied, so they read the stored
    // values; each LoadSecret comes after its Connect call, whose handlers take the password the
    // group reports.
    ConnectMqtt();
    Panels_[0]->Extras->Mqtt->LoadSecret();
    ConnectWeb();
    Panels_[0]->Extras->Web->LoadSecret();
    // Without a secret store the start-up dialog asks for publishing, web and MQTT passwords
    // instead.
    if (!SecretStore().Available()) AskForStartSecrets();

    for (int i = 0; i < 2; ++i) {
        TCameraPanel& panel = *Panels_[i];
        if (Channels_[i].OutputFile.empty()) {
            // The default name loses its extension, so a.jpg becomes a in the program folder; a
            // name with no dot stays whole, since rfind gives npos.
            const std::string name = CameraConstants(i).DefaultFileName;
            SetBoxBytes(panel.Configure->edFileName,
                        PathInFolder(Environment_.ProgramFolder, name.substr(0, name.rfind('.'))));
        }
        // What a crash or power cut left of an earlier write of this output.
        RemoveStaleTemporaries(Channels_[i].OutputFile);
        panel.Extras->Publish->TakePasswordsFromAddresses();
        panel.Pages->setCurrentWidget(panel.PreviewPage);
        panel.Snapshot->ImagePage->setCurrentIndex(Channels_[i].ImagePageIndex);
        // Archive copies that an earlier run could not send go now.
        Controllers_[i]->Publisher().SendWaitingCopies();
    }
    SetSize();

    GeneralPage_->spFrames->setEnabled(General_.FastUpdate);
    GeneralPage_->FrameTimeLabel->setEnabled(General_.FastUpdate);
    for (auto& controller : Controllers_) {
        controller->SetFramePeriod(General_.FramePeriod);
        TCameraController::EnableTimer(controller->FastTimer(), General_.FastUpdate);
    }
    // ApplyStoredSettings lowered the interval minimum to 0 so that a stored 0 survived; it goes
    // back to 1 unless the fast update is on.
    for (TCameraPanel* panel : Panels_)
        panel->Configure->spinInterval->setMinimum(General_.FastUpdate ? 0 : 1);
    for (int i = 0; i < 2; ++i) {
        // The light and lost options are unchecked whenever the alternative picture is not an
        // existing file.
        if (!IsFile(Channels_[i].AlternativeFile)) {
            Panels_[i]->Configure->cbLight->setChecked(false);
            Panels_[i]->Configure->cbLost->setChecked(false);
        }
        Channels_[i].SnapshotCountdown = Channels_[i].Interval;
    }
    spFramesChange();

    cbHintClick();
    cbHintsClick();

    BuildHelpMenu();
    // A guide file is written only when a help path is set; a non-empty returned text is an error
    // and is shown.
    if (!Environment_.HelpPath.empty()) {
        const std::string error = WriteHelpFileIfMissing(Environment_.HelpPath);
        if (!error.empty()) ShowError(QString::fromStdString(error));
    }
    PaintBorders(General_.BorderColour);
    // CameraCount was copied from the stored settings in ApplyStoredSettings; any value other than
    // 1 gives the two-camera view.
    if (General_.CameraCount == 1)
        mnuOneClick();
    else
        mnuTwoClick();
    // The queued MQTT restart runs after this, so the device is first announced with camera 1's
    // source already chosen.
    AutoSelectCamera1();

    // The archive viewer lives for the whole run and takes the caption style
    // that was just read.
    Viewer_ = new TArchiveViewer(General_, this);
    // A picture chosen in the viewer becomes camera 1's alternative file for index 0 and camera
    // 2's for any other index.
    Viewer_->SetAlternativePictureHandler([this](int camera, const std::string& path) {
        SetBoxBytes(Panels_[camera == 0 ? 0 : 1]->Configure->edLightFile, path);
    });
    connect(ArchiveGroup_, &TArchiveGroup::viewerRequested, this, [this] { Viewer_->exec(); });
    ConnectStorageBudget();
    // Cleanup runs once the channels are filled, since the files they name are spared.
    CleanUpArchive();
}

// Moves the values read from the settings file into their controls or, where a row has no usable
// control, straight into Channels_ and General_.
void TVideoForm::ApplyStoredSettings(const std::array<TCameraChannel, 2>& stored,
                                     const TGeneralSettings& storedGeneral) {
    // An interval of 0 is only kept with the fast update on, which is read later.
    for (TCameraPanel* panel : Panels_) panel->Configure->spinInterval->setMinimum(0);
    // The control's object name comes from SettingControl; a null name or a missing child makes
    // the value plain data.
    ForEachSetting([&](const TSettingRow& row, int camera) {
        TCameraChannel& channel = Channels_[camera];
        const char* controlName = SettingControl(row, camera);
        QWidget* control =
            controlName ? findChild<QWidget*>(QString::fromLatin1(controlName)) : nullptr;
        if (control && SetControl(control, row, stored[camera], storedGeneral)) return;
        // No control: the value is plain data (positions, colours, the caption style).
        if (row.Type == TSettingType::Text)
            row.SetText(channel, General_, row.GetText(stored[camera], storedGeneral));
        else
            row.SetNumber(channel, General_, row.GetNumber(stored[camera], storedGeneral));
    });
    for (int i = 0; i < 2; ++i) {
        TConfigurePage& page = *Panels_[i]->Configure;
        (stored[i].CaptureSize == TCaptureSize::Size320x240 ? page.rb320 : page.rb352)
            ->setChecked(true);
        Channels_[i].ImagePageIndex = stored[i].ImagePageIndex;
    }
    ArchiveGroup_->SetArchiveFolder(storedGeneral.ArchiveFolder);
    General_.LastArchive = storedGeneral.LastArchive;
    General_.CameraCount = storedGeneral.CameraCount;
}

// Opens a device for camera 1 only when StartupDeviceChoice returns a position from the device
// count and the stored auto-select values; otherwise nothing changes.
void TVideoForm::AutoSelectCamera1() {
    const auto position = StartupDeviceChoice(DeviceModel_->DeviceCount(), Channels_[0].AutoSelect,
                                              Channels_[0].AutoSelectDevice);
    if (!position) return;
    Controllers_[0]->OpenSource(*position);
    for (auto& controller : Controllers_) {
        controller->SetFramePeriod(General_.FramePeriod);
        TCameraController::EnableTimer(controller->FastTimer(), true);
    }
    Panels_[0]->SetSourceChosen();
    DeviceModel_->Choose(0, *position);
    MirrorDeviceMenus();
    Panels_[0]->SetTitle(TextFromBytes(DeviceModel_->DeviceCaption(*position)));
    if (Channels_[0].AutoStartCapture && !Channels_[0].OutputFile.empty())
        Controllers_[0]->btnCaptureClick();
}

// Asks, one dialog per source, for each source whose URI names a user but no password, and keeps a
// non-empty accepted answer in RunSecrets_ under the source's secret key.
void TVideoForm::AskForPasswords() {
    for (const TSourceDefinition& source : Sources_) {
        const TUriCredentials parts = SplitUriCredentials(source.Uri);
        if (parts.User.empty() || !parts.Password.empty()) continue;
        QInputDialog dialog(this);
        dialog.setObjectName("PasswordDialog");
        dialog.setWindowTitle(QStringLiteral("Network camera"));
        dialog.setLabelText(
            QStringLiteral("Password of \"%1\" for %2 (no secret store runs: it is kept until "
                           "Fotello ends):")
                .arg(TextFromBytes(parts.User), TextFromBytes(source.Name)));
        dialog.setTextEchoMode(QLineEdit::Password);
        if (Environment_.RunDialog)
            Environment_.RunDialog(dialog);
        else
            dialog.exec();
        std::string error;
        if (dialog.result() == QDialog::Accepted && !dialog.textValue().isEmpty())
            RunSecrets_.Write(TNetworkSources::SecretKey(source.Name),
                              dialog.textValue().toStdString(), &error);
    }
}

// Gathers every secret still needed into one non-modal dialog: a publishing secret for each camera
// with both destination and user, the web password when the server is on with a user, and the MQTT
// password when broker and user are set.
void TVideoForm::AskForStartSecrets() {
    auto* dialog = new TStartSecretsDialog(this);
    const auto publishBox = [](int camera) {
        return QStringLiteral("edStartPublish%1").arg(camera + 1);
    };
    for (int i = 0; i < 2; ++i) {
        const TPublishSettings& publish = Channels_[i].Publish;
        if (publish.Destination.empty() || publish.User.empty()) continue;
        dialog->AddSecret(publishBox(i), QStringLiteral("Publishing secret of camera %1 for \"%2\"")
                                             .arg(i + 1)
                                             .arg(TextFromBytes(publish.User)));
        // This camera publishes once the question is answered.
        Controllers_[i]->Publisher().Hold(true);
    }
    const bool askWeb = General_.Web.On && !General_.Web.User.empty();
    if (askWeb)
        dialog->AddSecret(
            QStringLiteral("edStartWeb"),
            QStringLiteral("Web server password of \"%1\"").arg(TextFromBytes(General_.Web.User)));
    const bool askMqtt = !General_.Mqtt.Broker.empty() && !General_.Mqtt.User.empty();
    if (askMqtt)
        dialog->AddSecret(
            QStringLiteral("edStartMqtt"),
            QStringLiteral("MQTT password of \"%1\"").arg(TextFromBytes(General_.Mqtt.User)));
    if (dialog->Empty()) {
        delete dialog;
        return;
    }
    // Runs on accept and reject alike; each answer, empty ones included, goes to its group.
    connect(dialog, &QDialog::finished, this, [this, dialog, publishBox, askWeb, askMqtt] {
        for (int i = 0; i < 2; ++i) {
            // A camera's box exists only if it was added above, which tells which publishers were
            // held.
            if (!dialog->findChild<QLineEdit*>(publishBox(i))) continue;
            Panels_[i]->Extras->Publish->SecretAskedAtStart(dialog->Secret(publishBox(i)));
            Controllers_[i]->Publisher().Hold(false);
        }
        TExtrasPage& extras = *Panels_[0]->Extras;
        if (askWeb) {
            const QString password = dialog->Secret(QStringLiteral("edStartWeb"));
            // A login with no password serves nobody: the server stays off.
            if (password.isEmpty()) Web_->Stop();
            extras.Web->SecretAskedAtStart(password);
        }
        if (askMqtt) extras.Mqtt->SecretAskedAtStart(dialog->Secret(QStringLiteral("edStartMqtt")));
        // deleteLater rather than delete, because the dialog is still emitting finished.
        dialog->deleteLater();
    });
    // The question waits beside the window: an unattended start captures at once.
    if (Environment_.RunDialog)
        Environment_.RunDialog(*dialog);
    else
        dialog->show();
}
