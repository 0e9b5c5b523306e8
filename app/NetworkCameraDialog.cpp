/*
 * Edits the settings file's network sources through TNetworkSources. The list shows a "New network
 * camera" entry at index 0, followed by the stored sources, so list index i (i > 0) stands for
 * Sources_[i - 1]. Choosing an entry fills the fields. Test opens a temporary GStreamer source
 * from the typed fields. OK and Remove call the store, and only when it returns no error do they
 * record an Outcome and accept. A failure is shown in the red label, and the dialog stays open.
 */
#include "NetworkCameraDialog.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ByteText.h"
#include "GstVideoSource.h"
#include "DialogFrame.h"

namespace {
// The test picture box is this size; a frame is scaled into it keeping its aspect ratio.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
}  // namespace

TNetworkCameraDialog::TNetworkCameraDialog(TNetworkSources& store,
                                           std::vector<TSourceDefinition> sources,
                                           const std::string& selected, QWidget* parent)
    : QDialog(parent), Store_(store), Sources_(std::move(sources)) {
    UseDialogFrame(this);
    setObjectName("NetworkCameraDialog");
    setWindowTitle(QStringLiteral("Network camera"));
    Entries = new QComboBox;
    // Index 0 means a new source; stored sources start at index 1.
    Entries->addItem(QStringLiteral("New network camera"));
    for (const TSourceDefinition& source : Sources_)
        Entries->addItem(TextFromBytes(source.Name));
    NameEdit = new QLineEdit;
    UriEdit = new QLineEdit;
    UriEdit->setPlaceholderText(QStringLiteral("rtsp://camera/live, http://camera/video.mjpg"));
    UserEdit = new QLineEdit;
    PasswordEdit = new QLineEdit;
    PasswordEdit->setEchoMode(QLineEdit::Password);
    TestButton = new QPushButton(QStringLiteral("Test"));
    RemoveButton = new QPushButton(QStringLiteral("Remove"));
    TestPicture = new QLabel;
    TestPicture->setFixedSize(kPictureWidth, kPictureHeight);
    TestPicture->setAlignment(Qt::AlignCenter);
    TestPicture->setStyleSheet(QStringLiteral("background: black;"));
    TestResult = new QLabel;
    TestResult->setWordWrap(true);
    ErrorLabel = new QLabel;
    ErrorLabel->setStyleSheet(QStringLiteral("color: red;"));
    ErrorLabel->setWordWrap(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Camera:"), Entries);
    form->addRow(QStringLiteral("Name:"), NameEdit);
    form->addRow(QStringLiteral("Address (URI):"), UriEdit);
    form->addRow(QStringLiteral("User name:"), UserEdit);
    form->addRow(QStringLiteral("Password:"), PasswordEdit);
    auto* actions = new QHBoxLayout;
    actions->addWidget(TestButton);
    actions->addWidget(RemoveButton);
    actions->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(actions);
    layout->addWidget(TestPicture, 0, Qt::AlignHCenter);
    layout->addWidget(TestResult);
    layout->addWidget(ErrorLabel);
    layout->addWidget(Buttons);

    // This is connected before the initial selection below. Setting an index other than 0
    // therefore also runs EntryChosen through the signal.
    connect(Entries, &QComboBox::currentIndexChanged, this, [this](int i) { EntryChosen(i); });
    connect(TestButton, &QPushButton::clicked, this, [this] { TestClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { OkClick(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // If several names match, the last one wins; if none matches, first stays 0 (a new camera).
    // For example, a `selected` naming the second stored source gives first = 2.
    int first = 0;
    for (size_t i = 0; i < Sources_.size(); ++i)
        if (Sources_[i].Name == selected) first = static_cast<int>(i) + 1;
    Entries->setCurrentIndex(first);
    // The explicit call covers first == 0: the box is already at index 0 after the items are
    // added, so setCurrentIndex emits nothing and the fields would otherwise stay unfilled.
    EntryChosen(first);
}

std::string TNetworkCameraDialog::EditedName() const {
    const int index = Entries->currentIndex();
    // An empty result means "new" to Store, as the previous name.
    return index > 0 ? Sources_[index - 1].Name : std::string();
}

void TNetworkCameraDialog::EntryChosen(int index) {
    // A default entry empties every field for the new-camera choice; a stored one is read with its
    // password from the store.
    TSourceEntry entry;
    if (index > 0) entry = Store_.Entry(Sources_[index - 1]);
    SetBoxBytes(NameEdit, entry.Name);
    SetBoxBytes(UriEdit, entry.Uri);
    SetBoxBytes(UserEdit, entry.User);
    SetBoxBytes(PasswordEdit, entry.Password);
    // Only a stored source can be removed; any earlier test picture, result or error is cleared
    // with the switch.
    RemoveButton->setEnabled(index > 0);
    TestPicture->clear();
    TestResult->clear();
    ErrorLabel->clear();
}

TSourceEntry TNetworkCameraDialog::Typed() const {
    // Name and URI are trimmed of surrounding spaces; user name and password go through as typed.
    return {BoxBytes(NameEdit, NameEdit->text().trimmed()),
            BoxBytes(UriEdit, UriEdit->text().trimmed()), BoxBytes(UserEdit),
            BoxBytes(PasswordEdit)};
}

void TNetworkCameraDialog::TestClick() {
    TSourceEntry entry = Typed();
    if (entry.Name.empty()) entry.Name = "The camera";
    TestPicture->clear();
    TestResult->setText(QStringLiteral("Testing..."));
    TestButton->setEnabled(false);
    // The single definition carries the credentials joined into the URI. With, say, two system
    // devices, opening index 2 picks this source.
    TGstVideoSource source({TNetworkSources::ForOpening(entry)});
    // The one source is listed after the system's devices.
    source.Open(static_cast<int>(ListDevices({}).size()));
    // A local event loop keeps the window painting while it waits. It ends at the first of these:
    // the time limit, the first frame, or a problem that IsFinal reports. A problem that is not
    // final keeps the wait going.
    QEventLoop waiting;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &waiting, &QEventLoop::quit);
    connect(&source, &TGstVideoSource::FrameArrived, &waiting, &QEventLoop::quit);
    connect(&source, &TGstVideoSource::ProblemChanged, &waiting, [&] {
        if (IsFinal(source.Problem())) waiting.quit();
    });
    // kTestSeconds of 10 gives a 10000 ms limit.
    limit.start(kTestSeconds * 1000);
    waiting.exec();
    TFrameBitmap frame;
    if (source.GrabFrame(frame)) {
        // This QImage only wraps the frame's rows, in BGR byte order with the frame's stride;
        // scaled() makes a separate image, so the pixmap does not depend on `frame` afterwards.
        const QImage image(frame.Row(0), frame.Width(), frame.Height(), frame.Stride(),
                           QImage::Format_BGR888);
        TestPicture->setPixmap(QPixmap::fromImage(
            image.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio)));
        TestResult->setText(QStringLiteral("Works: %1 x %2 pixels.")
                                .arg(frame.Width())
                                .arg(frame.Height()));
    } else {
        const std::string reason = DescribeSourceProblem(entry.Name, source.Problem(), false);
        // An empty reason means no problem was reported, so the wait must have ended at the time
        // limit.
        TestResult->setText(reason.empty() ? QStringLiteral("No picture within %1 seconds.")
                                                 .arg(kTestSeconds)
                                           : QString::fromStdString(reason));
    }
    // The source is closed before Test is enabled again, so two test sources never run at once.
    source.Close();
    TestButton->setEnabled(true);
}

void TNetworkCameraDialog::OkClick() {
    const TSourceEntry entry = Typed();
    const std::string previous = EditedName();
    // Store gets the whole list along with the previous name, so it can check the entry against
    // the other sources.
    const std::string error = Store_.Store(previous, entry, Sources_);
    if (!error.empty()) {
        ErrorLabel->setText(QString::fromStdString(error));
        return;
    }
    // An empty PreviousName tells the caller that a new source was added rather than an old one
    // edited.
    Outcome_ = TOutcome{TOutcome::TKind::Stored, entry.Name, previous};
    accept();
}

void TNetworkCameraDialog::RemoveClick() {
    const std::string name = EditedName();
    if (name.empty()) return;
    // Only a source that a camera shows now asks first. No is the default button, so pressing
    // Enter keeps the source.
    if (std::find(InUse_.begin(), InUse_.end(), name) != InUse_.end()) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Remove network camera"),
                        QStringLiteral("\"%1\" is the camera in use: removing it stops its pictures "
                                       "and its capture.\n\nRemove \"%1\"?")
                            .arg(QString::fromStdString(name)),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName("RemoveSourceQuestion");
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes) return;
    }
    const std::string error = Store_.Remove(name);
    if (!error.empty()) {
        ErrorLabel->setText(QString::fromStdString(error));
        return;
    }
    // A removal records the same name in both fields.
    Outcome_ = TOutcome{TOutcome::TKind::Removed, name, name};
    accept();
}
