/*
 * Holds the caption editor's model: the working picture and an untouched copy, the pending text
 * and its position, the style, the undo history, and the flags the viewer's controls mirror. The
 * viewer calls ViewerShown on showing, FileChosen or FileReloaded after reading a picture, the
 * mouse methods as the pointer acts on the picture, and the control methods as buttons change.
 * Each call updates State_, Controls_ and Hint_ for the viewer to show. Text edits pass through
 * TextChange, which marks text as pending; Fix draws it into Working_ and pushes an undo state,
 * and Save writes Working_.
 */
#include "CaptionEditor.h"

#include <algorithm>
#include <cstring>

#include "CaptionStyle.h"

namespace {
constexpr const char* kHintTypeText = "Type text into the text edit box";
constexpr const char* kHintDragOrFix =
    "Drag the image-text to move it or press \"Fix\" to fix it in position";
constexpr const char* kHintPressFix = "Press \"Fix\" to fix text in position";
constexpr const char* kHintAddMore = "Click on the image to add more text";
}  // namespace

TCaptionEditor::TCaptionEditor(const TCaptionSettings& style) : Style_(style) {
    // The boxes start checked and unchecked; a saved value that differs
    // counts as a click on the box.
    Style_.Transparent = true;
    Style_.UseImage = false;
    SetTransparent(style.Transparent);
    SetUseImage(style.UseImage);
    // SetTransparent calls TextChange only on a change, so this line sets the background control
    // when the saved style is already transparent.
    Controls_.BackgroundEnabled = !Style_.Transparent;
}

int TCaptionEditor::CaptionWidth() const { return CaptionTextSize(CaptionText_, Style_).width(); }
int TCaptionEditor::CaptionHeight() const { return CaptionTextSize(CaptionText_, Style_).height(); }

void TCaptionEditor::ViewerShown() {
    State_.TextFixed = true;
    State_.ClickCount = 0;
    Controls_.UndoEnabled = Undo_.Depth() > 0;
    SetText("");
    Controls_.ListEnabled = true;
    ClearPicture();
    CaptionLeft_ = 0;
    // This is the caption's starting position; a press on the picture moves it.
    CaptionTop_ = 288;
}

void TCaptionEditor::ClearPicture() { Working_.Clear(); }

void TCaptionEditor::FileChosen(const TFrameBitmap* loaded) {
    if (loaded != nullptr) Working_ = *loaded;
    // Untouched_ is the source for the sample strip; when loaded is null it copies whatever
    // Working_ still holds.
    Untouched_ = Working_;
    // A new picture starts a new history, so Undo never brings back another
    // picture's states.
    Undo_.Reset(Working_);
    Controls_.UndoEnabled = false;
    Controls_.StripShown = Style_.UseImage;
    // CutStrip reads Untouched_, so it must run after the copy above.
    if (Style_.UseImage) CutStrip();
}

void TCaptionEditor::FileReloaded(const TFrameBitmap* loaded) {
    if (loaded == nullptr) return;
    // Untouched_ is left as it was, so the strip still comes from the picture as first chosen.
    Working_ = *loaded;
    // The cancelled work is gone; so are its undo states.
    Undo_.Reset(Working_);
    Controls_.UndoEnabled = false;
}

void TCaptionEditor::ViewerClosed() {
    Controls_.PanelShown = false;
    Controls_.PopupEnabled = true;
    State_.Dragging = false;
    Controls_.Cursor = TEditorCursor::Default;
}

void TCaptionEditor::ImageClick() {
    Controls_.PanelShown = true;
    Controls_.ListEnabled = false;
    // TextChange and MouseUp read this count: the drag-or-fix hint needs exactly one click, and
    // TextChange enables Save only at two.
    ++State_.ClickCount;
    Hint_.clear();
    Controls_.PopupEnabled = false;
}

void TCaptionEditor::MouseDown(TPointerButton button, int x, int y) {
    // With no text pending, or before the first click, a press puts the caption's left edge at x
    // and centres it on y. For example, a press at (100, 200) with a 20-pixel-high caption gives
    // (100, 190).
    if (State_.TextFixed || State_.ClickCount == 0) {
        CaptionLeft_ = x;
        CaptionTop_ = y - CaptionHeight() / 2;
    }
    if (Controls_.PanelShown) {
        const int width = CaptionWidth(), height = CaptionHeight();
        // The hit test is strict on all four edges, so a press exactly on the caption's border
        // starts no drag.
        State_.Dragging = x > CaptionLeft_ && x < CaptionLeft_ + width && y > CaptionTop_ &&
                          y < CaptionTop_ + height;
        if (State_.Dragging) {
            // The offsets keep the grabbed point under the pointer while MouseMove follows it.
            State_.DragOffsetX = x - CaptionLeft_;
            State_.DragOffsetY = y - CaptionTop_;
            if (!Text_.empty()) Controls_.Cursor = TEditorCursor::Hand;
        }
        Controls_.EditEnabled = true;
    }
    // A right press sends the caption to (20, 20), whatever the steps above set.
    if (button == TPointerButton::Right) {
        CaptionLeft_ = 20;
        CaptionTop_ = 20;
    }
}

void TCaptionEditor::MouseMove(bool leftHeld, int x, int y) {
    // For example, offsets (10, 5) with the pointer at (150, 80) put the caption at (140, 75).
    if (!leftHeld || !State_.Dragging) return;
    CaptionLeft_ = x - State_.DragOffsetX;
    CaptionTop_ = y - State_.DragOffsetY;
}

void TCaptionEditor::MouseUp(int x, int y) {
    State_.Dragging = false;
    if (State_.ClickCount == 1) Hint_ = kHintTypeText;
    // This hint replaces the one above while text waits to be fixed.
    if (!State_.TextFixed && !Text_.empty()) Hint_ = kHintPressFix;
    State_.LastClickX = x;
    State_.LastClickY = y;
    // The strip is recut around the new release point only when no text is pending.
    if (Style_.UseImage && State_.TextFixed) CutStrip();
    Controls_.StripShown = Style_.UseImage;
    Controls_.Cursor = Controls_.PanelShown ? TEditorCursor::Cross : TEditorCursor::Default;
}

void TCaptionEditor::PointerLeftPicture() { Controls_.Cursor = TEditorCursor::Default; }

void TCaptionEditor::SetText(const std::string& text) {
    // Equal text returns early, so setting the same text does not mark it pending again.
    if (text == Text_) return;
    Text_ = text;
    TextChange();
}

void TCaptionEditor::SetTransparent(bool transparent) {
    if (transparent == Style_.Transparent) return;
    Style_.Transparent = transparent;
    TextChange();
}

void TCaptionEditor::SetUseImage(bool useImage) {
    Style_.UseImage = useImage;
    if (useImage) CutStrip();
    Controls_.StripShown = useImage;
}

void TCaptionEditor::SetFont(const std::string& name, int size, int fontStyle, TColour colour) {
    Style_.FontName = name;
    Style_.FontSize = size;
    Style_.FontStyle = fontStyle;
    Style_.FontColour = colour;
    // SetFont does not go through TextChange, so the pending state and the hints stay as they
    // were.
    CaptionText_ = Text_;
}

void TCaptionEditor::SetBackColour(TColour colour) { Style_.BackColour = colour; }

void TCaptionEditor::TextChange() {
    State_.TextFixed = false;
    Controls_.BackgroundEnabled = !Style_.Transparent;
    Controls_.SampleTransparent = Style_.Transparent;
    Controls_.CaptionTransparent = Text_.empty() || Style_.Transparent;
    CaptionText_ = Text_;
    // Save is enabled here only when the box is empty and exactly two clicks have been counted.
    Controls_.SaveEnabled = Text_.empty() && State_.ClickCount == 2;
    Hint_ = State_.ClickCount == 1 ? kHintDragOrFix : "";
    Controls_.FixEnabled = true;
}

void TCaptionEditor::Fix() {
    Controls_.Cursor = TEditorCursor::Cross;
    // The text is drawn one pixel up and left of the caption's position; a caption at (100, 190)
    // is drawn from (99, 189).
    DrawCaptionText(Working_, Text_, Style_, CaptionLeft_ - 1, CaptionTop_ - 1);
    Undo_.Push(Working_);
    Controls_.UndoEnabled = Undo_.Depth() > 0;
    CaptionText_.clear();
    // SetText runs TextChange, which sets TextFixed false and enables Fix. The lines below set
    // them back, so they must come after this call.
    SetText("");
    Controls_.SaveEnabled = true;
    Controls_.CaptionTransparent = true;
    Controls_.FixEnabled = false;
    Controls_.EditEnabled = false;
    State_.TextFixed = true;
    Hint_ = kHintAddMore;
}

void TCaptionEditor::UndoFix() {
    // Working_ takes the earlier state from the stack, and the remaining depth decides whether
    // Undo stays enabled.
    Undo_.Undo(Working_);
    Controls_.UndoEnabled = Undo_.Depth() > 0;
}

void TCaptionEditor::Cancel() {
    // Working_ keeps its drawn captions here; FileReloaded is the step that replaces it with the
    // file read again.
    SetText("");
    Controls_.PanelShown = false;
    Controls_.ListEnabled = true;
    Hint_.clear();
    Controls_.PopupEnabled = true;
}

void TCaptionEditor::Save(const std::string& path, const TImageWriteSettings& settings) {
    Controls_.PanelShown = false;
    Controls_.PopupEnabled = true;
    const TImageFormat format = OutputFormatForFile(path);
    TImageWriteSettings writeSettings = settings;
    // BMP and WMF replace Working_ itself with the converted picture, so later edits continue on
    // that conversion.
    if (format == TImageFormat::Bmp || format == TImageFormat::Wmf)
        Working_ = ConvertToBmpPixelFormat(Working_, settings.BmpPixelFormat);
    // JPEG is always written at quality 100; only the copy changes, not the caller's settings.
    if (format == TImageFormat::Jpeg) writeSettings.Quality = 100;
    if (format == TImageFormat::Wmf)
        ConvertBMP2WMF(Working_, path);
    else if (format != TImageFormat::None)
        WriteImageFile(path, Working_, format, writeSettings);
    // If a writer throws, these lines are skipped and the text stays.
    SetText("");
    CaptionText_.clear();
    Controls_.ListEnabled = true;
}

int TCaptionEditor::SaveTypeForName(const std::string& name) {
    // For example, "shot.png" gives 3, "shot" gives 2 and "shot.tif" gives 0.
    const std::string extension = FileExtension(name);
    if (extension == ".gif") return 1;
    if (extension == ".jpg" || extension.empty()) return 2;
    if (extension == ".png") return 3;
    if (extension == ".bmp") return 4;
    if (extension == ".wmf") return 5;
    return 0;
}

void TCaptionEditor::CutStrip() {
    const int textHeight = CaptionTextSize(kSampleText, Style_).height();
    int x0 = std::max(State_.LastClickX - 50, 0);
    // On a picture narrower than the strip, x0 goes negative. A width of 200 gives x0 = -55, and
    // the loop then copies source columns 0 to 199 into strip columns 55 to 254.
    if (x0 > Untouched_.Width() - kStripWidth) x0 = Untouched_.Width() - kStripWidth;
    // The strip starts the sample text's height above the release point, plus 4; a release at y
    // 100 with 20-pixel text gives y0 = 84.
    const int y0 = State_.LastClickY + 4 - textHeight;

    Strip_.SetSize(kStripWidth, kStripHeight, 24);
    std::memset(Strip_.Bits(), 0xFF, Strip_.ByteCount());  // blank where the picture ends
    // The copy moves 3 bytes per pixel, so the source is brought to 24 bits first.
    const TFrameBitmap source = ConvertTo24Bit(Untouched_);
    for (int y = 0; y < kStripHeight; ++y) {
        const int sourceY = y0 + y;
        // Rows above or below the picture keep the blank fill.
        if (sourceY < 0 || sourceY >= source.Height()) continue;
        const int first = std::max(0, -x0);
        const int last = std::min(kStripWidth, source.Width() - x0);
        if (first >= last) continue;
        std::memcpy(Strip_.Row(y) + first * 3, source.Row(sourceY) + (x0 + first) * 3,
                    static_cast<size_t>(last - first) * 3);
    }
}
