#pragma once

#include <string>

#include "CaptionUndoStack.h"
#include "FrameBitmap.h"
#include "GeneralSettings.h"
#include "ImageFiles.h"

// The caption editor's run-time state.
struct TCaptionEditState {
    int ClickCount = 0;     // left clicks on the picture since the viewer was shown
    bool TextFixed = true;  // no text pending
    bool Dragging = false;
    int DragOffsetX = 0, DragOffsetY = 0;
    int LastClickX = 0, LastClickY = 0;  // where a button was last released
};

// The window-wide pointer the editor asks for.
enum class TEditorCursor { Default, Cross, Hand };
enum class TPointerButton { Left, Right, Middle };

// What the viewer's and the editor's controls show, kept by the editor.
struct TCaptionControls {
    bool PanelShown = false;   // the editor panel over the file list
    bool ListEnabled = true;
    bool PopupEnabled = true;
    bool EditEnabled = true;
    bool BackgroundEnabled = false;
    bool FixEnabled = false;
    bool SaveEnabled = false;
    bool UndoEnabled = false;
    bool StripShown = false;
    bool SampleTransparent = true;
    bool CaptionTransparent = true;
    TEditorCursor Cursor = TEditorCursor::Default;
};

// The caption editor without its widgets: the working picture, the movable
// caption, the text, the style, the sample strip and the undo history, and
// the rules that tie them to the pointer and the buttons. The viewer window
// turns its events into these calls and shows the result.
class TCaptionEditor {
public:
    static constexpr int kStripWidth = 255;
    static constexpr int kStripHeight = 38;
    static constexpr const char* kSampleText = "AaBbCc 123";

    explicit TCaptionEditor(const TCaptionSettings& style);

    const TCaptionEditState& State() const { return State_; }
    const TCaptionControls& Controls() const { return Controls_; }
    const TCaptionSettings& Style() const { return Style_; }
    const std::string& Text() const { return Text_; }
    const std::string& CaptionText() const { return CaptionText_; }
    int CaptionLeft() const { return CaptionLeft_; }
    int CaptionTop() const { return CaptionTop_; }
    int CaptionWidth() const;
    int CaptionHeight() const;
    const std::string& Hint() const { return Hint_; }
    int UndoDepth() const { return Undo_.Depth(); }

    const TFrameBitmap& Working() const { return Working_; }
    const TFrameBitmap& Untouched() const { return Untouched_; }
    const TFrameBitmap& Strip() const { return Strip_; }

    void SetHint(const std::string& hint) { Hint_ = hint; }

    // --- the viewer's steps ---
    // Showing the viewer: nothing pending, no clicks, empty text box, no picture.
    void ViewerShown();
    void ClearPicture();
    // A file was chosen; `loaded` is null when it could not be read, and the
    // working picture then keeps what it held. Starts a fresh undo history.
    void FileChosen(const TFrameBitmap* loaded);
    // The current file read again (Cancel); null when it could not be read.
    void FileReloaded(const TFrameBitmap* loaded);
    void ViewerClosed();

    // --- the pointer over the picture ---
    void ImageClick();
    void MouseDown(TPointerButton button, int x, int y);
    void MouseMove(bool leftHeld, int x, int y);
    void MouseUp(int x, int y);
    // The pointer is over the window outside the picture: the override goes.
    void PointerLeftPicture();

    // --- the editor's controls ---
    void SetText(const std::string& text);
    void SetTransparent(bool transparent);
    void SetUseImage(bool useImage);
    void SetFont(const std::string& name, int size, int fontStyle, TColour colour);
    void SetBackColour(TColour colour);
    void Fix();
    void UndoFix();
    void Cancel();

    // Save, after the user chose `path`: closes the panel and writes the
    // working picture by the path's extension (BMP and WMF first bring the
    // picture itself to the BMP pixel format). Throws what the writer throws;
    // the text is cleared only after a good write.
    void Save(const std::string& path, const TImageWriteSettings& settings);
    // The file type to preselect in the save dialog for the chosen row's
    // name: 1 gif, 2 jpg (also no extension), 3 png, 4 bmp, 5 wmf; 0 keeps
    // the last choice.
    static int SaveTypeForName(const std::string& name);

private:
    void TextChange();
    void CutStrip();

    TCaptionSettings Style_;
    TCaptionEditState State_;
    TCaptionControls Controls_;
    TCaptionUndoStack Undo_;
    std::string Text_;
    std::string CaptionText_;
    std::string Hint_;
    int CaptionLeft_ = 0;
    int CaptionTop_ = 288;
    TFrameBitmap Working_;    // what the frame shows
    TFrameBitmap Untouched_;  // the picture as read from the file
    TFrameBitmap Strip_;      // the sample strip
};
