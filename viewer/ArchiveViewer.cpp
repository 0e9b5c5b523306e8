/*
 * Runs the archive viewer dialog: a list of the archive folder's files, the chosen picture, and a
 * caption editor (Editor_) that writes text onto it. Qt signals from the list, the picture view,
 * the buttons and the caption panel each call one handler, which passes the input to Editor_ and
 * then calls Refresh, which copies Editor_'s controls and style back into every widget;
 * RefreshPicture pushes the edited picture. Hooks_ supplies the beep, the dialogs and error
 * messages, so each of those steps does nothing when its hook is empty. A folder watcher refills
 * the list while the viewer is open, keeping the user's selection.
 */
#include "ArchiveViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <set>

#include "ArchiveListing.h"
#include "CaptionLabel.h"
#include "CaptionPanel.h"
#include "CaptionSample.h"
#include "CaptionStyle.h"
#include "PictureView.h"
#include "TimeLapseDialog.h"
#include "TimeLapseSelection.h"

namespace {

// Shown as the window title whenever no file is current.
const QString kViewerTitle = QStringLiteral("Archive viewer");

// Any button other than left or right is passed to the editor as Middle.
TPointerButton PointerButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return TPointerButton::Left;
        case Qt::RightButton: return TPointerButton::Right;
        default: return TPointerButton::Middle;
    }
}

// Reads a picture by its exact lower-case extension; any failure, thrown or
// returned, leaves nothing.
bool LoadPicture(const std::string& path, TFrameBitmap& picture) {
    // Without this catch an exception from the loader would escape into a Qt slot; both failure
    // kinds give false and leave picture untouched.
    try {
        TPictureLoadResult result = LoadPictureExactExtension(path);
        if (!result.Ok) return false;
        picture = std::move(result.Picture);
        return true;
    } catch (...) {
        return false;
    }
}

// A row keeps its file's name as the file system gave it, bytes that need not
// be UTF-8; its text is only for the eye (undecodable bytes show as U+FFFD,
// so two rows may look the same).
constexpr int kNameRole = Qt::UserRole;

// The raw bytes go into kNameRole so that NameOf gives back exactly what the file system listed,
// whatever the decoded text shows.
QListWidgetItem* NewRow(const std::string& name) {
    auto* row = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(name)));
    row->setData(kNameRole, QByteArray::fromStdString(name));
    return row;
}

// Every path built from a row uses these raw bytes, never the display text.
std::string NameOf(const QListWidgetItem* row) {
    return row->data(kNameRole).toByteArray().toStdString();
}

}  // namespace

// Editor_ works on settings.Caption, and Refresh writes its style back there, so caption changes
// reach the shared settings.
TArchiveViewer::TArchiveViewer(TGeneralSettings& settings, QWidget* parent)
    : QDialog(parent),
      Settings_(settings),
      Editor_(settings.Caption),
      Hooks_(TArchiveViewerHooks::Platform()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kViewerTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setFixedSize(735, 427);
    BuildControls();
    // Enter typed in the caption box must press no button.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Centres the dialog on the primary screen's free area; with no screen it stays where Qt puts
    // it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    HintLabel->clear();
    // Brings the widgets in line with the editor's starting state before the dialog is first
    // shown.
    Refresh();
}

// Drops any override cursor this viewer set, so a crosshair or hand does not outlive the window.
TArchiveViewer::~TArchiveViewer() { ApplyCursor(TEditorCursor::Default); }

void TArchiveViewer::BuildControls() {
    FileList_ = new QListWidget(this);
    FileList_->setObjectName(QStringLiteral("FileList"));
    FileList_->setGeometry(5, 2, 287, 356);
    // Several rows may be selected at once, for deleting or for a time-lapse.
    FileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileList_->setUniformItemSizes(true);
    FileList_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter on the viewport keeps right clicks from changing the selection; see eventFilter.
    FileList_->viewport()->installEventFilter(this);

    PictureFrame = new QFrame(this);
    PictureFrame->setObjectName(QStringLiteral("PictureFrame"));
    PictureFrame->setGeometry(295, 2, 436, 357);
    PictureFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PictureFrame->setLineWidth(1);
    QPalette workspace = PictureFrame->palette();
    workspace.setColor(QPalette::Window, ToQColor(clAppWorkSpace));
    PictureFrame->setPalette(workspace);
    PictureFrame->setAutoFillBackground(true);
    Picture_ = new TPictureView(PictureFrame);
    Picture_->setObjectName(QStringLiteral("Picture"));
    Picture_->setGeometry(1, 1, 434, 355);
    // The caption overlay shares PictureFrame with the picture and is raised so it draws on top of
    // it.
    CaptionOverlay = new TCaptionLabel(PictureFrame);
    CaptionOverlay->raise();

    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    HintLabel->setGeometry(252, 384, 203, 36);
    HintLabel->setAlignment(Qt::AlignCenter);
    HintLabel->setWordWrap(true);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setGeometry(44, 377, 93, 30);
    btnDelete->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(606, 377, 92, 30);
    btnClose->setAutoDefault(false);
    btnDelete->setAutoDefault(false);
    btnTimeLapse = new QPushButton(QStringLiteral("Make time-lapse..."), this);
    btnTimeLapse->setObjectName(QStringLiteral("btnTimeLapse"));
    btnTimeLapse->setGeometry(140, 377, 110, 30);
    btnTimeLapse->setAutoDefault(false);
    PointerPositionLabel = new QLabel(this);
    PointerPositionLabel->setObjectName(QStringLiteral("PointerPositionLabel"));
    PointerPositionLabel->setGeometry(458, 379, 100, 26);
    PointerPositionLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PointerPositionLabel->setAlignment(Qt::AlignCenter);

    // The caption panel covers the file list and is shown or hidden by Refresh from PanelShown.
    EditorPanel_ = new TCaptionPanel(this);
    EditorPanel_->setGeometry(7, 20, 282, 326);

    FileMenu_ = new QMenu(this);
    FileMenu_->setObjectName(QStringLiteral("FileMenu"));
    mnuDelete = FileMenu_->addAction(QStringLiteral("Delete"));
    FileMenu_->addSeparator();
    mnuAlt1 = FileMenu_->addAction(QStringLiteral("Use as Camera 1 Alternative"));
    mnuAlt2 = FileMenu_->addAction(QStringLiteral("Use as Camera 2 Alternative"));

    // The default pointer comes back over these (the window background included).
    setMouseTracking(true);
    // The dialog watches its own events and those listed below; a mouse move on any of them goes
    // to FormMouseMove.
    installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{
             HintLabel, btnClose, btnDelete, EditorPanel_, EditorPanel_->CaptionEdit,
             EditorPanel_->SampleFrame, EditorPanel_->Sample, PointerPositionLabel}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    FolderWatcher_ = new QFileSystemWatcher(this);
    connect(FolderWatcher_, &QFileSystemWatcher::directoryChanged, this,
            &TArchiveViewer::ArchiveFolderChanged);
    // itemSelectionChanged fires for keyboard and mouse selection alike, so both load the chosen
    // file.
    connect(FileList_, &QListWidget::itemSelectionChanged, this, &TArchiveViewer::FileListClick);
    connect(FileList_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(FileList_->viewport()->mapToGlobal(at)); });
    connect(btnDelete, &QPushButton::clicked, this, &TArchiveViewer::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TArchiveViewer::btnCloseClick);
    connect(btnTimeLapse, &QPushButton::clicked, this, &TArchiveViewer::btnTimeLapseClick);
    connect(mnuDelete, &QAction::triggered, this, &TArchiveViewer::mnuDeleteClick);
    connect(mnuAlt1, &QAction::triggered, this, &TArchiveViewer::mnuAlt1Click);
    connect(mnuAlt2, &QAction::triggered, this, &TArchiveViewer::mnuAlt2Click);
    connect(Picture_, &TPictureView::pressed, this, &TArchiveViewer::PictureMouseDown);
    connect(Picture_, &TPictureView::moved, this, &TArchiveViewer::PictureMouseMove);
    connect(Picture_, &TPictureView::clicked, this, &TArchiveViewer::PictureClick);
    connect(Picture_, &TPictureView::released, this, &TArchiveViewer::PictureMouseUp);
    connect(Picture_, &TPictureView::popupRequested, this, &TArchiveViewer::ShowPopup);
    connect(EditorPanel_->CaptionEdit, &QLineEdit::textChanged, this,
            &TArchiveViewer::CaptionEditChange);
    connect(EditorPanel_->cbTransp, &QCheckBox::clicked, this, &TArchiveViewer::cbTranspClick);
    connect(EditorPanel_->cbUseImage, &QCheckBox::clicked, this, &TArchiveViewer::cbUseImageClick);
    connect(EditorPanel_->btnFont, &QPushButton::clicked, this, &TArchiveViewer::btnFontClick);
    connect(EditorPanel_->btnBKColour, &QPushButton::clicked, this,
            &TArchiveViewer::btnBKColourClick);
    connect(EditorPanel_->btnFix, &QPushButton::clicked, this, &TArchiveViewer::btnFixClick);
    connect(EditorPanel_->btnUndo, &QPushButton::clicked, this, &TArchiveViewer::btnUndoClick);
    connect(EditorPanel_->btnSave, &QPushButton::clicked, this, &TArchiveViewer::btnSaveClick);
    connect(EditorPanel_->btnCancel, &QPushButton::clicked, this, &TArchiveViewer::btnCancelClick);
}

void TArchiveViewer::SetAlternativePictureHandler(TAlternativePictureHandler handler) {
    AlternativeHandler_ = std::move(handler);
}

void TArchiveViewer::SetHooks(TArchiveViewerHooks hooks) { Hooks_ = std::move(hooks); }

// Gives back the window title: the decoded current path, or the plain viewer title when no file is
// current.
QString TArchiveViewer::CurrentFilePath() const { return windowTitle(); }

// The title shows the path decoded from local 8-bit bytes, while CurrentFile_ keeps the bytes
// themselves.
void TArchiveViewer::SetCurrentFile(const std::string& path) {
    CurrentFile_ = path;
    setWindowTitle(path.empty() ? kViewerTitle : QFile::decodeName(QByteArray::fromStdString(path)));
}
QString TArchiveViewer::HintText() const { return HintLabel->text(); }
QString TArchiveViewer::PointerPositionText() const { return PointerPositionLabel->text(); }

void TArchiveViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore, and do not
    // reset the list and the current file.
    if (!event->spontaneous()) FormShow();
}

// The order matters: watch and list the folder, forget the old file, hint only when there is
// something to choose, then redraw controls and picture.
void TArchiveViewer::FormShow() {
    Editor_.ViewerShown();
    WatchFolder(true);
    FillList();
    SetCurrentFile({});
    if (FileList_->count() > 0) Editor_.SetHint("Select an image file");
    Picture_->setCursor(Qt::CrossCursor);
    Refresh();
    RefreshPicture();
}

void TArchiveViewer::WatchFolder(bool watch) {
    // Every watched path is removed first, so at most one folder is ever watched and a changed
    // setting drops the old one.
    if (!FolderWatcher_->directories().isEmpty())
        FolderWatcher_->removePaths(FolderWatcher_->directories());
    if (watch && !Settings_.ArchiveFolder.empty())
        FolderWatcher_->addPath(
            QFile::decodeName(QByteArray::fromStdString(Settings_.ArchiveFolder)));
}

void TArchiveViewer::ArchiveFolderChanged() {
    // After Close has stopped the watcher, a late change signal must not refill the cleared list.
    if (FolderWatcher_->directories().isEmpty()) return;  // closed: nothing listed
    // Selection, focus and scroll position are saved by raw name and restored after the refill;
    // files that vanished simply drop out.
    std::set<std::string> selected;
    for (const QListWidgetItem* row : FileList_->selectedItems()) selected.insert(NameOf(row));
    const QListWidgetItem* focused = FileList_->currentItem();
    const std::string current = focused ? NameOf(focused) : std::string();
    const int scrolled = FileList_->verticalScrollBar()->value();
    FillList();
    // Signals stay blocked while the selection is rebuilt, so FileListClick does not fire and
    // reload the picture.
    const QSignalBlocker quiet(FileList_);
    for (int row = 0; row < FileList_->count(); ++row) {
        QListWidgetItem* item = FileList_->item(row);
        const std::string name = NameOf(item);
        if (name == current)
            FileList_->setCurrentItem(item, selected.count(name) ? QItemSelectionModel::Select
                                                                 : QItemSelectionModel::NoUpdate);
        if (selected.count(name)) item->setSelected(true);
    }
    FileList_->verticalScrollBar()->setValue(scrolled);
    btnDelete->setEnabled(SelectedCount() >= 1);
}

void TArchiveViewer::FillList() {
    // Clearing would otherwise emit itemSelectionChanged and run FileListClick on an emptied list.
    const QSignalBlocker quiet(FileList_);
    FileList_->clear();
    for (const std::string& name : ListArchiveFolder(Settings_.ArchiveFolder))
        FileList_->addItem(NewRow(name));
}

int TArchiveViewer::SelectedCount() const {
    return static_cast<int>(FileList_->selectedItems().size());
}

void TArchiveViewer::FileListClick() {
    // While the caption panel is open, selection changes load nothing.
    if (Editor_.Controls().PanelShown) return;
    Editor_.SetHint("Click on the image to add text");
    btnDelete->setEnabled(SelectedCount() >= 1);
    if (const QListWidgetItem* row = ChosenRow()) {
        SetCurrentFile(ArchiveFilePath(Settings_.ArchiveFolder, NameOf(row)));
        LoadCurrentInto(true);
    }
    Refresh();
}

const QListWidgetItem* TArchiveViewer::ChosenRow() const {
    // A row deselected with Ctrl keeps the focus: the one row still
    // selected is the file meant, for the picture, a caption and a camera.
    const QList<QListWidgetItem*> selected = FileList_->selectedItems();
    if (selected.size() == 1) return selected.front();
    return FileList_->currentItem();
}

// chosen tells the editor whether this is a newly picked file or a reload of the same one; it gets
// null when there is no path or the load fails.
void TArchiveViewer::LoadCurrentInto(bool chosen) {
    TFrameBitmap picture;
    const bool loaded = !CurrentFile_.empty() && LoadPicture(CurrentFile_, picture);
    if (chosen)
        Editor_.FileChosen(loaded ? &picture : nullptr);
    else
        Editor_.FileReloaded(loaded ? &picture : nullptr);
    RefreshPicture();
}

void TArchiveViewer::btnDeleteClick() {
    const int selected = SelectedCount();
    // With PromptDelete on and no ConfirmDelete hook, nothing is deleted; with the prompt off the
    // selected files go without a question.
    if (Settings_.PromptDelete && selected >= 1) {
        if (Hooks_.Beep) Hooks_.Beep();
        const QRect frame = frameGeometry();
        // The prompt's point is offset up and left from the frame's centre.
        const QPoint at(frame.left() + frame.width() / 2 - 40,
                        frame.top() + frame.height() / 2 - 30);
        const QString question = QString::fromStdString(DeleteQuestion(selected));
        if (!Hooks_.ConfirmDelete || !Hooks_.ConfirmDelete(this, question, at)) return;
    }
    std::vector<std::string> names;
    for (int row = 0; row < FileList_->count(); ++row)
        if (FileList_->item(row)->isSelected())
            names.push_back(NameOf(FileList_->item(row)));
    // Undeletable files are passed over silently; FormShow then relists the folder and clears the
    // current file.
    DeleteArchiveFiles(Settings_.ArchiveFolder, names);
    Editor_.ClearPicture();
    FormShow();
}

void TArchiveViewer::mnuDeleteClick() { btnDeleteClick(); }

void TArchiveViewer::FileMenuPopup() {
    const int selected = SelectedCount();
    mnuDelete->setEnabled(selected >= 1);
    // Only a single selected row can become a camera's alternative picture.
    mnuAlt1->setEnabled(selected == 1);
    mnuAlt2->setEnabled(selected == 1);
}

void TArchiveViewer::ShowPopup(const QPoint& globalPosition) {
    // The editor can forbid the menu, for instance while it is busy with a caption.
    if (!Editor_.Controls().PopupEnabled) return;
    FileMenuPopup();
    FileMenu_->popup(globalPosition);
}

void TArchiveViewer::mnuAlt1Click() { UseAsAlternative(0); }
void TArchiveViewer::mnuAlt2Click() { UseAsAlternative(1); }

// cameraIndex 0 is Camera 1 and 1 is Camera 2; nothing happens without exactly one selected row
// and a handler.
void TArchiveViewer::UseAsAlternative(int cameraIndex) {
    // The one selected row's file, whichever row was clicked last.
    const QList<QListWidgetItem*> selected = FileList_->selectedItems();
    if (selected.size() == 1 && AlternativeHandler_)
        AlternativeHandler_(cameraIndex,
                            ArchiveFilePath(Settings_.ArchiveFolder, NameOf(selected.front())));
}

void TArchiveViewer::ReloadCurrentFile() {
    // The path is kept across the reload and set again, which also resets the title.
    const std::string path = CurrentFile_;
    LoadCurrentInto(false);
    SetCurrentFile(path);
    Refresh();
}

void TArchiveViewer::btnCloseClick() {
    // Stopping the watcher first makes ArchiveFolderChanged ignore changes from here on.
    WatchFolder(false);
    {
        const QSignalBlocker quiet(FileList_);
        FileList_->clear();
    }
    Editor_.ViewerClosed();
    PointerPositionLabel->clear();
    Refresh();
    // The base reject closes the dialog; calling this class's reject would come straight back
    // here.
    QDialog::reject();
}

// Every way of dismissing the dialog goes through the Close button's work.
void TArchiveViewer::reject() { btnCloseClick(); }

void TArchiveViewer::keyPressEvent(QKeyEvent* event) {
    // Escape would drop an unsaved caption without a word: only Close closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TArchiveViewer::btnTimeLapseClick() {
    std::vector<std::string> selected;
    for (int row = 0; row < FileList_->count(); ++row)
        if (FileList_->item(row)->isSelected())
            selected.push_back(
                ArchiveFilePath(Settings_.ArchiveFolder, NameOf(FileList_->item(row))));
    // Rows are gathered in list order and then put in order of time taken for the dialog.
    SortByTimeTaken(selected);
    TTimeLapseDialog dialog(Settings_.ArchiveFolder, std::move(selected), this);
    // The dialog lives on this stack frame, so the hook has to run it to its end before returning.
    if (Hooks_.ShowTimeLapse) Hooks_.ShowTimeLapse(dialog);
}

void TArchiveViewer::FormMouseMove() {
    Editor_.PointerLeftPicture();
    ApplyCursor(Editor_.Controls().Cursor);
}

void TArchiveViewer::PictureClick() {
    Editor_.ImageClick();
    Refresh();
}

void TArchiveViewer::PictureMouseDown(Qt::MouseButton button, int x, int y) {
    Editor_.MouseDown(PointerButton(button), x, y);
    Refresh();
    // Focus moves to the caption box so typing goes straight into the caption.
    if (Editor_.Controls().PanelShown) EditorPanel_->CaptionEdit->setFocus();
}

void TArchiveViewer::PictureMouseMove(bool leftHeld, int x, int y) {
    // The pointer position is shown on every move; the editor hears of moves only while a
    // left-button drag is under way.
    PointerPositionLabel->setText(QStringLiteral("%1     %2").arg(x).arg(y));
    if (!leftHeld || !Editor_.State().Dragging) return;
    Editor_.MouseMove(leftHeld, x, y);
    Refresh();
}

void TArchiveViewer::PictureMouseUp(Qt::MouseButton, int x, int y) {
    Editor_.MouseUp(x, y);
    Refresh();
}

void TArchiveViewer::CaptionEditChange() {
    Editor_.SetText(EditorPanel_->CaptionEdit->text().toStdString());
    Refresh();
}

void TArchiveViewer::cbTranspClick() {
    Editor_.SetTransparent(EditorPanel_->cbTransp->isChecked());
    Refresh();
}

void TArchiveViewer::btnFontClick() {
    if (!Hooks_.ChooseFont) return;
    // An empty optional means the choice was cancelled; Refresh still runs.
    if (const auto chosen = Hooks_.ChooseFont(this, Editor_.Style()))
        Editor_.SetFont(chosen->FontName, chosen->FontSize, chosen->FontStyle, chosen->FontColour);
    Refresh();
}

void TArchiveViewer::btnBKColourClick() {
    if (!Hooks_.ChooseColour) return;
    if (const auto chosen = Hooks_.ChooseColour(this, Editor_.Style().BackColour))
        Editor_.SetBackColour(*chosen);
    Refresh();
}

void TArchiveViewer::cbUseImageClick() {
    Editor_.SetUseImage(EditorPanel_->cbUseImage->isChecked());
    Refresh();
}

void TArchiveViewer::btnFixClick() {
    Editor_.Fix();
    Refresh();
    RefreshPicture();
}

void TArchiveViewer::btnUndoClick() {
    Editor_.UndoFix();
    Refresh();
    RefreshPicture();
}

void TArchiveViewer::btnSaveClick() {
    int type = LastSaveType_;
    if (const QListWidgetItem* row = ChosenRow())
        if (const int preselect = TCaptionEditor::SaveTypeForName(NameOf(row))) type = preselect;
    const QString folder = QFile::decodeName(Settings_.ArchiveFolder.c_str());
    const auto choice =
        Hooks_.ChooseSaveFile ? Hooks_.ChooseSaveFile(this, folder, type) : std::nullopt;
    // A cancelled or empty choice saves nothing and leaves the current file as it was.
    if (!choice || choice->Path.isEmpty()) return;
    LastSaveType_ = choice->TypeIndex;

    // The chosen path is encoded back to local bytes and becomes the current file before saving.
    SetCurrentFile(QFile::encodeName(choice->Path).toStdString());
    const TImageWriteSettings settings{100, Settings_.GifReduction, Settings_.GifDither,
                                       Settings_.BmpPixelFormat};
    try {
        Editor_.Save(CurrentFile_, settings);
    } catch (const std::exception& error) {
        Refresh();
        RefreshPicture();
        if (Hooks_.ShowError) Hooks_.ShowError(this, QString::fromLocal8Bit(error.what()));
        return;
    }
    // Relisting lets a file saved into the archive folder appear in the list.
    FillList();
    Refresh();
    RefreshPicture();
}

void TArchiveViewer::btnCancelClick() {
    Editor_.Cancel();
    Refresh();
    // Cancelling drops the unsaved caption by reading the file again from disk.
    ReloadCurrentFile();
}

// Works one way, from the editor to the widgets; it is called after each input so that no widget
// drifts from Editor_'s state.
void TArchiveViewer::Refresh() {
    const TCaptionControls& c = Editor_.Controls();
    const TCaptionSettings& style = Editor_.Style();
    EditorPanel_->setVisible(c.PanelShown);
    FileList_->setEnabled(c.ListEnabled);
    {
        // Blocking the box's signals stops setText from calling CaptionEditChange in a loop;
        // setting only changed text leaves the typing cursor where it is.
        const QSignalBlocker quiet(EditorPanel_->CaptionEdit);
        const QString text = QString::fromStdString(Editor_.Text());
        if (EditorPanel_->CaptionEdit->text() != text) EditorPanel_->CaptionEdit->setText(text);
    }
    EditorPanel_->CaptionEdit->setEnabled(c.EditEnabled);
    EditorPanel_->btnBKColour->setEnabled(c.BackgroundEnabled);
    EditorPanel_->btnFix->setEnabled(c.FixEnabled);
    EditorPanel_->btnSave->setEnabled(c.SaveEnabled);
    EditorPanel_->btnUndo->setEnabled(c.UndoEnabled);
    EditorPanel_->cbTransp->setChecked(style.Transparent);
    EditorPanel_->cbUseImage->setChecked(style.UseImage);
    EditorPanel_->Sample->ShowSample(style, c.SampleTransparent, FrameToImage(Editor_.Strip()),
                                     c.StripShown);
    CaptionOverlay->ShowCaption(Editor_.CaptionText(), style, c.CaptionTransparent,
                                Editor_.CaptionLeft(), Editor_.CaptionTop());
    HintLabel->setText(QString::fromStdString(Editor_.Hint()));
    Picture_->SetLayerEnabled(!Editor_.Working().IsEmpty());
    Picture_->SetConfinePointer(Editor_.State().Dragging);
    ApplyCursor(c.Cursor);
    // Each refresh stores the caption style in the shared settings.
    Settings_.Caption = style;
}

void TArchiveViewer::RefreshPicture() {
    Picture_->SetPicture(FrameToImage(Editor_.Working()));
    Picture_->SetLayerEnabled(!Editor_.Working().IsEmpty());
}

void TArchiveViewer::ApplyCursor(TEditorCursor cursor) {
    // ShownCursor_ remembers the last shape, so repeated calls leave Qt's override stack alone.
    if (cursor == ShownCursor_) return;
    ShownCursor_ = cursor;
    if (cursor == TEditorCursor::Default) {
        if (CursorOverridden_) QApplication::restoreOverrideCursor();
        CursorOverridden_ = false;
        return;
    }
    const QCursor shape(cursor == TEditorCursor::Hand ? Qt::ClosedHandCursor : Qt::CrossCursor);
    // Setting once, then changing and finally restoring once keeps at most one override cursor on
    // Qt's stack.
    if (CursorOverridden_)
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
    CursorOverridden_ = true;
}

// Right-button press, release and double click on the list are swallowed; the menu comes from
// customContextMenuRequested instead.
bool TArchiveViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FileList_->viewport()) {
        // A right click opens the file menu only; it leaves the selection alone.
        const auto type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
             type == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        return QDialog::eventFilter(watched, event);
    }
    // A move over any watched widget other than the list viewport means the pointer has left the
    // picture.
    if (event->type() == QEvent::MouseMove) FormMouseMove();
    return QDialog::eventFilter(watched, event);
}
