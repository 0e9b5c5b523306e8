/*
 * Builds the General tab's archive rows and keeps TGeneralSettings::ArchiveFolder equal to the
 * folder box, byte for byte, on every edit. Each edit re-checks the folder, blanks the size line,
 * asks TFolderSizeWatcher for a new sum or cancels it, and reports validity by signal. The sum
 * arrives later through folderSizeReady. An event filter catches focus leaving the box and
 * normalises its trailing slash, and the Browse button fills the box through a replaceable picker.
 */
#include "ArchiveGroup.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "ByteText.h"
#include "FolderSize.h"
#include "StatusLine.h"

namespace {

QString PickFolderWithDialog(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Browse for archive folder."),
                                             QString(), QFileDialog::ShowDirsOnly);
}

}  // namespace

// The box gets its first text before textChanged is connected, so construction starts no size
// walk. The viewer button is set from that text directly, and the rest of the folder rule waits
// for SetArchiveFolder.
TArchiveGroup::TArchiveGroup(TGeneralSettings& settings, QWidget* parent)
    : QWidget(parent), Settings_(settings), FolderPicker_(PickFolderWithDialog) {
    ArchiveFolderLabel = new QLabel(QStringLiteral("Archive folder"), this);
    edArchive = new QLineEdit(this);
    edArchive->setObjectName(QStringLiteral("edArchive"));
    ArchiveFolderLabel->setBuddy(edArchive);
    btnArchiveBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    btnArchiveBrowse->setObjectName(QStringLiteral("btnArchiveBrowse"));
    LastArchiveLabel = new TStatusLine(this);
    LastArchiveLabel->setObjectName(QStringLiteral("LastArchiveLabel"));
    FolderSizeLabel = new TStatusLine(this);
    FolderSizeLabel->setObjectName(QStringLiteral("FolderSizeLabel"));
    for (TStatusLine* line : {LastArchiveLabel, FolderSizeLabel}) {
        line->setFrameShape(QFrame::Panel);
        line->setFrameShadow(QFrame::Sunken);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setIndent(3);  // the text keeps clear of the frame
        line->FitHeight();
    }
    LastArchiveLabel->SetStatus(QStringLiteral("Last archive:"));
    FolderSizeLabel->SetStatus(FolderSizeLabelEmpty());
    btnViewer = new QPushButton(QStringLiteral("Archive Viewer"), this);
    btnViewer->setObjectName(QStringLiteral("btnViewer"));

    auto* layout = new QGridLayout(this);
    // The group around it has its margins: its lines reach as far as the budget's.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ArchiveFolderLabel, 0, 0, 1, 2);
    layout->addWidget(edArchive, 1, 0);
    layout->addWidget(btnArchiveBrowse, 1, 1);
    layout->addWidget(LastArchiveLabel, 2, 0, 1, 2);
    layout->addWidget(FolderSizeLabel, 3, 0, 1, 2);
    layout->addWidget(btnViewer, 4, 0, 1, 2, Qt::AlignLeft);

    SetBoxBytes(edArchive, settings.ArchiveFolder);
    edArchive->installEventFilter(this);
    connect(edArchive, &QLineEdit::textChanged, this, &TArchiveGroup::edArchiveChange);
    connect(btnArchiveBrowse, &QPushButton::clicked, this, &TArchiveGroup::btnArchiveBrowseClick);
    connect(btnViewer, &QPushButton::clicked, this, &TArchiveGroup::btnViewerClick);
    connect(&SizeWatcher_, &TFolderSizeWatcher::folderSizeReady, this,
            [this](qint64 bytes) { FolderSizeLabel->SetStatus(FolderSizeText(bytes)); });
    btnViewer->setEnabled(IsUsableArchiveFolder(BoxBytes(edArchive)));
}

void TArchiveGroup::SetArchiveFolder(const std::string& folder) {
    const QString before = edArchive->text();
    SetBoxBytes(edArchive, folder);
    // The same text changes nothing, yet the rule must run.
    if (edArchive->text() == before) edArchiveChange();
}

void TArchiveGroup::ShowLastArchiveName(const std::string& name) {
    LastArchiveLabel->SetStatus(QStringLiteral("Last archive: ") + TextFromBytes(name));
}

void TArchiveGroup::ShowLastArchiveIfExists() {
    std::error_code error;
    const std::filesystem::path last(Settings_.LastArchive);
    // The error_code overload makes an unreadable path count as no file instead of throwing.
    if (!Settings_.LastArchive.empty() && std::filesystem::is_regular_file(last, error))
        ShowLastArchiveName(last.filename().string());
}

void TArchiveGroup::ApplyArchiveOutcome(const TArchiveOutcome& outcome) {
    if (!outcome.Attempted) return;
    ShowLastArchiveName(outcome.Name);
    if (!outcome.LoudError) RefreshFolderSize();
}

void TArchiveGroup::RefreshFolderSize() {
    SizeWatcher_.Request(Settings_.ArchiveFolder);
}

QString TArchiveGroup::LastArchiveText() const { return LastArchiveLabel->Status(); }
QString TArchiveGroup::FolderSizeLine() const { return FolderSizeLabel->Status(); }

void TArchiveGroup::SetFolderPicker(std::function<QString(QWidget*)> picker) {
    FolderPicker_ = std::move(picker);
}

// Strips every trailing '/' and adds one back. "a//" becomes "a/", "a" becomes "a/", and "/" is
// chopped to "" and returned as "/".
QString TArchiveGroup::WithTrailingSeparator(QString folder) {
    // An empty box means no archive folder, never the root.
    if (folder.isEmpty()) return folder;
    while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder + QLatin1Char('/');
}

void TArchiveGroup::edArchiveChange() {
    // The setting follows each keystroke, not only the finished entry.
    Settings_.ArchiveFolder = BoxBytes(edArchive);
    const bool valid = IsUsableArchiveFolder(Settings_.ArchiveFolder);
    // The line shows no number until the walk of this text is done; an older
    // walk can no longer report.
    FolderSizeLabel->SetStatus(FolderSizeLabelEmpty());
    // A valid folder starts a new walk. An invalid one cancels any walk still running, so no old
    // sum can arrive later.
    if (valid)
        SizeWatcher_.Request(Settings_.ArchiveFolder);
    else
        SizeWatcher_.Cancel();
    btnViewer->setEnabled(valid);
    emit archiveFolderValidChanged(valid);
}

void TArchiveGroup::edArchiveExit() {
    // Setting the fixed text fires textChanged, so edArchiveChange runs again for the new text.
    // Comparing first keeps an unchanged box from doing so.
    const QString fixed = WithTrailingSeparator(edArchive->text());
    if (fixed != edArchive->text()) edArchive->setText(fixed);
}

void TArchiveGroup::btnArchiveBrowseClick() {
    // When there is no picker, or the picker is cancelled, the box keeps its text.
    const QString chosen = FolderPicker_ ? FolderPicker_(this) : QString();
    if (chosen.isEmpty()) return;
    SetBoxBytes(edArchive, ChosenPathBytes(edArchive, WithTrailingSeparator(chosen)));
}

void TArchiveGroup::btnViewerClick() { emit viewerRequested(); }

bool TArchiveGroup::eventFilter(QObject* watched, QEvent* event) {
    // The base filter is still called, so the focus-out reaches the box as usual.
    if (watched == edArchive && event->type() == QEvent::FocusOut) edArchiveExit();
    return QWidget::eventFilter(watched, event);
}
