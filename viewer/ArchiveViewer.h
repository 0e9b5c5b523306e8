#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ArchiveViewerHooks.h"
#include "CaptionEditor.h"
#include "GeneralSettings.h"

class QAction;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class TCaptionLabel;
class TCaptionPanel;
class TPictureView;

// Hands a file to a camera (0 camera 1, 1 camera 2) as its alternative picture.
using TAlternativePictureHandler = std::function<void(int cameraIndex, const std::string& path)>;

// The archive viewer "Archive viewer": lists the archive folder's files,
// shows the chosen one, deletes files, hands one to a camera as its
// alternative picture, and holds the caption editor. The window title is the
// current file's path. Shown modally by the main window; reads the archive
// folder, PromptDelete, the writers' settings and the caption style from the
// general settings at every use, and keeps the caption style there current.
class TArchiveViewer : public QDialog {
    Q_OBJECT
public:
    explicit TArchiveViewer(TGeneralSettings& settings, QWidget* parent = nullptr);
    ~TArchiveViewer() override;

    void SetAlternativePictureHandler(TAlternativePictureHandler handler);
    void SetHooks(TArchiveViewerHooks hooks);

    const TCaptionEditor& Editor() const { return Editor_; }
    // The current file, as the title shows it ("Archive viewer" when none).
    QString CurrentFilePath() const;
    QString HintText() const;
    QString PointerPositionText() const;
    QListWidget* FileList() const { return FileList_; }
    TPictureView* Picture() const { return Picture_; }
    TCaptionPanel* EditorPanel() const { return EditorPanel_; }
    QMenu* FileMenu() const { return FileMenu_; }

public slots:
    void FormShow();
    // The archive folder changed while the viewer is open (a copy was made,
    // a picture removed): the list follows, keeping the selection and the
    // file on show.
    void ArchiveFolderChanged();
    void FileListClick();
    void btnDeleteClick();
    void mnuDeleteClick();
    void FileMenuPopup();
    void mnuAlt1Click();
    void mnuAlt2Click();
    void ReloadCurrentFile();
    void btnCloseClick();
    void btnTimeLapseClick();
    void FormMouseMove();

    // The caption editor's handlers.
    void PictureClick();
    void PictureMouseDown(Qt::MouseButton button, int x, int y);
    void PictureMouseMove(bool leftHeld, int x, int y);
    void PictureMouseUp(Qt::MouseButton button, int x, int y);
    void CaptionEditChange();
    void cbTranspClick();
    void btnFontClick();
    void btnBKColourClick();
    void cbUseImageClick();
    void btnFixClick();
    void btnUndoClick();
    void btnSaveClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillList();
    void WatchFolder(bool watch);
    // The file whose path the title shows; empty for none.
    void SetCurrentFile(const std::string& path);
    int SelectedCount() const;
    // The row whose file is current: the only selected one, else the focused one.
    const QListWidgetItem* ChosenRow() const;
    void UseAsAlternative(int cameraIndex);
    void ShowPopup(const QPoint& globalPosition);
    void LoadCurrentInto(bool chosen);
    // Brings every control in line with the editor's state.
    void Refresh();
    void RefreshPicture();
    void ApplyCursor(TEditorCursor cursor);

    TGeneralSettings& Settings_;
    TCaptionEditor Editor_;
    TArchiveViewerHooks Hooks_;
    TAlternativePictureHandler AlternativeHandler_;
    std::string CurrentFile_;  // as the file system names it
    int LastSaveType_ = 1;
    bool CursorOverridden_ = false;
    TEditorCursor ShownCursor_ = TEditorCursor::Default;

    QListWidget* FileList_ = nullptr;
    QFrame* PictureFrame = nullptr;
    TPictureView* Picture_ = nullptr;  // the working picture and the pointer layer over it
    TCaptionLabel* CaptionOverlay = nullptr;
    QLabel* HintLabel = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnTimeLapse = nullptr;
    QLabel* PointerPositionLabel = nullptr;
    TCaptionPanel* EditorPanel_ = nullptr;
    QMenu* FileMenu_ = nullptr;
    QFileSystemWatcher* FolderWatcher_ = nullptr;  // the archive folder, while shown
    QAction* mnuDelete = nullptr;
    QAction* mnuAlt1 = nullptr;
    QAction* mnuAlt2 = nullptr;
};
