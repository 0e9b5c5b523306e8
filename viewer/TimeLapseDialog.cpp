/*
 * Collects the pictures, frame rate, size, format and output file for a time-lapse video, then
 * makes it on a worker thread while the dialog stays responsive. The pictures are either a list
 * handed in at construction or archive pictures filtered by camera and time range, recounted
 * whenever a range control changes. btnMakeClick validates the job and starts Worker_. Progress
 * and the result come back to the GUI thread as queued calls, and Finished joins the thread and
 * restores the buttons. Cancelling sets a shared atomic flag that the worker reads; closing or
 * destroying the dialog sets it and waits for the thread.
 */
#include "TimeLapseDialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>

#include "ArchiveListing.h"
#include "ByteText.h"
#include "ArchivePictureName.h"
#include "TimeLapseSelection.h"
#include "DialogFrame.h"

namespace {

QDateTime ToQDateTime(const TLocalTime& t) {
    // The QDateTime is built without a time zone, so it is local time.
    return QDateTime(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
}

TLocalTime FromQDateTime(const QDateTime& moment) {
    TLocalTime t;
    t.Year = moment.date().year();
    t.Month = moment.date().month();
    t.Day = moment.date().day();
    t.Hour = moment.time().hour();
    t.Minute = moment.time().minute();
    t.Second = moment.time().second();
    return t;
}

QString PickOutputWithDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save time-lapse as"), suggested,
                                        QStringLiteral("Videos (*.mp4 *.webm)"));
}

// Index 1 is the second cboxFormat entry, VP9 in WebM; every other index maps to .mp4.
const char* ExtensionOf(int formatIndex) { return formatIndex == 1 ? ".webm" : ".mp4"; }

}  // namespace

TTimeLapseDialog::TTimeLapseDialog(const std::string& folder, std::vector<std::string> selected,
                                   QWidget* parent)
    : QDialog(parent),
      Folder_(folder),
      Selected_(std::move(selected)),
      OutputPicker_(PickOutputWithDialog),
      Cancel_(std::make_shared<std::atomic<bool>>(false)) {
    UseDialogFrame(this);
    setObjectName(QStringLiteral("TimeLapseDialog"));
    setWindowTitle(QStringLiteral("Make time-lapse"));
    BuildControls();

    // The range starts as the whole archive.
    const int year = QDate::currentDate().year();
    std::optional<TLocalTime> first, last;
    for (const std::string& name : ListArchiveFolder(folder))
        if (const auto parsed = ParseArchivePictureName(name, year)) {
            // Compares seconds rather than fields; on ties the earlier-listed picture is kept.
            if (!first || parsed->TakenSeconds < LocalSeconds(*first)) first = parsed->Taken;
            if (!last || parsed->TakenSeconds > LocalSeconds(*last)) last = parsed->Taken;
        }
    const QDateTime now = QDateTime::currentDateTime();
    // When no file name parses, both ends of the range start at the current moment.
    dtFrom->setDateTime(first ? ToQDateTime(*first) : now);
    dtTo->setDateTime(last ? ToQDateTime(*last) : now);
    (Selected_.empty() ? rbRange : rbSelected)->setChecked(true);
    rbSelected->setEnabled(!Selected_.empty());
    SetBoxBytes(edOutput, ArchiveFilePath(folder, "timelapse.mp4"));
    // The dateTimeChanged signals above may already have called RangeChanged; this call runs it
    // with the final radio choice.
    RangeChanged();
}

// The worker's lambdas capture this, so destruction cancels and waits for any running worker.
TTimeLapseDialog::~TTimeLapseDialog() { StopWorker(); }

void TTimeLapseDialog::BuildControls() {
    rbSelected = new QRadioButton(
        QStringLiteral("Selected pictures (%1)").arg(static_cast<int>(Selected_.size())), this);
    rbSelected->setObjectName(QStringLiteral("rbSelected"));
    rbRange = new QRadioButton(QStringLiteral("Pictures of"), this);
    rbRange->setObjectName(QStringLiteral("rbRange"));
    cboxCamera = new QComboBox(this);
    cboxCamera->setObjectName(QStringLiteral("cboxCamera"));
    cboxCamera->addItems({QStringLiteral("Both cameras"), QStringLiteral("Camera 1"),
                          QStringLiteral("Camera 2")});
    dtFrom = new QDateTimeEdit(this);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new QDateTimeEdit(this);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    for (QDateTimeEdit* edit : {dtFrom, dtTo}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
    }
    RangeCount = new QLabel(this);
    RangeCount->setObjectName(QStringLiteral("RangeCount"));
    spFps = new QSpinBox(this);
    spFps->setObjectName(QStringLiteral("spFps"));
    spFps->setRange(1, 240);
    spFps->setValue(25);
    cboxSize = new QComboBox(this);
    cboxSize->setObjectName(QStringLiteral("cboxSize"));
    cboxSize->addItems({QStringLiteral("As captured"), QStringLiteral("720p (1280 x 720)"),
                        QStringLiteral("1080p (1920 x 1080)")});
    cboxFormat = new QComboBox(this);
    cboxFormat->setObjectName(QStringLiteral("cboxFormat"));
    cboxFormat->addItems({QStringLiteral("H.264 in MP4 (plays in every browser)"),
                          QStringLiteral("VP9 in WebM")});
    edOutput = new QLineEdit(this);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    btnBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnMake = new QPushButton(QStringLiteral("Make"), this);
    btnMake->setObjectName(QStringLiteral("btnMake"));
    btnMake->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    // A 0..1 range at 0 shows an empty bar until a job sets the real range.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);
    // The status text is selectable so an error message can be copied.
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* range = new QGridLayout;
    range->addWidget(rbSelected, 0, 0, 1, 4);
    range->addWidget(rbRange, 1, 0);
    range->addWidget(cboxCamera, 1, 1, 1, 3);
    range->addWidget(new QLabel(QStringLiteral("from"), this), 2, 0, Qt::AlignRight);
    range->addWidget(dtFrom, 2, 1);
    range->addWidget(new QLabel(QStringLiteral("to"), this), 2, 2, Qt::AlignRight);
    range->addWidget(dtTo, 2, 3);
    range->addWidget(RangeCount, 3, 1, 1, 3);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Frames per second"), spFps);
    form->addRow(QStringLiteral("Size"), cboxSize);
    form->addRow(QStringLiteral("Format"), cboxFormat);
    auto* output = new QHBoxLayout;
    output->addWidget(edOutput, 1);
    output->addWidget(btnBrowse);
    form->addRow(QStringLiteral("Save as"), output);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Progress, 1);
    buttons->addWidget(btnMake);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addLayout(form);
    layout->addWidget(Status);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(btnMake, &QPushButton::clicked, this, &TTimeLapseDialog::btnMakeClick);
    connect(btnCancel, &QPushButton::clicked, this, &TTimeLapseDialog::btnCancelClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TTimeLapseDialog::btnBrowseClick);
    connect(cboxFormat, &QComboBox::currentIndexChanged, this, &TTimeLapseDialog::FormatChanged);
    for (QDateTimeEdit* edit : {dtFrom, dtTo})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TTimeLapseDialog::RangeChanged);
    connect(cboxCamera, &QComboBox::currentIndexChanged, this, &TTimeLapseDialog::RangeChanged);
    connect(rbRange, &QRadioButton::toggled, this, &TTimeLapseDialog::RangeChanged);
}

void TTimeLapseDialog::SetOutputPicker(std::function<QString(QWidget*, const QString&)> picker) {
    OutputPicker_ = std::move(picker);
}

QString TTimeLapseDialog::StatusText() const { return Status->text(); }

std::vector<std::string> TTimeLapseDialog::ChosenPictures() const {
    // A handed-in selection is used as given, without the camera or date filter.
    if (rbSelected->isChecked()) return Selected_;
    // Range mode rereads the folder listing on every call, and RangeChanged calls this on every
    // edit of a range control.
    return ArchivePicturesBetween(Folder_, cboxCamera->currentIndex(),
                                  FromQDateTime(dtFrom->dateTime()), FromQDateTime(dtTo->dateTime()),
                                  QDate::currentDate().year());
}

void TTimeLapseDialog::RangeChanged() {
    const bool range = rbRange->isChecked();
    cboxCamera->setEnabled(range);
    dtFrom->setEnabled(range);
    dtTo->setEnabled(range);
    const int count = static_cast<int>(ChosenPictures().size());
    // In selection mode the count label is cleared.
    RangeCount->setText(range ? QStringLiteral("%1 pictures").arg(count) : QString());
}

void TTimeLapseDialog::FormatChanged() {
    // The name follows the format when it carries the other one's extension.
    QString path = edOutput->text();
    // Strips a trailing .mp4 and then a trailing .webm, case-insensitively, then appends the
    // current format's extension. With WebM chosen, "clip.MP4" becomes "clip.webm". With MP4
    // chosen, a bare "clip" becomes "clip.mp4".
    for (const char* extension : {".mp4", ".webm"})
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            path.chop(static_cast<int>(std::strlen(extension)));
    edOutput->setText(path + QLatin1String(ExtensionOf(cboxFormat->currentIndex())));
}

void TTimeLapseDialog::btnBrowseClick() {
    // With no picker set, or when the picker returns an empty name, the current name is kept.
    const QString chosen = OutputPicker_ ? OutputPicker_(this, edOutput->text()) : QString();
    if (chosen.isEmpty()) return;
    SetBoxBytes(edOutput, ChosenPathBytes(edOutput, chosen));
    // The format box follows the chosen name's extension; a name with no known extension leaves
    // the format unchanged.
    if (const auto format = VideoFormatForPath(BoxBytes(edOutput)))
        cboxFormat->setCurrentIndex(*format == TVideoFormat::WebmVp9 ? 1 : 0);
}

void TTimeLapseDialog::ShowStatus(const QString& text, bool trouble) {
    Status->setText(text);
    Status->setStyleSheet(trouble ? QStringLiteral("color: red;") : QString());
}

void TTimeLapseDialog::btnMakeClick() {
    if (Busy()) return;
    // Joins any earlier thread still joinable, since assigning a new thread to a joinable
    // std::thread would terminate the program.
    StopWorker();
    TTimeLapseJob job;
    job.Pictures = ChosenPictures();
    job.FramesPerSecond = spFps->value();
    // The index is cast directly, so the cboxSize entries must stay in TVideoSize order.
    job.Size = static_cast<TVideoSize>(cboxSize->currentIndex());
    job.Format = cboxFormat->currentIndex() == 1 ? TVideoFormat::WebmVp9 : TVideoFormat::Mp4H264;
    job.OutputPath = BoxBytes(edOutput);
    if (job.Pictures.empty()) {
        ShowStatus(QStringLiteral("No pictures to make a video of."), true);
        return;
    }
    const auto named = VideoFormatForPath(job.OutputPath);
    // The extension must match the chosen format: "out.webm" with H.264 is refused, as is a name
    // VideoFormatForPath cannot place.
    if (!named || *named != job.Format) {
        ShowStatus(QStringLiteral("The file name must end in %1 for this format.")
                       .arg(QLatin1String(ExtensionOf(cboxFormat->currentIndex()))),
                   true);
        return;
    }

    // Each job gets a new flag, because the previous job's flag may already be set and the new
    // worker must start uncancelled.
    Cancel_ = std::make_shared<std::atomic<bool>>(false);
    Done_ = false;
    // One progress step per picture; the total passed to the callback is not used.
    Progress->setRange(0, static_cast<int>(job.Pictures.size()));
    Progress->setValue(0);
    btnMake->setEnabled(false);
    btnCancel->setText(QStringLiteral("Cancel"));
    ShowStatus(QStringLiteral("Making %1...")
                   .arg(TextFromBytes(std::filesystem::path(job.OutputPath).filename().string())),
               false);
    // The worker holds its own reference to the flag, so replacing Cancel_ for a later job does
    // not change the flag it reads.
    std::shared_ptr<std::atomic<bool>> cancel = Cancel_;
    // The job is copied into the thread. Both callbacks post to the GUI thread with queued
    // invokeMethod, so widgets are touched only there.
    Worker_ = std::thread([this, job, cancel] {
        const TTimeLapseResult result = MakeTimeLapse(
            job,
            [this](int done, int) {
                QMetaObject::invokeMethod(this, [this, done] { Progress->setValue(done); },
                                          Qt::QueuedConnection);
            },
            *cancel);
        QMetaObject::invokeMethod(this, [this, job, result] { Finished(job, result); },
                                  Qt::QueuedConnection);
    });
}

void TTimeLapseDialog::Finished(const TTimeLapseJob& job, const TTimeLapseResult& result) {
    Done_ = true;
    // Posting Finished is the worker's last action, so the thread is at its end and the join
    // returns promptly.
    if (Worker_.joinable()) Worker_.join();
    LastResult_ = result;
    btnMake->setEnabled(true);
    btnCancel->setText(QStringLiteral("Close"));
    // On failure or cancellation, the bar stays where the last progress report left it.
    if (result.Ok) Progress->setValue(Progress->maximum());
    // The status turns red only for a real failure; a cancellation shows in normal colour.
    ShowStatus(QString::fromStdString(TimeLapseSummary(job, result)), !result.Ok && !result.Cancelled);
    emit timeLapseFinished(result.Ok);
}

void TTimeLapseDialog::btnCancelClick() {
    if (Busy()) {
        *Cancel_ = true;  // Finished reports it
        return;
    }
    QDialog::reject();
}

void TTimeLapseDialog::reject() {
    // Closing the window while a video is made cancels it first.
    if (Busy()) StopWorker();
    QDialog::reject();
}

void TTimeLapseDialog::StopWorker() {
    // There is nothing to stop when no thread was started or it has already been joined.
    if (!Worker_.joinable()) return;
    *Cancel_ = true;
    Worker_.join();
}
