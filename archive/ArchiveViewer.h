#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ArchiveViewerHooks.h"
#include "CaptionEditor.h"
#include "GeneralSettings.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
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
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(TGeneralSettings& settings, QWidget* parent = nullptr);
    ~TForm1() override;

    void SetAlternativePictureHandler(TAlternativePictureHandler handler);
    void SetHooks(TArchiveViewerHooks hooks);

    const TCaptionEditor& Editor() const { return Editor_; }
    // The current file, as the title shows it ("Archive viewer" when none).
    QString CurrentFilePath() const;
    QString HintText() const;
    QString PointerPositionText() const;
    QListWidget* FileList() const { return ListBox1; }
    TPictureView* Picture() const { return Image1; }
    TCaptionPanel* EditorPanel() const { return Panel2; }
    QMenu* FileMenu() const { return PopupMenu1; }

public slots:
    void FormShow();
    void ListBox1Click();
    void btnDeleteClick();
    void mnuDeleteClick();
    void PopupMenu1Popup();
    void mnuAlt1Click();
    void mnuAlt2Click();
    void Open1Click();
    void btnCloseClick();
    void btnTimeLapseClick();
    void FormMouseMove();

    // The caption editor's handlers.
    void Image2Click();
    void Image2MouseDown(Qt::MouseButton button, int x, int y);
    void Image2MouseMove(bool leftHeld, int x, int y);
    void Image2MouseUp(Qt::MouseButton button, int x, int y);
    void Edit1Change();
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
    // The file whose path the title shows; empty for none.
    void SetCurrentFile(const std::string& path);
    int SelectedCount() const;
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

    QListWidget* ListBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    TPictureView* Image1 = nullptr;  // the working picture and the pointer layer over it
    TCaptionLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnTimeLapse = nullptr;
    QLabel* Panel5 = nullptr;
    TCaptionPanel* Panel2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuAlt1 = nullptr;
    QAction* mnuAlt2 = nullptr;
};
