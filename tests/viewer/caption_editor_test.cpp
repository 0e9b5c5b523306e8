// The caption editor's rules, driven without widgets.
#include <gtest/gtest.h>

#include <QRect>

#include "ArchiveTestSupport.h"
#include "CaptionEditor.h"
#include "CaptionStyle.h"
#include "CaptionUndoStack.h"
#include "FrameHelpers.h"

namespace {

// The undo history alone: pictures told apart by one pixel.
TEST(CaptionUndoStack, FiveFixesThenFourUndosReturnToTheFirstFix) {
    // Each state is a 2x1 frame whose first colour value is n, so any two history entries compare
    // unequal by a single value.
    auto state = [](int n) { return UniformFrame(2, 1, static_cast<uint8_t>(n), 0, 0); };
    TCaptionUndoStack undo;
    undo.Reset(state(0));
    // Each Push keeps the picture it replaces, starting from the one given to Reset, and the
    // history holds at most four levels, so after five pushes the oldest entry (state 0) has been
    // dropped.
    for (int fix = 1; fix <= 5; ++fix) undo.Push(state(fix));
    EXPECT_EQ(undo.Depth(), 4);
    TFrameBitmap working = state(5);
    // Each Undo overwrites working with the newest kept picture, so the sequence runs back 4, 3,
    // 2, 1 and never reaches state 0.
    for (int expected : {4, 3, 2, 1}) {
        ASSERT_TRUE(undo.Undo(working));
        EXPECT_EQ(working, state(expected));
    }
    EXPECT_EQ(undo.Depth(), 0);
    // With depth 0, Undo reports false and the check on the next line shows it leaves working
    // untouched.
    EXPECT_FALSE(undo.Undo(working)) << "a fifth undo";
    EXPECT_EQ(working, state(1));
}

TEST(CaptionUndoStack, UndoAfterOneFixGivesTheLoadedPicture) {
    TCaptionUndoStack undo;
    undo.Reset(UniformFrame(2, 2, 9, 9, 9));
    undo.Push(UniformFrame(2, 2, 1, 1, 1));
    // working starts empty; Undo replaces it with the whole stored picture rather than patching
    // it.
    TFrameBitmap working;
    ASSERT_TRUE(undo.Undo(working));
    EXPECT_EQ(working, UniformFrame(2, 2, 9, 9, 9));
}

// An editor with a loaded picture, opened by a first left click at (x, y).
class CaptionEditorTest : public testing::Test {
protected:
    // The fixture's editor is shown first and then given the loaded picture, the order the viewer
    // would use, so each test starts with a picture but no click yet.
    CaptionEditorTest() : Editor(Style()) {
        Editor.ViewerShown();
        Editor.FileChosen(&Loaded);
    }
    static TCaptionSettings Style() {
        TCaptionSettings style;
        style.FontName = "DejaVu Sans";
        style.FontSize = 14;
        style.FontColour = 0x0000FF;  // red
        return style;
    }
    // A widget click arrives as press, click and release; ImageClick is the step that raises
    // ClickCount, as the test with a second ImageClick shows.
    void LeftClick(int x, int y) {
        Editor.MouseDown(TPointerButton::Left, x, y);
        Editor.ImageClick();
        Editor.MouseUp(x, y);
    }
    // Pixels that differ from the loaded picture, as a bounding box.
    QRect ChangedArea() const {
        // QRect starts null, and uniting with a null rect gives the other rect, so the first
        // differing pixel seeds the box; if nothing differs the result stays empty.
        QRect area;
        const TFrameBitmap& w = Editor.Working();
        for (int y = 0; y < w.Height(); ++y)
            for (int x = 0; x < w.Width(); ++x)
                if (PixelAt(w, x, y) != PixelAt(Loaded, x, y)) area |= QRect(x, y, 1, 1);
        return area;
    }

    // Declared before Editor so it is constructed first and already exists when the constructor
    // passes its address to FileChosen.
    TFrameBitmap Loaded = UniformFrame(352, 288, 200, 200, 200);
    TCaptionEditor Editor;
};

TEST_F(CaptionEditorTest, FirstClickOpensTheEditorAndAnchorsTheCaption) {
    LeftClick(100, 60);
    EXPECT_TRUE(Editor.Controls().PanelShown);
    // While the caption panel is open the file list and its popup stay disabled.
    EXPECT_FALSE(Editor.Controls().ListEnabled);
    EXPECT_FALSE(Editor.Controls().PopupEnabled);
    EXPECT_EQ(Editor.State().ClickCount, 1);
    EXPECT_EQ(Editor.CaptionLeft(), 100);
    // The caption is anchored at the click's x and centred vertically on its y; with a caption 20
    // pixels high the top would be 60 - 10 = 50.
    EXPECT_EQ(Editor.CaptionTop(), 60 - Editor.CaptionHeight() / 2);
    EXPECT_EQ(Editor.Hint(), "Type text into the text edit box");
    EXPECT_EQ(Editor.Controls().Cursor, TEditorCursor::Cross);
}

TEST_F(CaptionEditorTest, HintsFollowTypingReleasingAndFixing) {
    LeftClick(100, 60);
    Editor.SetText("Hello");
    EXPECT_EQ(Editor.Hint(),
              "Drag the image-text to move it or press \"Fix\" to fix it in position");
    EXPECT_FALSE(Editor.State().TextFixed);
    EXPECT_TRUE(Editor.Controls().FixEnabled);
    EXPECT_FALSE(Editor.Controls().SaveEnabled);
    // A press and release at (5, 5) lies far outside the caption at (100, ...), so it starts no
    // drag; only the release moves the hint on.
    Editor.MouseDown(TPointerButton::Left, 5, 5);
    Editor.MouseUp(5, 5);
    EXPECT_EQ(Editor.Hint(), "Press \"Fix\" to fix text in position");
    Editor.Fix();
    EXPECT_EQ(Editor.Hint(), "Click on the image to add more text");
    EXPECT_TRUE(Editor.State().TextFixed);
    EXPECT_TRUE(Editor.Controls().SaveEnabled);
    EXPECT_FALSE(Editor.Controls().FixEnabled);
    EXPECT_FALSE(Editor.Controls().EditEnabled);
    // Fix empties both the text box and the caption text, ready for the next caption.
    EXPECT_TRUE(Editor.Text().empty());
    EXPECT_TRUE(Editor.CaptionText().empty());
    Editor.MouseDown(TPointerButton::Left, 9, 9);
    EXPECT_TRUE(Editor.Controls().EditEnabled) << "the next press enables the text box again";
}

TEST_F(CaptionEditorTest, FixDrawsWhereTheCaptionWasSeen) {
    LeftClick(100, 60);
    Editor.SetText("Hello");
    // The expected box starts one pixel left of and above the reported caption position; every
    // changed pixel must fall inside it.
    const QRect caption(Editor.CaptionLeft() - 1, Editor.CaptionTop() - 1, Editor.CaptionWidth(),
                        Editor.CaptionHeight());
    Editor.Fix();
    const QRect changed = ChangedArea();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(caption.contains(changed)) << "changed " << changed.x() << "," << changed.y();
}

TEST_F(CaptionEditorTest, OpaqueFixFillsTheTextBoxWithTheBackground) {
    LeftClick(100, 60);
    Editor.SetTransparent(false);
    // 0x00FF00 reads as green in either byte order, so the check below on TBgr{0, 255, 0} does not
    // depend on the channel order.
    Editor.SetBackColour(0x00FF00);  // green
    Editor.SetText("Hello");
    const QRect caption(Editor.CaptionLeft() - 1, Editor.CaptionTop() - 1, Editor.CaptionWidth(),
                        Editor.CaptionHeight());
    Editor.Fix();
    // The grey 200 picture differs from green everywhere, so an opaque fix changes every pixel of
    // the box and the changed area equals it exactly.
    EXPECT_EQ(ChangedArea(), caption);
    // QRect::right() and bottom() are the last pixels inside the box, so this samples its far
    // corner.
    EXPECT_EQ(PixelAt(Editor.Working(), caption.right(), caption.bottom()), (TBgr{0, 255, 0}));
}

// Fix with no text leaves the picture as loaded but still records an undo level and enables Save
// and Undo.
TEST_F(CaptionEditorTest, FixWithEmptyTextDrawsNothingButTakesAnUndoLevel) {
    LeftClick(100, 60);
    Editor.Fix();
    EXPECT_EQ(Editor.Working(), Loaded);
    EXPECT_EQ(Editor.UndoDepth(), 1);
    EXPECT_TRUE(Editor.Controls().SaveEnabled);
    EXPECT_TRUE(Editor.Controls().UndoEnabled);
}

TEST_F(CaptionEditorTest, FiveFixesThenFourUndosReturnToTheFirstFix) {
    // The first LeftClick opens the editor; later captions are placed with press and release only,
    // each 30 pixels lower so the fixes land on different rows.
    LeftClick(10, 20);
    TFrameBitmap afterFirstFix;
    for (int fix = 0; fix < 5; ++fix) {
        Editor.MouseDown(TPointerButton::Left, 10, 20 + 30 * fix);
        Editor.MouseUp(10, 20 + 30 * fix);
        Editor.SetText("Line " + std::to_string(fix));
        Editor.Fix();
        if (fix == 0) afterFirstFix = Editor.Working();
    }
    EXPECT_EQ(Editor.UndoDepth(), 4);
    for (int undo = 0; undo < 4; ++undo) {
        EXPECT_TRUE(Editor.Controls().UndoEnabled);
        Editor.UndoFix();
    }
    // After four undos the picture is the first fix, not the loaded one, because the four-level
    // cap has dropped the loaded picture.
    EXPECT_EQ(Editor.Working(), afterFirstFix);
    EXPECT_NE(Editor.Working(), Loaded);
    EXPECT_FALSE(Editor.Controls().UndoEnabled);
    // With the undo button disabled, a further UndoFix changes nothing.
    Editor.UndoFix();
    EXPECT_EQ(Editor.Working(), afterFirstFix) << "no fifth undo";
}

TEST_F(CaptionEditorTest, ChoosingAnotherFileStartsAFreshHistory) {
    LeftClick(10, 20);
    Editor.SetText("x");
    Editor.Fix();
    // Cancel closes the editor and FileChosen loads a new picture, after which the undo history is
    // empty and UndoFix leaves the new picture as it is.
    Editor.Cancel();
    const TFrameBitmap other = UniformFrame(100, 100, 1, 2, 3);
    Editor.FileChosen(&other);
    EXPECT_EQ(Editor.UndoDepth(), 0);
    Editor.UndoFix();
    EXPECT_EQ(Editor.Working(), other);
}

struct TPressCase {
    const char* Name;
    bool FromRight;   // Dx counts from the right edge instead of the left
    int Dx;
    bool FromBottom;  // Dy counts from the bottom edge instead of the top
    int Dy;
    bool Drags;
};
// googletest uses this overload to print a failing parameter by its Name.
void PrintTo(const TPressCase& c, std::ostream* os) { *os << c.Name; }

class CaptionDragTest : public CaptionEditorTest, public testing::WithParamInterface<TPressCase> {};

TEST_P(CaptionDragTest, DragStartsOnlyStrictlyInsideTheCaption) {
    LeftClick(100, 100);
    Editor.SetText("Drag me");
    const int left = Editor.CaptionLeft(), top = Editor.CaptionTop();
    const TPressCase& c = GetParam();
    // Dx and Dy are offsets from the chosen edges: for NearFarCorner, x = left + width - 1 and y =
    // top + height - 1.
    const int x = left + (c.FromRight ? Editor.CaptionWidth() : 0) + c.Dx;
    const int y = top + (c.FromBottom ? Editor.CaptionHeight() : 0) + c.Dy;
    Editor.MouseDown(TPointerButton::Left, x, y);
    // Only presses strictly inside the caption drag: with left = 100, x = 100 or x = 100 + width
    // does not drag, and anything in between does.
    EXPECT_EQ(Editor.State().Dragging, GetParam().Drags);
    EXPECT_EQ(Editor.Controls().Cursor == TEditorCursor::Hand, GetParam().Drags);
    // Moving with the button held shifts the caption by the pointer's delta (30, 7) only when a
    // drag began; otherwise the caption stays put.
    Editor.MouseMove(true, x + 30, y + 7);
    EXPECT_EQ(Editor.CaptionLeft(), GetParam().Drags ? left + 30 : left);
    EXPECT_EQ(Editor.CaptionTop(), GetParam().Drags ? top + 7 : top);
    Editor.MouseUp(x + 30, y + 7);
    // Release ends any drag, whether or not one started.
    EXPECT_FALSE(Editor.State().Dragging);
}

// Outside places x 200 pixels left of the caption; the suite names come from each case's Name.
INSTANTIATE_TEST_SUITE_P(Presses, CaptionDragTest,
                         testing::Values(TPressCase{"Inside", false, 2, false, 2, true},
                                         TPressCase{"NearFarCorner", true, -1, true, -1, true},
                                         TPressCase{"LeftEdge", false, 0, false, 3, false},
                                         TPressCase{"TopEdge", false, 3, false, 0, false},
                                         TPressCase{"RightEdge", true, 0, false, 3, false},
                                         TPressCase{"BottomEdge", false, 3, true, 0, false},
                                         TPressCase{"Outside", false, -200, false, 3, false}),
                         [](const auto& c) { return std::string(c.param.Name); });

// A right press anywhere puts the caption back at (20, 20), whatever the pointer position.
TEST_F(CaptionEditorTest, RightPressPutsTheCaptionAt20x20) {
    LeftClick(100, 100);
    Editor.SetText("x");
    Editor.MouseDown(TPointerButton::Right, 300, 200);
    EXPECT_EQ(Editor.CaptionLeft(), 20);
    EXPECT_EQ(Editor.CaptionTop(), 20);
}

// Changing Transparent acts like a text change: it clears TextFixed, enables Fix and, when opaque,
// the background colour, and gates Save on ClickCount.
TEST_F(CaptionEditorTest, TransparentClickCountsAsTextChange) {
    LeftClick(100, 100);
    Editor.Fix();
    ASSERT_TRUE(Editor.Controls().SaveEnabled);
    Editor.SetTransparent(false);
    EXPECT_FALSE(Editor.State().TextFixed);
    EXPECT_FALSE(Editor.Controls().SaveEnabled) << "ClickCount is 1";
    EXPECT_TRUE(Editor.Controls().BackgroundEnabled);
    EXPECT_TRUE(Editor.Controls().FixEnabled);

    // ImageClick alone raises ClickCount to 2, after which switching back to transparent with
    // empty text enables Save.
    Editor.ImageClick();  // a second click
    Editor.SetTransparent(true);
    EXPECT_TRUE(Editor.Controls().SaveEnabled) << "empty text and ClickCount 2";
    EXPECT_FALSE(Editor.Controls().BackgroundEnabled);
}

TEST_F(CaptionEditorTest, SavedOpaqueStyleRunsTheTextChangeAtCreation) {
    TCaptionSettings style = Style();
    style.Transparent = false;
    // A separate editor built from a saved opaque style shows that the constructor applies the
    // text-change rules at once; the fixture's editor plays no part here.
    const TCaptionEditor editor(style);
    EXPECT_FALSE(editor.Style().Transparent);
    EXPECT_TRUE(editor.Controls().BackgroundEnabled);
    EXPECT_FALSE(editor.Controls().SampleTransparent);
}

// The sample strip is cut from the untouched picture around the last click.
class CaptionStripTest : public CaptionEditorTest {
protected:
    // The fixture has already chosen the grey frame; the patterned picture is chosen again so
    // strip pixels can be matched to picture pixels by position.
    CaptionStripTest() {
        Loaded = PatternFrame(352, 288);
        Editor.FileChosen(&Loaded);
    }
};

// The strip is 255x38 and starts at row y0 = click y + 4 - sample text height; its left column is
// the click x minus 50, clamped at 0, so a click at x = 10 starts at column 0.
TEST_F(CaptionStripTest, NearTheLeftEdgeTheStripStartsAtZero) {
    LeftClick(10, 150);
    Editor.SetUseImage(true);
    const TFrameBitmap& strip = Editor.Strip();
    ASSERT_EQ(strip.Width(), 255);
    ASSERT_EQ(strip.Height(), 38);
    const int textHeight = CaptionTextSize(TCaptionEditor::kSampleText, Editor.Style()).height();
    const int y0 = 150 + 4 - textHeight;
    EXPECT_EQ(PixelAt(strip, 0, 0), PixelAt(Loaded, 0, y0));
    EXPECT_EQ(PixelAt(strip, 254, 37), PixelAt(Loaded, 254, y0 + 37));
    EXPECT_TRUE(Editor.Controls().StripShown);
}

// The strip is shifted to end at the picture's last column: with width 352 it starts at 352 - 255
// = 97, so strip column 254 is picture column 351.
TEST_F(CaptionStripTest, NearTheRightEdgeTheStripEndsAtThePicturesEdge) {
    LeftClick(350, 150);
    Editor.SetUseImage(true);
    const int textHeight = CaptionTextSize(TCaptionEditor::kSampleText, Editor.Style()).height();
    EXPECT_EQ(PixelAt(Editor.Strip(), 254, 0), PixelAt(Loaded, 351, 150 + 4 - textHeight));
}

// Here y0 = 2 + 4 - h is negative, so strip rows above the picture stay white and picture row 0
// appears at strip row h - 6; the click x of 100 starts the strip at column 50.
TEST_F(CaptionStripTest, NearTheTopTheUpperPartStaysBlank) {
    LeftClick(100, 2);
    Editor.SetUseImage(true);
    const int textHeight = CaptionTextSize(TCaptionEditor::kSampleText, Editor.Style()).height();
    const int firstPictureRow = textHeight - 6;  // y0 = 2 + 4 - h
    ASSERT_GT(firstPictureRow, 0);
    EXPECT_EQ(PixelAt(Editor.Strip(), 0, 0), (TBgr{255, 255, 255}));
    EXPECT_EQ(PixelAt(Editor.Strip(), 0, firstPictureRow), PixelAt(Loaded, 50, 0));
}

// Turning the image sample off hides the strip, and turning it on again without a new click cuts
// the same strip.
TEST_F(CaptionStripTest, TogglingUseImageWithoutANewClickGivesTheSameStrip) {
    LeftClick(120, 140);
    Editor.SetUseImage(true);
    const TFrameBitmap first = Editor.Strip();
    Editor.SetUseImage(false);
    EXPECT_FALSE(Editor.Controls().StripShown);
    Editor.SetUseImage(true);
    EXPECT_EQ(Editor.Strip(), first);
}

// An opaque caption is fixed over the area first; the strip pixel (60, 20) still matches the
// loaded picture at (100 - 50 + 60, y0 + 20), so the strip is cut from the original.
TEST_F(CaptionStripTest, StripComesFromTheUntouchedPictureNotTheCaptionedOne) {
    LeftClick(100, 150);
    Editor.SetTransparent(false);
    Editor.SetText("WWWWWWWW");
    Editor.Fix();
    Editor.SetUseImage(true);
    const int textHeight = CaptionTextSize(TCaptionEditor::kSampleText, Editor.Style()).height();
    EXPECT_EQ(PixelAt(Editor.Strip(), 60, 20), PixelAt(Loaded, 110, 150 + 4 - textHeight + 20));
}

// Saving in each format; the file reads back as the working picture.
struct TSaveCase {
    const char* Extension;
    // Lossy formats are checked only for their size after reading back.
    bool Exact;  // lossless formats read back pixel for pixel
};
void PrintTo(const TSaveCase& c, std::ostream* os) { *os << c.Extension; }

class CaptionSaveTest : public CaptionEditorTest, public testing::WithParamInterface<TSaveCase> {};

// A successful save closes the caption panel and enables the file list again.
TEST_P(CaptionSaveTest, WritesByExtensionAndReadsBack) {
    Loaded = PatternFrame(120, 90);
    Editor.FileChosen(&Loaded);
    LeftClick(10, 30);
    Editor.SetText("Caption");
    Editor.Fix();
    TTempFolder folder;
    const std::string path = folder.Path(std::string("saved") + GetParam().Extension);
    Editor.Save(path, TImageWriteSettings{});
    EXPECT_FALSE(Editor.Controls().PanelShown);
    EXPECT_TRUE(Editor.Controls().ListEnabled);
    const TPictureLoadResult back = LoadPictureExactExtension(path);
    ASSERT_TRUE(back.Ok) << back.Error;
    ASSERT_EQ(back.Picture.Width(), 120);
    ASSERT_EQ(back.Picture.Height(), 90);
    if (GetParam().Exact) {
        // The comparison uses the working picture converted to 24 bits, since that is what the
        // file reads back as.
        EXPECT_EQ(back.Picture, ConvertTo24Bit(Editor.Working()));
    }
}

// Test names use the extension without its leading dot, taken by skipping the first character.
INSTANTIATE_TEST_SUITE_P(Formats, CaptionSaveTest,
                         testing::Values(TSaveCase{".png", true}, TSaveCase{".bmp", true},
                                         TSaveCase{".jpg", false}, TSaveCase{".gif", false},
                                         TSaveCase{".wmf", true}),
                         [](const auto& c) { return std::string(c.param.Extension + 1); });

// No caption is typed, so the working picture equals the loaded one; the saved file matches, byte
// for byte, one written at quality 100, so the requested quality 5 is not used for JPEG, and djpeg
// decodes the file without error.
TEST_F(CaptionEditorTest, JpegIsSavedAtQuality100) {
    Loaded = PatternFrame(64, 64);
    Editor.FileChosen(&Loaded);
    LeftClick(10, 30);
    TTempFolder folder;
    TImageWriteSettings low;
    low.Quality = 5;
    Editor.Save(folder.Path("q.jpg"), low);
    WriteImageFile(folder.Path("q100.jpg"), Loaded, TImageFormat::Jpeg, TImageWriteSettings{100});
    EXPECT_EQ(ReadBytes(folder.Path("q.jpg")), ReadBytes(folder.Path("q100.jpg")));
    EXPECT_EQ(RunTool("djpeg '" + folder.Path("q.jpg") + "' > /dev/null").ExitCode, 0);
}

// BmpPixelFormat 0 yields a 4-bit bitmap, and the working picture itself is reduced, not only the
// file; byte 28 lies 14 bytes into the info header after the 14-byte file header.
TEST_F(CaptionEditorTest, BitmapSaveReducesTheWorkingPictureItself) {
    Loaded = PatternFrame(64, 64);
    Editor.FileChosen(&Loaded);
    LeftClick(10, 30);
    TTempFolder folder;
    TImageWriteSettings fourBit;
    fourBit.BmpPixelFormat = 0;
    Editor.Save(folder.Path("four.bmp"), fourBit);
    EXPECT_EQ(Editor.Working().PixelFormat(), 4);
    EXPECT_EQ(ReadBytes(folder.Path("four.bmp")).at(28), 4) << "biBitCount";
}

// An unknown extension writes no file and throws nothing, yet the panel still closes.
TEST_F(CaptionEditorTest, UnknownExtensionWritesNothingAndStillClosesTheEditor) {
    LeftClick(10, 30);
    TTempFolder folder;
    EXPECT_NO_THROW(Editor.Save(folder.Path("x.tif"), TImageWriteSettings{}));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("x.tif")));
    EXPECT_FALSE(Editor.Controls().PanelShown);
}

// Writing into a folder that does not exist throws; the text survives and the panel closes, but
// unlike a successful save the file list stays disabled.
TEST_F(CaptionEditorTest, FailedSaveThrowsAndKeepsTheText) {
    LeftClick(10, 30);
    Editor.SetText("keep me");
    TTempFolder folder;
    EXPECT_ANY_THROW(Editor.Save(folder.Path("gone/x.png"), TImageWriteSettings{}));
    EXPECT_EQ(Editor.Text(), "keep me");
    EXPECT_FALSE(Editor.Controls().PanelShown);
    EXPECT_FALSE(Editor.Controls().ListEnabled);
}

// The type index follows the extension; a name without one gets the JPEG index, and the match is
// case-sensitive, so .JPG and unknown types get 0.
TEST(CaptionSaveType, PreselectedFromTheChosenRowsExtension) {
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.gif"), 1);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.jpg"), 2);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("noextension"), 2);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.png"), 3);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.bmp"), 4);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.wmf"), 5);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.tif"), 0);
    EXPECT_EQ(TCaptionEditor::SaveTypeForName("a.JPG"), 0);
}

}  // namespace
