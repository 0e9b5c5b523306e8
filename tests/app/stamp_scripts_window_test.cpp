// The stamp in other scripts, drawn by the window and by fotello-snap: the
// same pixels from both, and a character that no font has is named once on
// the camera's panel.
#include <gtest/gtest.h>

#include <QLocale>
#include <fstream>

#include "BmpWriter.h"
#include "DateTimeFormat.h"
#include "ImageFiles.h"
#include "NaturalFrame.h"
#include "RunTool.h"
#include "SystemDateTimeLocale.h"
#include "VideoFormFixture.h"

namespace {

struct TScriptStamp {
    const char* Locale;
    const char* Text;  // a user's text in the locale's script
};

// Each locale's long date and month name, as its stamp shows them, then the
// user's text.
std::string StampTextOf(const TScriptStamp& stamp) {
    const TDateTimeLocale locale = DateTimeLocaleOf(QLocale(QString::fromLatin1(stamp.Locale)));
    return FormatDateTime("dddddd mmm ampm", {2026, 6, 15, 20, 24, 51, 0, 1}, locale) + " " +
           stamp.Text;
}

TEST_F(VideoFormTest, WindowAndFotelloSnapDrawTheSameStampInEveryScript) {
    const TScriptStamp stamps[] = {
        {"ja_JP", "正門のカメラ"},     {"zh_CN", "前门摄像头"}, {"ko_KR", "정문 카메라"},
        {"th_TH", "ประตูหน้าที่จอดรถ"}, {"hi_IN", "मुख्य द्वार"},  {"bn_IN", "প্রধান ফটক"},
        {"ar_EG", "البوابة الرئيسية"},
    };
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nFile=" << Folder.Path("window.bmp") << "\ncbText=1\nOverlay=0\n";
    Start();
    ChooseDevice(0, 0);
    const TFrameBitmap scene = NaturalFrame(640, 480);
    for (const auto& slot : Slots) slot->Frame = scene;
    WriteBytes(Folder.Path("scene.bmp"), EncodeBmp(scene));
    const int x = Form->Channel(0).OverlayX, y = Form->Channel(0).OverlayY;

    for (const TScriptStamp& stamp : stamps) {
        const std::string text = StampTextOf(stamp);
        SCOPED_TRACE(stamp.Locale + std::string(": ") + text);
        Form->Panel(0).Configure->edText->setText(QString::fromStdString(text));
        std::filesystem::remove(Folder.Path("window.bmp"));
        Form->Panel(0).Snapshot->btnSnapNow->click();
        Release(0);
        const TPictureLoadResult window = LoadPictureAnyCase(Folder.Path("window.bmp"));
        ASSERT_TRUE(window.Ok) << window.Error;
        EXPECT_TRUE(HasStampAt(window.Picture, x, y));
        EXPECT_TRUE(Form->Panel(0).StampProblemLabel->isHidden())
            << Form->Panel(0).StampProblemLabel->text().toStdString();

        std::ofstream(Folder.Path("snap.ini"))
            << "[Camera1]\nFile=" << Folder.Path("snap.bmp") << "\ncbText=1\nOverlay=0\nText=" << text
            << "\nX=" << x << "\nY=" << y << "\n";
        const TToolRun snap = RunTool(std::string(FOTELLO_SNAP_PATH) + " --quiet --settings " +
                                      Folder.Path("snap.ini") + " --source file://" +
                                      Folder.Path("scene.bmp"));
        ASSERT_EQ(snap.ExitCode, 0) << snap.Output;
        EXPECT_EQ(snap.Output, "");
        const TPictureLoadResult headless = LoadPictureAnyCase(Folder.Path("snap.bmp"));
        ASSERT_TRUE(headless.Ok) << headless.Error;
        EXPECT_TRUE(headless.Picture == window.Picture);
    }
}

// U+0378 is in no font: the stamp draws the rest, and the panel says why
// until the text no longer holds it.
TEST_F(VideoFormTest, StampCharacterWithoutAFontIsNamedOnThePanel) {
    Start();
    ChooseDevice(0, 0);
    TCameraPanel& panel = Form->Panel(0);
    panel.Configure->cbText->setChecked(true);
    panel.Configure->edText->setText(QStringLiteral("Gate \u0378"));
    panel.Snapshot->btnSnapNow->click();
    EXPECT_FALSE(panel.StampProblemLabel->isHidden());
    EXPECT_TRUE(panel.StampProblemLabel->text().contains(QStringLiteral("U+0378")))
        << panel.StampProblemLabel->text().toStdString();
    EXPECT_TRUE(panel.StampProblemLabel->styleSheet().contains("red"));
    EXPECT_TRUE(Messages.empty());  // a line on the panel, no box at every snapshot
    panel.Snapshot->btnSnapNow->click();
    EXPECT_TRUE(Messages.empty());

    panel.Configure->edText->setText(QStringLiteral("Gate"));
    panel.Snapshot->btnSnapNow->click();
    EXPECT_TRUE(panel.StampProblemLabel->isHidden());
}

}  // namespace
