/*
 * Implements the archive viewer dialog: it lists the archive folder, loads the focused file into
 * the caption editor, and deletes, hands off or time-lapses the selected files. Widget signals go
 * to handler slots that forward to Editor_ and then call Refresh. Refresh copies the editor's
 * control state, style and hint back into every widget and writes the style to the settings, while
 * RefreshPicture shows the editor's working picture. Platform dialogs and beeps go through Hooks_,
 * and each hook is checked before use. ShownCursor_ and CursorOverridden_ track the application
 * override cursor so that pushes and restores stay paired.
 */
#include "ArchiveViewer.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "ArchiveListing.h"
#include "CaptionLabel.h"
#include "CaptionPanel.h"
#include "CaptionSample.h"
#include "CaptionStyle.h"
#include "PictureView.h"
#include "TimeLapseDialog.h"
#include "TimeLapseSelection.h"

namespace {

const QString kViewerTitle = QStringLiteral("Archive viewer");

// Any button other than left or right, no button included, maps to Middle.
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
    try {
        TPictureLoadResult result = LoadPictureExactExtension(path);
        if (!result.Ok) return false;
        // The caller's bitmap is assigned only after a successful load, so on failure it keeps
        // what it held.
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

QListWidgetItem* NewRow(const std::string& name) {
    auto* row = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(name)));
    row->setData(kNameRole, QByteArray::fromStdString(name));
    return row;
}

std::string NameOf(const QListWidgetItem* row) {
    // Reads back the exact bytes NewRow stored, never the displayed text, so paths built from it
    // match the file on disk.
    return row->data(kNameRole).toByteArray().toStdString();
}

}  // namespace

// Editor_ starts from the caption style stored in the settings, and Hooks_ starts with the
// platform set, which SetHooks may later replace.
TForm1::TForm1(TGeneralSettings& settings, QWidget* parent)
    : QDialog(parent),
      Settings_(settings),
      Editor_(settings.Caption),
      Hooks_(TArchiveViewerHooks::Platform()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kViewerTitle);
    // With CustomizeWindowHint and only WindowTitleHint, the title bar shows no close button, so
    // the window is closed from btnClose.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // BuildControls places every child at a fixed pixel position, so the dialog's size is fixed to
    // match.
    setFixedSize(735, 427);
    BuildControls();
    // Enter typed in the caption box must press no button.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Centres the dialog on the primary screen's available area; with no screen it stays where Qt
    // placed it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Label3->clear();
    Refresh();
}

// Restores any override cursor this dialog pushed, so the application pointer is not left as a
// cross or hand once the viewer is gone.
TForm1::~TForm1() { ApplyCursor(TEditorCursor::Default); }

void TForm1::BuildControls() {
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(5, 2, 287, 356);
    // Extended selection lets Delete and time-lapse act on several rows, while only the current
    // row is loaded.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setUniformItemSizes(true);
    // The custom policy works together with the viewport filter: eventFilter swallows the right
    // click's mouse events, yet the menu still opens through customContextMenuRequested.
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListBox1->viewport()->installEventFilter(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(295, 2, 436, 357);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    QPalette workspace = Panel1->palette();
    workspace.setColor(QPalette::Window, ToQColor(clAppWorkSpace));
    Panel1->setPalette(workspace);
    Panel1->setAutoFillBackground(true);
    Image1 = new TPictureView(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 1, 434, 355);
    Label1 = new TCaptionLabel(Panel1);
    // Image1 and Label1 share Panel1, and raising Label1 keeps the caption drawn over the picture.
    Label1->raise();

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(252, 384, 203, 36);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setWordWrap(true);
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
    Panel5 = new QLabel(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setGeometry(458, 379, 100, 26);
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel5->setAlignment(Qt::AlignCenter);

    // Panel2 lies over ListBox1's area and is created after it, so it covers the list whenever
    // Refresh makes it visible.
    Panel2 = new TCaptionPanel(this);
    Panel2->setGeometry(7, 20, 282, 326);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mnuDelete = PopupMenu1->addAction(QStringLiteral("Delete"));
    PopupMenu1->addSeparator();
    mnuAlt1 = PopupMenu1->addAction(QStringLiteral("Use as Camera 1 Alternative"));
    mnuAlt2 = PopupMenu1->addAction(QStringLiteral("Use as Camera 2 Alternative"));

    // The default pointer comes back over these (the window background included).
    setMouseTracking(true);
    installEventFilter(this);
    // ListBox1 and Image1 are not in this set: the list's viewport is filtered only for right
    // clicks, and Image1 reports moves through its own signal.
    for (QWidget* w : std::initializer_list<QWidget*>{Label3, btnClose, btnDelete, Panel2,
                                                      Panel2->Edit1, Panel2->Panel3,
                                                      Panel2->Sample, Panel5}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    // This signal also fires on keyboard moves, so ListBox1Click runs for those too; FillList and
    // btnCloseClick block it while clearing.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm1::ListBox1Click);
    connect(ListBox1, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopup(ListBox1->viewport()->mapToGlobal(at)); });
    connect(btnDelete, &QPushButton::clicked, this, &TForm1::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TForm1::btnCloseClick);
    connect(btnTimeLapse, &QPushButton::clicked, this, &TForm1::btnTimeLapseClick);
    connect(mnuDelete, &QAction::triggered, this, &TForm1::mnuDeleteClick);
    connect(mnuAlt1, &QAction::triggered, this, &TForm1::mnuAlt1Click);
    connect(mnuAlt2, &QAction::triggered, this, &TForm1::mnuAlt2Click);
    connect(Image1, &TPictureView::pressed, this, &TForm1::Image2MouseDown);
    connect(Image1, &TPictureView::moved, this, &TForm1::Image2MouseMove);
    connect(Image1, &TPictureView::clicked, this, &TForm1::Image2Click);
    connect(Image1, &TPictureView::released, this, &TForm1::Image2MouseUp);
    connect(Image1, &TPictureView::popupRequested, this, &TForm1::ShowPopup);
    connect(Panel2->Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(Panel2->cbTransp, &QCheckBox::clicked, this, &TForm1::cbTranspClick);
    connect(Panel2->cbUseImage, &QCheckBox::clicked, this, &TForm1::cbUseImageClick);
    connect(Panel2->btnFont, &QPushButton::clicked, this, &TForm1::btnFontClick);
    connect(Panel2->btnBKColour, &QPushButton::clicked, this, &TForm1::btnBKColourClick);
    connect(Panel2->btnFix, &QPushButton::clicked, this, &TForm1::btnFixClick);
    connect(Panel2->btnUndo, &QPushButton::clicked, this, &TForm1::btnUndoClick);
    connect(Panel2->btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);
    connect(Panel2->btnCancel, &QPushButton::clicked, this, &TForm1::btnCancelClick);
}

void TForm1::SetAlternativePictureHandler(TAlternativePictureHandler handler) {
    AlternativeHandler_ = std::move(handler);
}

void TForm1::SetHooks(TArchiveViewerHooks hooks) { Hooks_ = std::move(hooks); }

QString TForm1::CurrentFilePath() const { return windowTitle(); }

void TForm1::SetCurrentFile(const std::string& path) {
    CurrentFile_ = path;
    // The path is decoded for display only; CurrentFile_ keeps the raw bytes used for loading.
    setWindowTitle(path.empty() ? kViewerTitle : QFile::decodeName(QByteArray::fromStdString(path)));
}
QString TForm1::HintText() const { return Label3->text(); }
QString TForm1::PointerPositionText() const { return Panel5->text(); }

void TForm1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only non-spontaneous shows, those caused by show() or exec(), reset the viewer; a show from
    // the window system, such as restoring from minimised, keeps the current state.
    if (!event->spontaneous()) FormShow();
}

// Rebuilds the whole view: the list is refilled without selection signals, the title goes back to
// none, and the hint asks for a choice only when the folder has files. btnDeleteClick reuses it
// after deleting.
void TForm1::FormShow() {
    Editor_.ViewerShown();
    FillList();
    SetCurrentFile({});
    if (ListBox1->count() > 0) Editor_.SetHint("Select an image file");
    // The cross is set on Image1 itself; while the editor asks for a cursor, the override from
    // ApplyCursor takes precedence.
    Image1->setCursor(Qt::CrossCursor);
    Refresh();
    RefreshPicture();
}

void TForm1::FillList() {
    // Blocking signals keeps clear() and addItem from running ListBox1Click for rows that are
    // going away.
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    for (const std::string& name : ListArchiveFolder(Settings_.ArchiveFolder))
        ListBox1->addItem(NewRow(name));
}

int TForm1::SelectedCount() const { return static_cast<int>(ListBox1->selectedItems().size()); }

void TForm1::ListBox1Click() {
    // While the caption panel is shown, selection changes are ignored, so the picture being
    // captioned is not replaced.
    if (Editor_.Controls().PanelShown) return;
    Editor_.SetHint("Click on the image to add text");
    btnDelete->setEnabled(SelectedCount() >= 1);
    // currentItem is the focused row, which need not be selected: after a ctrl-click deselect, the
    // focused file is still loaded.
    if (const QListWidgetItem* focused = ListBox1->currentItem()) {
        SetCurrentFile(ArchiveFilePath(Settings_.ArchiveFolder, NameOf(focused)));
        LoadCurrentInto(true);
    }
    Refresh();
}

void TForm1::LoadCurrentInto(bool chosen) {
    TFrameBitmap picture;
    // An empty path or a failed load hands nullptr to the editor. `chosen` selects FileChosen for
    // a newly picked row and FileReloaded when Open1Click re-reads the same file.
    const bool loaded = !CurrentFile_.empty() && LoadPicture(CurrentFile_, picture);
    if (chosen)
        Editor_.FileChosen(loaded ? &picture : nullptr);
    else
        Editor_.FileReloaded(loaded ? &picture : nullptr);
    RefreshPicture();
}

void TForm1::btnDeleteClick() {
    const int selected = SelectedCount();
    if (Settings_.PromptDelete && selected >= 1) {
        if (Hooks_.Beep) Hooks_.Beep();
        const QRect frame = frameGeometry();
        // Offset from the frame's centre: a 740 by 460 frame at (100, 100) gives (100 + 370 - 40,
        // 100 + 230 - 30) = (430, 300).
        const QPoint at(frame.left() + frame.width() / 2 - 40,
                        frame.top() + frame.height() / 2 - 30);
        const QString question = QString::fromStdString(DeleteQuestion(selected));
        // With no ConfirmDelete hook, a prompted delete is abandoned; without PromptDelete, or
        // with nothing selected, no prompt is shown at all.
        if (!Hooks_.ConfirmDelete || !Hooks_.ConfirmDelete(this, question, at)) return;
    }
    // Names are gathered in list order from their stored bytes; with no row selected, an empty
    // vector is passed on.
    std::vector<std::string> names;
    for (int row = 0; row < ListBox1->count(); ++row)
        if (ListBox1->item(row)->isSelected())
            names.push_back(NameOf(ListBox1->item(row)));
    DeleteArchiveFiles(Settings_.ArchiveFolder, names);
    Editor_.ClearPicture();
    // FormShow refills the list from disk and resets the title, so the rows of deleted files
    // disappear.
    FormShow();
}

void TForm1::mnuDeleteClick() { btnDeleteClick(); }

void TForm1::PopupMenu1Popup() {
    const int selected = SelectedCount();
    // Delete needs one or more selected rows, and the alternative entries need exactly one, since
    // UseAsAlternative hands over only the current file.
    mnuDelete->setEnabled(selected >= 1);
    mnuAlt1->setEnabled(selected == 1);
    mnuAlt2->setEnabled(selected == 1);
}

void TForm1::ShowPopup(const QPoint& globalPosition) {
    // When the editor reports PopupEnabled as false, right clicks over the list and the picture
    // open nothing.
    if (!Editor_.Controls().PopupEnabled) return;
    PopupMenu1Popup();
    PopupMenu1->popup(globalPosition);
}

void TForm1::mnuAlt1Click() { UseAsAlternative(0); }
void TForm1::mnuAlt2Click() { UseAsAlternative(1); }

void TForm1::UseAsAlternative(int cameraIndex) {
    // The title's file, which belongs to the row clicked last.
    if (SelectedCount() == 1 && AlternativeHandler_)
        AlternativeHandler_(cameraIndex, CurrentFile_);
}

void TForm1::Open1Click() {
    // The path is captured and applied again after the reload, so the title keeps naming the same
    // file.
    const std::string path = CurrentFile_;
    LoadCurrentInto(false);
    SetCurrentFile(path);
    Refresh();
}

void TForm1::btnCloseClick() {
    {
        // Blocked so that clearing the rows cannot run ListBox1Click and load a file while the
        // viewer closes.
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clear();
    }
    Editor_.ViewerClosed();
    Panel5->clear();
    Refresh();
    // Calls the base reject, not this class's override, which would call back into this method.
    QDialog::reject();
}

void TForm1::reject() { btnCloseClick(); }

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Escape would drop an unsaved caption without a word: only Close closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm1::btnTimeLapseClick() {
    std::vector<std::string> selected;
    for (int row = 0; row < ListBox1->count(); ++row)
        if (ListBox1->item(row)->isSelected())
            selected.push_back(
                ArchiveFilePath(Settings_.ArchiveFolder, NameOf(ListBox1->item(row))));
    SortByTimeTaken(selected);
    // The dialog lives on this stack frame and is destroyed when the method returns, so the hook
    // has to finish with it first; with no hook, nothing is shown.
    TTimeLapseDialog dialog(Settings_.ArchiveFolder, std::move(selected), this);
    if (Hooks_.ShowTimeLapse) Hooks_.ShowTimeLapse(dialog);
}

// Runs from eventFilter for moves over the dialog and its registered children: it tells the editor
// the pointer is off the picture, then shows the cursor the editor asks for.
void TForm1::FormMouseMove() {
    Editor_.PointerLeftPicture();
    ApplyCursor(Editor_.Controls().Cursor);
}

void TForm1::Image2Click() {
    Editor_.ImageClick();
    Refresh();
}

void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int y) {
    Editor_.MouseDown(PointerButton(button), x, y);
    Refresh();
    // Focus moves to the caption text box once the press has opened the panel, so typing lands
    // there.
    if (Editor_.Controls().PanelShown) Panel2->Edit1->setFocus();
}

void TForm1::Image2MouseMove(bool leftHeld, int x, int y) {
    // Coordinates are shown on every move, but the editor hears only left-button moves while it
    // reports a drag.
    Panel5->setText(QStringLiteral("%1     %2").arg(x).arg(y));
    if (!leftHeld || !Editor_.State().Dragging) return;
    Editor_.MouseMove(leftHeld, x, y);
    Refresh();
}

void TForm1::Image2MouseUp(Qt::MouseButton, int x, int y) {
    Editor_.MouseUp(x, y);
    Refresh();
}

void TForm1::Edit1Change() {
    // Refresh sets Edit1's text with signals blocked, so this runs only for user edits and cannot
    // loop through Refresh.
    Editor_.SetText(Panel2->Edit1->text().toStdString());
    Refresh();
}

void TForm1::cbTranspClick() {
    Editor_.SetTransparent(Panel2->cbTransp->isChecked());
    Refresh();
}

void TForm1::btnFontClick() {
    if (!Hooks_.ChooseFont) return;
    // An empty result leaves the font as it was; Refresh runs either way.
    if (const auto chosen = Hooks_.ChooseFont(this, Editor_.Style()))
        Editor_.SetFont(chosen->FontName, chosen->FontSize, chosen->FontStyle, chosen->FontColour);
    Refresh();
}

void TForm1::btnBKColourClick() {
    if (!Hooks_.ChooseColour) return;
    if (const auto chosen = Hooks_.ChooseColour(this, Editor_.Style().BackColour))
        Editor_.SetBackColour(*chosen);
    Refresh();
}

void TForm1::cbUseImageClick() {
    Editor_.SetUseImage(Panel2->cbUseImage->isChecked());
    Refresh();
}

void TForm1::btnFixClick() {
    Editor_.Fix();
    Refresh();
    RefreshPicture();
}

void TForm1::btnUndoClick() {
    Editor_.UndoFix();
    Refresh();
    RefreshPicture();
}

void TForm1::btnSaveClick() {
    // The focused row's name chooses the preselected type when SaveTypeForName returns nonzero;
    // otherwise the type chosen last is used, 1 at first.
    int type = LastSaveType_;
    if (const QListWidgetItem* focused = ListBox1->currentItem())
        if (const int preselect = TCaptionEditor::SaveTypeForName(NameOf(focused)))
            type = preselect;
    const QString folder = QString::fromStdString(Settings_.ArchiveFolder);
    const auto choice =
        Hooks_.ChooseSaveFile ? Hooks_.ChooseSaveFile(this, folder, type) : std::nullopt;
    // A declined or empty choice changes nothing, LastSaveType_ included.
    if (!choice || choice->Path.isEmpty()) return;
    LastSaveType_ = choice->TypeIndex;

    // The chosen path is encoded back into file-system bytes and becomes the current file before
    // saving, so the title names it even when the save fails.
    SetCurrentFile(QFile::encodeName(choice->Path).toStdString());
    const TImageWriteSettings settings{100, Settings_.GifReduction, Settings_.GifDither,
                                       Settings_.BmpPixelFormat};
    try {
        Editor_.Save(CurrentFile_, settings);
    } catch (const std::exception& error) {
        // On failure the controls and the picture are still brought up to date before the error
        // shows, but the list is not refilled.
        Refresh();
        RefreshPicture();
        if (Hooks_.ShowError) Hooks_.ShowError(this, QString::fromLocal8Bit(error.what()));
        return;
    }
    // Refilled so that a file saved into the archive folder appears as a row.
    FillList();
    Refresh();
    RefreshPicture();
}

void TForm1::btnCancelClick() {
    Editor_.Cancel();
    Refresh();
    // After the editor cancels, Open1Click reloads the current file from disk through the editor.
    Open1Click();
}

void TForm1::Refresh() {
    // State flows one way, from the editor into the widgets; the final step writes the style back
    // to Settings_.Caption, so the settings follow every edit.
    const TCaptionControls& c = Editor_.Controls();
    const TCaptionSettings& style = Editor_.Style();
    Panel2->setVisible(c.PanelShown);
    ListBox1->setEnabled(c.ListEnabled);
    {
        // With signals blocked and the text compared first, Edit1Change does not fire, and an
        // unchanged box keeps its cursor position.
        const QSignalBlocker quiet(Panel2->Edit1);
        const QString text = QString::fromStdString(Editor_.Text());
        if (Panel2->Edit1->text() != text) Panel2->Edit1->setText(text);
    }
    Panel2->Edit1->setEnabled(c.EditEnabled);
    Panel2->btnBKColour->setEnabled(c.BackgroundEnabled);
    Panel2->btnFix->setEnabled(c.FixEnabled);
    Panel2->btnSave->setEnabled(c.SaveEnabled);
    Panel2->btnUndo->setEnabled(c.UndoEnabled);
    Panel2->cbTransp->setChecked(style.Transparent);
    Panel2->cbUseImage->setChecked(style.UseImage);
    Panel2->Sample->ShowSample(style, c.SampleTransparent, FrameToImage(Editor_.Strip()),
                               c.StripShown);
    Label1->ShowCaption(Editor_.CaptionText(), style, c.CaptionTransparent, Editor_.CaptionLeft(),
                        Editor_.CaptionTop());
    Label3->setText(QString::fromStdString(Editor_.Hint()));
    Image1->SetLayerEnabled(!Editor_.Working().IsEmpty());
    // The pointer is confined to the picture only while the editor reports a drag.
    Image1->SetConfinePointer(Editor_.State().Dragging);
    ApplyCursor(c.Cursor);
    Settings_.Caption = style;
}

void TForm1::RefreshPicture() {
    Image1->SetPicture(FrameToImage(Editor_.Working()));
    Image1->SetLayerEnabled(!Editor_.Working().IsEmpty());
}

void TForm1::ApplyCursor(TEditorCursor cursor) {
    // A repeated request for the shape already shown returns early, so only one override stays
    // pushed while CursorOverridden_ is true.
    if (cursor == ShownCursor_) return;
    ShownCursor_ = cursor;
    if (cursor == TEditorCursor::Default) {
        if (CursorOverridden_) QApplication::restoreOverrideCursor();
        CursorOverridden_ = false;
        return;
    }
    // Hand maps to the closed hand, and every other non-default value gets the cross.
    const QCursor shape(cursor == TEditorCursor::Hand ? Qt::ClosedHandCursor : Qt::CrossCursor);
    // changeOverrideCursor replaces the top of Qt's override stack instead of pushing another
    // entry, so the single restore in the Default branch undoes it.
    if (CursorOverridden_)
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
    CursorOverridden_ = true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport()) {
        // A right click opens the file menu only; it leaves the selection alone.
        const auto type = event->type();
        // Swallowing press, release and double-click stops the list from selecting the row under a
        // right click; the context menu still arrives through customContextMenuRequested.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
             type == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        return QDialog::eventFilter(watched, event);
    }
    // Every other watched object is the dialog itself or a child registered in BuildControls, and
    // a move over any of them counts as the pointer leaving the picture.
    if (event->type() == QEvent::MouseMove) FormMouseMove();
    return QDialog::eventFilter(watched, event);
}
