/*
 * Checks how the camera settings file is read, written and located. The SettingsFile fixture
 * writes text to fotello.ini in a temporary folder, loads it into two camera channels and the
 * general settings, and saves them back, keeping the last save's error. Loading tests pin each key
 * to its field, with the corrections for bad values and the save flags that reset adjustments;
 * saving tests require a hand-written file to keep its comments, unknown sections, key spelling
 * and order, and a failed write to leave the old file intact. SectionsOf and KeysOf cut saved text
 * so layout can be compared.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "AsciiText.h"
#include "CameraConstants.h"
#include "SettingsFile.h"
#include "SettingsTestFiles.h"
#include "Unprivileged.h"

namespace {

// One part of a file as SectionsOf cuts it: Header is the header line exactly as written, such as
// "[camera1]", and Lines are all lines up to the next header, blank lines and comments included.
struct TSection {
    std::string Header;
    std::vector<std::string> Lines;
};

// The file cut at its section headers; lines before the first header go to
// a section with an empty header.
std::vector<TSection> SectionsOf(const std::string& text) {
    // Starts with one section with an empty header, so lines before the first header land in
    // sections[0] even when there are none, and a file's i-th header sits at index i. Any line
    // starting with '[' opens a section, even a broken one. Example: "; c\n[A]\nx=1" gives {"",
    // {"; c"}} and {"[A]", {"x=1"}}.
    std::vector<TSection> sections(1);
    for (const std::string& line : SplitLines(text)) {
        if (line.starts_with('[')) {
            sections.push_back({line, {}});
        } else {
            sections.back().Lines.push_back(line);
        }
    }
    return sections;
}

// Lists, in file order, the text before the first '=' of every line that holds '=' and does not
// start with ';', untrimmed: "zoom=30" gives "zoom" and " Spaced = x" gives " Spaced ". Blank
// lines and lines without '=' give no key.
std::vector<std::string> KeysOf(const TSection& section) {
    std::vector<std::string> keys;
    for (const std::string& line : section.Lines) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && !line.starts_with(';')) {
            keys.push_back(line.substr(0, equals));
        }
    }
    return keys;
}

// clang-format off
const std::vector<std::string> kCamera1Keys = {
    "Interval", "File", "Overlay", "OvText", "Text", "cbText", "Delete", "DeleteOnCapEnd", "X",
    "Y", "Size", "AutoSelect", "rbDark", "rbLight", "rbTimes", "AltOn", "AltOff", "Mono", "Auto",
    "Tab", "Bright", "cbBright", "Zoom", "cbZoom", "Contrast", "cbContrast", "Quality",
    "cbQuality", "Sharpness", "cbSharpen", "Red", "Green", "Blue", "Colour", "LowLight",
    "LightFile", "LightValue", "DarkLine", "AutoSelectDevice", "WhenLost", "AutoArchive"};
// The second camera's keys end in 1 and leave out AutoSelect and AutoSelectDevice, which only the
// first camera stores. The order of all four lists is the exact order a new file is written in,
// and tests compare it as such.
const std::vector<std::string> kCamera2Keys = {
    "Interval1", "File1", "Overlay1", "OvText1", "Text1", "cbText1", "Delete1",
    "DeleteOnCapEnd1", "X1", "Y1", "Size1", "rbDark1", "rbLight1", "rbTimes1", "AltOn1",
    "AltOff1", "Mono1", "Auto1", "Tab1", "Bright1", "cbBright1", "Zoom1", "cbZoom1", "Contrast1",
    "cbContrast1", "Quality1", "cbQuality1", "Sharpness1", "cbSharpen1", "Red1", "Green1",
    "Blue1", "Colour1", "LowLight1", "LightFile1", "LightValue1", "DarkLine1", "WhenLost1",
    "AutoArchive1"};
// The per-camera archive flags cbArchive and cbArchive1 are stored in this general section, not in
// the camera sections.
const std::vector<std::string> kFotelloKeys = {
    "Tray", "Hint", "Cameras", "Prompt", "Hints", "Frames", "FastUpdate", "Reduce", "Dither",
    "BMP", "Hysteresis", "Archive", "LastArchive", "PromptDelete", "BorderColour", "Showshot",
    "cbArchive", "cbArchive1", "largeFont", "KeepDaysOn", "KeepDays", "KeepMBOn", "KeepMB"};
const std::vector<std::string> kArchiverKeys = {
    "Colour", "FontName", "FontSize", "FontStyle", "Transp", "BackCol", "UseImage"};
// clang-format on

class SettingsFile : public testing::Test {
  protected:
    std::string Path() const { return Folder() + "fotello.ini"; }
    // Ends with '/', so file names can be appended directly, as in Path() and the default output
    // names.
    std::string Folder() const { return Dir.path().toStdString() + "/"; }

    // Writes the whole file first, then loads it, so each call starts from exactly this text.
    void Load(const std::string& text) {
        WriteWholeFile(Path(), text);
        Load();
    }
    // Channels are rebuilt with "/elsewhere/" while LoadSettings gets Folder(), so a default file
    // name under Folder() shows it came from the load, not from MakeCameraChannel. General is
    // reset so no value carries over from an earlier load in a loop.
    void Load() {
        Camera1 = MakeCameraChannel(0, "/elsewhere/");
        Camera2 = MakeCameraChannel(1, "/elsewhere/");
        General = {};
        Sources = LoadSettings(Path(), Camera1, Camera2, General, Folder());
    }
    // Error is cleared first so a message left by an earlier failed save is not read as this
    // one's. device is the device to store as AutoSelectDevice; nullopt keeps the value read at
    // load.
    bool Save(std::optional<int> device = std::nullopt) {
        Error.clear();
        return SaveSettings(Path(), Camera1, Camera2, General, device, &Error);
    }

    QTemporaryDir Dir;
    TCameraChannel Camera1, Camera2;
    TGeneralSettings General;
    // Source definitions returned by the last load, in file order.
    std::vector<TSourceDefinition> Sources;
    std::string Error;
};

// --- loading ---

TEST_F(SettingsFile, NoFileGivesEveryDefault) {
    Load();
    // A fresh channel supplies the expected default date format without spelling it out here.
    const TCameraChannel first = MakeCameraChannel(0, Folder());
    EXPECT_EQ(Camera1.OutputFile, Folder() + "untitled.jpg");
    EXPECT_EQ(Camera1.AlternativeFile, Folder() + "untitled.jpg");
    EXPECT_EQ(Camera2.OutputFile, Folder() + "untitled1.jpg");
    EXPECT_EQ(Camera2.AlternativeFile, Folder() + "untitled1.jpg");
    EXPECT_EQ(Camera1.Interval, 10);
    EXPECT_EQ(Camera1.DateTimeFormat, first.DateTimeFormat);
    EXPECT_TRUE(Camera1.StampDateTime);
    EXPECT_EQ(Camera1.OverlayX, 4);
    EXPECT_EQ(Camera1.OverlayY, 268);
    EXPECT_EQ(Camera1.AlternativeMode, TAlternativeMode::WhenDark);
    EXPECT_EQ(Camera2.Quality, 60);
    EXPECT_EQ(General.BorderColour, clAppWorkSpace);
    EXPECT_EQ(General.CameraCount, 1);
    EXPECT_EQ(General.Caption.FontName, "MS Sans Serif");
    // Without a [Sources] section no source is defined.
    EXPECT_TRUE(Sources.empty());
}

// Each key, alone in its section before lines that switch every save flag
// on, lands in its own field: the first key of a name is the one read.
TEST_F(SettingsFile, EachKeyLandsInItsField) {
    using C = const TCameraChannel&;
    using G = const TGeneralSettings&;
    // Each case puts one line into one section and checks all three results, so a key read into
    // the wrong camera shows up too. Cases also fix the loader's corrections: Size=2 reads like
    // Size=1, Tab=-5 gives page 1, Zoom=50 falls back to 30, Quality=0 becomes 1, AutoArchive -5
    // gives 0 and 99999 gives 1440, Cameras=0 gives 2, KeepDays=0 gives 1, and an unreadable
    // BorderColour keeps the default. Unsuffixed keys under [Camera2], AutoSelect1 and
    // AutoSelectDevice1 change nothing.
    const struct {
        const char* Section;
        const char* Line;
        // Check receives camera 1, camera 2 and the general settings, in that order.
        bool (*Check)(C c1, C c2, G g);
    } cases[] = {
        {"Camera1", "Interval=25",
         [](C c1, C c2, G) { return c1.Interval == 25 && c2.Interval == 10; }},
        {"Camera1", "File=/x/a.png", [](C c1, C, G) { return c1.OutputFile == "/x/a.png"; }},
        {"Camera1", "Overlay=0", [](C c1, C, G) { return !c1.StampDateTime; }},
        {"Camera1", "OvText=hh", [](C c1, C, G) { return c1.DateTimeFormat == "hh"; }},
        {"Camera1", "Text=hello", [](C c1, C, G) { return c1.OverlayText == "hello"; }},
        {"Camera1", "cbText=1", [](C c1, C, G) { return c1.StampText; }},
        {"Camera1", "Delete=1", [](C c1, C, G) { return c1.DeleteOnExit; }},
        {"Camera1", "DeleteOnCapEnd=1", [](C c1, C, G) { return c1.DeleteOnCaptureStop; }},
        {"Camera1", "X=17", [](C c1, C, G) { return c1.OverlayX == 17; }},
        {"Camera1", "Y=99", [](C c1, C, G) { return c1.OverlayY == 99; }},
        {"Camera1", "Size=1",
         [](C c1, C, G) { return c1.CaptureSize == TCaptureSize::Size320x240; }},
        {"Camera1", "Size=2",
         [](C c1, C, G) { return c1.CaptureSize == TCaptureSize::Size320x240; }},
        {"Camera1", "AutoSelect=1", [](C c1, C, G) { return c1.AutoSelect; }},
        {"Camera1", "AltOn=5", [](C c1, C, G) { return c1.AltHourFrom == 5; }},
        {"Camera1", "AltOff=6", [](C c1, C, G) { return c1.AltHourTo == 6; }},
        {"Camera1", "Mono=1", [](C c1, C, G) { return c1.Mono; }},
        {"Camera1", "Auto=1", [](C c1, C, G) { return c1.AutoStartCapture; }},
        {"Camera1", "Tab=1", [](C c1, C, G) { return c1.ImagePageIndex == 1; }},
        {"Camera1", "Tab=-5", [](C c1, C, G) { return c1.ImagePageIndex == 1; }},
        {"Camera1", "Bright=50", [](C c1, C, G) { return c1.Brightness == 50; }},
        {"Camera1", "cbBright=0", [](C c1, C, G) { return !c1.SaveBrightness; }},
        {"Camera1", "Zoom=12", [](C c1, C, G) { return c1.Zoom == 12; }},
        {"Camera1", "Zoom=50", [](C c1, C, G) { return c1.Zoom == 30; }},
        {"Camera1", "cbZoom=0", [](C c1, C, G) { return !c1.SaveZoom; }},
        {"Camera1", "Contrast=-40", [](C c1, C, G) { return c1.Contrast == -40; }},
        {"Camera1", "cbContrast=0", [](C c1, C, G) { return !c1.SaveContrast; }},
        {"Camera1", "Quality=90", [](C c1, C, G) { return c1.Quality == 90; }},
        {"Camera1", "Quality=0", [](C c1, C, G) { return c1.Quality == 1; }},
        {"Camera1", "cbQuality=0", [](C c1, C, G) { return !c1.SaveQuality; }},
        {"Camera1", "Sharpness=4", [](C c1, C, G) { return c1.Sharpness == 4; }},
        {"Camera1", "cbSharpen=0", [](C c1, C, G) { return !c1.SaveSharpness; }},
        {"Camera1", "Red=5", [](C c1, C, G) { return c1.Red == 5; }},
        {"Camera1", "Green=-6", [](C c1, C, G) { return c1.Green == -6; }},
        {"Camera1", "Blue=7", [](C c1, C, G) { return c1.Blue == 7; }},
        {"Camera1", "Colour=0", [](C c1, C, G) { return !c1.SaveColour; }},
        {"Camera1", "LowLight=1", [](C c1, C, G) { return c1.UseAlternative; }},
        {"Camera1", "LightFile=/x/alt.jpg",
         [](C c1, C, G) { return c1.AlternativeFile == "/x/alt.jpg"; }},
        {"Camera1", "LightValue=300", [](C c1, C, G) { return c1.LightThreshold == 300; }},
        {"Camera1", "DarkLine=200", [](C c1, C, G) { return c1.DarkLineY == 200; }},
        {"Camera1", "AutoSelectDevice=3", [](C c1, C, G) { return c1.AutoSelectDevice == 3; }},
        {"Camera1", "WhenLost=1", [](C c1, C c2, G) { return c1.AlternativeWhenLost && !c2.AlternativeWhenLost; }},
        {"Camera2", "Interval1=7",
         [](C c1, C c2, G) { return c2.Interval == 7 && c1.Interval == 10; }},
        {"Camera2", "Interval=7", [](C, C c2, G) { return c2.Interval == 10; }},
        {"Camera2", "File1=/x/b.gif", [](C, C c2, G) { return c2.OutputFile == "/x/b.gif"; }},
        {"Camera2", "Zoom1=15", [](C, C c2, G) { return c2.Zoom == 15; }},
        {"Camera2", "rbTimes1=1",
         [](C, C c2, G) { return c2.AlternativeMode == TAlternativeMode::BetweenHours; }},
        {"Camera2", "LightFile1=/x/d.jpg",
         [](C, C c2, G) { return c2.AlternativeFile == "/x/d.jpg"; }},
        {"Camera2", "AutoSelect1=1", [](C, C c2, G) { return !c2.AutoSelect; }},
        {"Camera2", "WhenLost1=1", [](C c1, C c2, G) { return c2.AlternativeWhenLost && !c1.AlternativeWhenLost; }},
        {"Camera1", "AutoArchive=15", [](C c1, C c2, G) { return c1.AutoArchive == 15 && c2.AutoArchive == 0; }},
        {"Camera2", "AutoArchive1=60", [](C c1, C c2, G) { return c2.AutoArchive == 60 && c1.AutoArchive == 0; }},
        {"Camera1", "AutoArchive=-5", [](C c1, C, G) { return c1.AutoArchive == 0; }},
        {"Camera2", "AutoArchive1=99999", [](C, C c2, G) { return c2.AutoArchive == 1440; }},
        {"Camera2", "AutoSelectDevice1=4", [](C, C c2, G) { return c2.AutoSelectDevice == 0; }},
        {"Fotello", "Tray=1", [](C, C, G g) { return g.MinimizeToTray; }},
        {"Fotello", "Hint=1", [](C, C, G g) { return g.SuppressTrayHint; }},
        {"Fotello", "Cameras=2", [](C, C, G g) { return g.CameraCount == 2; }},
        {"Fotello", "Cameras=0", [](C, C, G g) { return g.CameraCount == 2; }},
        {"Fotello", "Cameras=1", [](C, C, G g) { return g.CameraCount == 1; }},
        {"Fotello", "Prompt=0", [](C, C, G g) { return !g.PromptBeforeClosing; }},
        {"Fotello", "Hints=1", [](C, C, G g) { return g.SuppressHints; }},
        {"Fotello", "Frames=500", [](C, C, G g) { return g.FramePeriod == 500; }},
        {"Fotello", "FastUpdate=1", [](C, C, G g) { return g.FastUpdate; }},
        {"Fotello", "Reduce=3", [](C, C, G g) { return g.GifReduction == 3; }},
        {"Fotello", "Dither=6", [](C, C, G g) { return g.GifDither == 6; }},
        {"Fotello", "BMP=0", [](C, C, G g) { return g.BmpPixelFormat == 0; }},
        {"Fotello", "Hysteresis=50", [](C, C, G g) { return g.Hysteresis == 50; }},
        {"Fotello", "Archive=/arch/", [](C, C, G g) { return g.ArchiveFolder == "/arch/"; }},
        {"Fotello", "LastArchive=/arch/x.jpg",
         [](C, C, G g) { return g.LastArchive == "/arch/x.jpg"; }},
        {"Fotello", "PromptDelete=0", [](C, C, G g) { return !g.PromptDelete; }},
        {"Fotello", "BorderColour=$00030201",
         [](C, C, G g) { return g.BorderColour == 0x030201u; }},
        {"Fotello", "BorderColour=nonsense",
         [](C, C, G g) { return g.BorderColour == clAppWorkSpace; }},
        {"Fotello", "Showshot=0", [](C, C, G g) { return !g.ShowCapturedImage; }},
        {"Fotello", "cbArchive=1",
         [](C c1, C c2, G) { return c1.ArchiveLastImage && !c2.ArchiveLastImage; }},
        {"Fotello", "cbArchive1=1",
         [](C c1, C c2, G) { return !c1.ArchiveLastImage && c2.ArchiveLastImage; }},
        {"Fotello", "largeFont=1", [](C, C, G g) { return g.LargeFont; }},
        {"Fotello", "KeepDaysOn=1", [](C, C, G g) { return g.KeepDaysOn; }},
        {"Fotello", "KeepDays=400", [](C, C, G g) { return g.KeepDays == 400; }},
        {"Fotello", "KeepDays=0", [](C, C, G g) { return g.KeepDays == 1; }},
        {"Fotello", "KeepMBOn=1", [](C, C, G g) { return g.KeepMegabytesOn; }},
        {"Fotello", "KeepMB=250", [](C, C, G g) { return g.KeepMegabytes == 250; }},
        {"Archiver", "Colour=clRed", [](C, C, G g) { return g.Caption.FontColour == 0x0000FFu; }},
        {"Archiver", "FontName=DejaVu Sans",
         [](C, C, G g) { return g.Caption.FontName == "DejaVu Sans"; }},
        {"Archiver", "FontSize=14", [](C, C, G g) { return g.Caption.FontSize == 14; }},
        {"Archiver", "FontStyle=3",
         [](C, C, G g) { return g.Caption.FontStyle == (fsBold | fsItalic); }},
        {"Archiver", "Transp=0", [](C, C, G g) { return !g.Caption.Transparent; }},
        {"Archiver", "BackCol=255", [](C, C, G g) { return g.Caption.BackColour == 0x0000FFu; }},
        {"Archiver", "UseImage=1", [](C, C, G g) { return g.Caption.UseImage; }},
        {"Publish", "PublishTo1=sftp://host/www/cam2.jpg",
         [](C, C c2, G) { return c2.Publish.Destination == "sftp://host/www/cam2.jpg"; }},
        {"Publish", "PublishNoVerify=1", [](C c1, C, G) { return c1.Publish.SkipVerification; }},
        {"Publish", "PublishSecretFile=/home/u/.cam-secret",
         [](C c1, C, G) { return c1.Publish.SecretFile == "/home/u/.cam-secret"; }},
        {"MQTT", "MqttBroker=mqtts://broker:8883", [](C, C, G g) { return g.Mqtt.Broker == "mqtts://broker:8883"; }},
        {"MQTT", "MqttUser=camera", [](C, C, G g) { return g.Mqtt.User == "camera"; }},
        {"MQTT", "MqttSecretFile=/etc/fotello/mqtt-password",
         [](C, C, G g) { return g.Mqtt.SecretFile == "/etc/fotello/mqtt-password"; }},
        {"MQTT", "MqttDeviceId=garden", [](C, C, G g) { return g.Mqtt.DeviceId == "garden"; }},
        {"MQTT", "MqttDiscoveryPrefix=ha", [](C, C, G g) { return g.Mqtt.DiscoveryPrefix == "ha"; }},
        {"MQTT", "MqttCA=/etc/ssl/broker.pem", [](C, C, G g) { return g.Mqtt.CaFile == "/etc/ssl/broker.pem"; }},
    };
    // Every save flag is on so the adjustment values under test are not reset at load; with cbZoom
    // off, Zoom=12 would read back as 30.
    const std::string flagsOn =
        "cbBright=1\ncbZoom=1\ncbContrast=1\ncbQuality=1\ncbSharpen=1\nColour=1\n";
    const std::string flagsOn1 =
        "cbBright1=1\ncbZoom1=1\ncbContrast1=1\ncbQuality1=1\ncbSharpen1=1\nColour1=1\n";
    for (const auto& c : cases) {
        const std::string section = c.Section;
        // A camera line goes before the flag lines because the first key of a name wins: Colour=0
        // placed after Colour=1 would be ignored, and cbZoom=0 likewise. The trailing header
        // repeats the case's section, so other sections get the line, and a camera line reappears
        // in a second copy of its section, whose duplicate key is then ignored.
        Load("[Camera1]\n" + (section == "Camera1" ? c.Line + std::string("\n") : "") + flagsOn +
             "[Camera2]\n" + (section == "Camera2" ? c.Line + std::string("\n") : "") + flagsOn1 +
             "[" + section + "]\n" + c.Line + "\n");
        // A failure names the section and line of the case.
        EXPECT_TRUE(c.Check(Camera1, Camera2, General)) << "[" << c.Section << "] " << c.Line;
    }
}

// Expected precedence: rbTimes over rbLight over rbDark; with none reading as 1 the mode is
// WhenDark, and rbTimes=x does not count as set.
TEST_F(SettingsFile, AlternativeModeFromItsThreeKeys) {
    const struct {
        const char* Keys;
        TAlternativeMode Mode;
    } cases[] = {
        {"", TAlternativeMode::WhenDark},
        {"rbDark=0\nrbLight=0\nrbTimes=0\n", TAlternativeMode::WhenDark},
        {"rbDark=1\nrbLight=0\nrbTimes=0\n", TAlternativeMode::WhenDark},
        {"rbLight=1\n", TAlternativeMode::WhenLight},
        {"rbDark=1\nrbLight=1\n", TAlternativeMode::WhenLight},
        {"rbTimes=1\n", TAlternativeMode::BetweenHours},
        {"rbTimes=1\nrbLight=1\nrbDark=1\n", TAlternativeMode::BetweenHours},
        {"rbDark=0\nrbTimes=x\n", TAlternativeMode::WhenDark},
    };
    for (const auto& c : cases) {
        Load(std::string("[Camera1]\n") + c.Keys);
        EXPECT_EQ(Camera1.AlternativeMode, c.Mode) << c.Keys;
        // A save and a reload must give the same mode, so the written keys reproduce it whatever
        // mix was read.
        ASSERT_TRUE(Save());
        Load();
        EXPECT_EQ(Camera1.AlternativeMode, c.Mode) << "after a save of: " << c.Keys;
    }
}

TEST_F(SettingsFile, SaveFlagsOffResetAdjustmentsAtLoadAndTheNextSaveWritesTheDefault) {
    Load(
        "[Camera1]\nZoom=12\ncbZoom=0\nBright=40\ncbBright=0\nRed=9\nMono=1\nColour=0\n"
        "[Camera2]\nZoom1=12\ncbZoom1=1\n");
    // cbZoom=0 sets the zoom back to 30 although the file says 12; cbBright=0 resets the
    // brightness and Colour=0 resets Red and Mono.
    EXPECT_EQ(Camera1.Zoom, 30);
    EXPECT_EQ(Camera1.Brightness, 0);
    EXPECT_EQ(Camera1.Red, 0);
    EXPECT_FALSE(Camera1.Mono);
    // Camera 2's own flag cbZoom1=1 keeps its zoom.
    EXPECT_EQ(Camera2.Zoom, 12);
    ASSERT_TRUE(Save()) << Error;
    const std::string saved = ReadWholeFile(Path());
    // The newlines on both sides keep the search from matching cbZoom or Zoom1 lines, or a longer
    // value such as Zoom=300.
    EXPECT_NE(saved.find("\nZoom=30\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nZoom1=12\n"), std::string::npos) << saved;
}

TEST_F(SettingsFile, SavingWritesValuesWhateverTheSaveFlagsSay) {
    Load();
    Camera1.Zoom = 12;  // SaveZoom is off: stored now, reset at the next load
    ASSERT_TRUE(Save()) << Error;
    EXPECT_NE(ReadWholeFile(Path()).find("\nZoom=12\n"), std::string::npos);
    Load();
    EXPECT_EQ(Camera1.Zoom, 30);
}

TEST_F(SettingsFile, EveryFieldSurvivesASaveAndALoad) {
    Load();
    for (TCameraChannel* c : {&Camera1, &Camera2}) {
        const int k = c == &Camera1 ? 0 : 1;  // the cameras differ
        c->Interval = 25 + k;
        c->OutputFile = "/out/" + std::to_string(k) + ".png";
        c->StampDateTime = false;
        // A leading space here and quote marks in OverlayText check that strings keep their edges
        // and quotes through the file.
        c->DateTimeFormat = " dd/mm " + std::to_string(k);
        c->StampText = true;
        c->OverlayText = "\"quoted\" text " + std::to_string(k);
        c->DeleteOnExit = true;
        c->DeleteOnCaptureStop = true;
        c->AutoStartCapture = true;
        // All save flags are on, so the adjustments below survive the reload instead of being
        // reset.
        c->SaveBrightness = c->SaveZoom = c->SaveContrast = true;
        c->SaveQuality = c->SaveSharpness = c->SaveColour = true;
        c->CaptureSize = TCaptureSize::Size320x240;
        c->UseAlternative = true;
        c->AlternativeMode = k ? TAlternativeMode::WhenLight : TAlternativeMode::BetweenHours;
        c->LightThreshold = 300 + k;
        c->AltHourFrom = 5 + k;
        // AltHourTo is below AltHourFrom; the pair must come back as given.
        c->AltHourTo = 3 + k;
        c->AlternativeFile = "/alt/" + std::to_string(k) + ".jpg";
        // Archiving is on for camera 2 only, so a swap between cbArchive and cbArchive1 fails.
        c->ArchiveLastImage = k == 1;
        c->AutoArchive = 5 + k;
        c->Quality = 90 + k;
        c->Sharpness = 4 + k;
        c->Zoom = 12 + k;
        c->Contrast = -40 - k;
        c->Brightness = -150 + k;
        c->Red = 5 + k;
        c->Green = -6 - k;
        c->Blue = 7 + k;
        c->Mono = true;
        c->ImagePageIndex = 1;
        c->DarkLineY = 200 + k;
        c->OverlayX = 17 + k;
        c->OverlayY = 99 + k;
    }
    // Only the first camera has auto-select keys; camera 2 is checked below to stay off.
    Camera1.AutoSelect = true;
    Camera1.AutoSelectDevice = 2;
    General.MinimizeToTray = General.SuppressTrayHint = General.SuppressHints = true;
    General.PromptBeforeClosing = false;
    General.LargeFont = General.FastUpdate = true;
    General.FramePeriod = 500;
    General.ShowCapturedImage = false;
    General.GifReduction = 3;
    General.GifDither = 6;
    General.BmpPixelFormat = 0;
    General.Hysteresis = 50;
    General.ArchiveFolder = "/arch/";
    General.LastArchive = "/arch/last.jpg";
    General.PromptDelete = false;
    General.KeepDaysOn = General.KeepMegabytesOn = true;
    General.KeepDays = 45;
    General.KeepMegabytes = 2500;
    General.BorderColour = 0x030201;
    General.CameraCount = 2;
    General.Caption = {0x0000FF, "DejaVu Sans", 14, fsBold | fsUnderline, false, 0xFF00000F, true};

    // Copies are taken before saving because Load overwrites Camera1, Camera2 and General.
    const TCameraChannel saved[2] = {Camera1, Camera2};
    const TGeneralSettings savedGeneral = General;
    ASSERT_TRUE(Save()) << Error;
    Load();

    for (int k = 0; k < 2; ++k) {
        const TCameraChannel& a = saved[k];
        const TCameraChannel& b = k == 0 ? Camera1 : Camera2;
        // Names the camera in each failure message of this pass.
        SCOPED_TRACE("camera " + std::to_string(k + 1));
        EXPECT_EQ(b.Interval, a.Interval);
        EXPECT_EQ(b.OutputFile, a.OutputFile);
        EXPECT_EQ(b.StampDateTime, a.StampDateTime);
        EXPECT_EQ(b.DateTimeFormat, a.DateTimeFormat);
        EXPECT_EQ(b.StampText, a.StampText);
        EXPECT_EQ(b.OverlayText, a.OverlayText);
        EXPECT_EQ(b.DeleteOnExit, a.DeleteOnExit);
        EXPECT_EQ(b.DeleteOnCaptureStop, a.DeleteOnCaptureStop);
        EXPECT_EQ(b.AutoStartCapture, a.AutoStartCapture);
        EXPECT_EQ(b.SaveBrightness, a.SaveBrightness);
        EXPECT_EQ(b.SaveZoom, a.SaveZoom);
        EXPECT_EQ(b.SaveContrast, a.SaveContrast);
        EXPECT_EQ(b.SaveQuality, a.SaveQuality);
        EXPECT_EQ(b.SaveSharpness, a.SaveSharpness);
        EXPECT_EQ(b.SaveColour, a.SaveColour);
        EXPECT_EQ(b.CaptureSize, a.CaptureSize);
        EXPECT_EQ(b.UseAlternative, a.UseAlternative);
        EXPECT_EQ(b.AlternativeMode, a.AlternativeMode);
        EXPECT_EQ(b.LightThreshold, a.LightThreshold);
        EXPECT_EQ(b.AltHourFrom, a.AltHourFrom);
        EXPECT_EQ(b.AltHourTo, a.AltHourTo);
        EXPECT_EQ(b.AlternativeFile, a.AlternativeFile);
        EXPECT_EQ(b.ArchiveLastImage, a.ArchiveLastImage);
        EXPECT_EQ(b.AutoArchive, a.AutoArchive);
        EXPECT_EQ(b.Quality, a.Quality);
        EXPECT_EQ(b.Sharpness, a.Sharpness);
        EXPECT_EQ(b.Zoom, a.Zoom);
        EXPECT_EQ(b.Contrast, a.Contrast);
        EXPECT_EQ(b.Brightness, a.Brightness);
        EXPECT_EQ(b.Red, a.Red);
        EXPECT_EQ(b.Green, a.Green);
        EXPECT_EQ(b.Blue, a.Blue);
        EXPECT_EQ(b.Mono, a.Mono);
        EXPECT_EQ(b.ImagePageIndex, a.ImagePageIndex);
        EXPECT_EQ(b.DarkLineY, a.DarkLineY);
        EXPECT_EQ(b.OverlayX, a.OverlayX);
        EXPECT_EQ(b.OverlayY, a.OverlayY);
    }
    EXPECT_TRUE(Camera1.AutoSelect);
    EXPECT_EQ(Camera1.AutoSelectDevice, 2);
    EXPECT_FALSE(Camera2.AutoSelect);

    const TGeneralSettings& a = savedGeneral;
    const TGeneralSettings& b = General;
    EXPECT_EQ(b.MinimizeToTray, a.MinimizeToTray);
    EXPECT_EQ(b.SuppressTrayHint, a.SuppressTrayHint);
    EXPECT_EQ(b.SuppressHints, a.SuppressHints);
    EXPECT_EQ(b.PromptBeforeClosing, a.PromptBeforeClosing);
    EXPECT_EQ(b.LargeFont, a.LargeFont);
    EXPECT_EQ(b.FastUpdate, a.FastUpdate);
    EXPECT_EQ(b.FramePeriod, a.FramePeriod);
    EXPECT_EQ(b.ShowCapturedImage, a.ShowCapturedImage);
    EXPECT_EQ(b.GifReduction, a.GifReduction);
    EXPECT_EQ(b.GifDither, a.GifDither);
    EXPECT_EQ(b.BmpPixelFormat, a.BmpPixelFormat);
    EXPECT_EQ(b.Hysteresis, a.Hysteresis);
    EXPECT_EQ(b.ArchiveFolder, a.ArchiveFolder);
    EXPECT_EQ(b.LastArchive, a.LastArchive);
    EXPECT_EQ(b.PromptDelete, a.PromptDelete);
    EXPECT_EQ(b.KeepDaysOn, a.KeepDaysOn);
    EXPECT_EQ(b.KeepDays, a.KeepDays);
    EXPECT_EQ(b.KeepMegabytesOn, a.KeepMegabytesOn);
    EXPECT_EQ(b.KeepMegabytes, a.KeepMegabytes);
    EXPECT_EQ(b.BorderColour, a.BorderColour);
    EXPECT_EQ(b.CameraCount, a.CameraCount);
    EXPECT_EQ(b.Caption.FontColour, a.Caption.FontColour);
    EXPECT_EQ(b.Caption.FontName, a.Caption.FontName);
    EXPECT_EQ(b.Caption.FontSize, a.Caption.FontSize);
    EXPECT_EQ(b.Caption.FontStyle, a.Caption.FontStyle);
    EXPECT_EQ(b.Caption.Transparent, a.Caption.Transparent);
    EXPECT_EQ(b.Caption.BackColour, a.Caption.BackColour);
    EXPECT_EQ(b.Caption.UseImage, a.Caption.UseImage);
}

// --- a file written by another hand ---

const char* const kForeignFile =
    "; Settings written by hand\n"
    "[camera1]\n"
    "interval=25\n"
    "FILE=\n"
    "zoom=12\n"
    "CBZOOM=0\n"
    "Quality=12a\n"
    "cbquality=1\n"
    "Contrast=-40\n"
    "cbContrast=1\n"
    "rbLight=1\n"
    "Tab=5\n"
    "Size=1\n"
    "Text=\"quoted\"\n"
    "OvText=  hh:mm\n"
    "AutoSelectDevice=2\n"
    "\n"
    "# camera 2 follows\n"
    "[CAMERA2]\n"
    "Interval1=7\n"
    "Zoom1=15\n"
    "cbZoom1=1\n"
    "\n"
    "[Network]\n"
    "Proxy=http://proxy:3128\n"
    "; a comment in a section nobody knows\n"
    "Interval=1\n"
    "\n"
    "[fotello]\n"
    "BorderColour=clred\n"
    "Cameras=0\n"
    "cbArchive1=1\n"
    "Frames=abc\n"
    "\n"
    "[Archiver]\n"
    "Colour=$00030201\n"
    "BackCol=255\n"
    "FontStyle=3\n";

TEST_F(SettingsFile, ForeignFileLoadsWhatItCanAndDefaultsTheRest) {
    Load(kForeignFile);
    // Section and key names match ignoring case: [camera1] and interval are read as Camera1 and
    // Interval.
    EXPECT_EQ(Camera1.Interval, 25);
    EXPECT_EQ(Camera1.OutputFile, "") << "present but empty stays empty";
    // LightFile is absent, so the alternative file keeps the default built from the folder.
    EXPECT_EQ(Camera1.AlternativeFile, Folder() + "untitled.jpg");
    EXPECT_EQ(Camera1.Zoom, 30) << "cbZoom 0 resets the zoom";
    EXPECT_EQ(Camera1.Quality, 60) << "12a is no integer";
    EXPECT_EQ(Camera1.Contrast, -40);
    EXPECT_EQ(Camera1.AlternativeMode, TAlternativeMode::WhenLight);
    // Tab=5 is out of range and reads as page 1.
    EXPECT_EQ(Camera1.ImagePageIndex, 1);
    EXPECT_EQ(Camera1.CaptureSize, TCaptureSize::Size320x240);
    EXPECT_EQ(Camera1.OverlayText, "\"quoted\"");
    // Leading spaces of a value are kept.
    EXPECT_EQ(Camera1.DateTimeFormat, "  hh:mm");
    EXPECT_EQ(Camera1.AutoSelectDevice, 2);
    // Keys absent from the file keep their defaults.
    EXPECT_EQ(Camera1.OverlayX, 4);
    EXPECT_FALSE(Camera1.ArchiveLastImage);
    EXPECT_EQ(Camera2.Interval, 7);
    EXPECT_EQ(Camera2.Zoom, 15);
    EXPECT_EQ(Camera2.OutputFile, Folder() + "untitled1.jpg");
    // cbArchive1=1 in the lower-case [fotello] section sets only camera 2's flag.
    EXPECT_TRUE(Camera2.ArchiveLastImage);
    // clred is read ignoring case as the red 0x0000FF.
    EXPECT_EQ(General.BorderColour, 0x0000FFu);
    // Cameras=0 is read as two cameras, as in the per-key cases.
    EXPECT_EQ(General.CameraCount, 2);
    // Frames=abc is no integer, so the default 100 is kept.
    EXPECT_EQ(General.FramePeriod, 100);
    // A '$' value is read as hex, and BackCol=255 is the same red as clRed.
    EXPECT_EQ(General.Caption.FontColour, 0x030201u);
    EXPECT_EQ(General.Caption.BackColour, 0x0000FFu);
    EXPECT_EQ(General.Caption.FontStyle, fsBold | fsItalic);
    EXPECT_EQ(General.Caption.FontName, "MS Sans Serif");
}

TEST_F(SettingsFile, ForeignFileKeepsItsPartsAndOrderThroughASave) {
    Load(kForeignFile);
    ASSERT_TRUE(Save()) << Error;
    // Cutting the hand-written text and the saved file the same way lets headers and lines be
    // compared pairwise.
    const std::vector<TSection> before = SectionsOf(kForeignFile);
    const std::vector<TSection> after = SectionsOf(ReadWholeFile(Path()));
    ASSERT_EQ(after.size(), before.size()) << "no section added";
    // Headers keep their spelling, such as [camera1] and [CAMERA2].
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Header, before[i].Header);
    // The comment before any header is kept line for line.
    EXPECT_EQ(after[0].Lines, before[0].Lines);
    EXPECT_EQ(after[3].Lines, before[3].Lines) << "the unknown section stays as it was";

    // Keys already there keep their place and spelling; new keys follow them
    // in the order of a new file, before the blank line and the comment.
    const std::vector<std::string> camera1 = after[1].Lines;
    // Existing lines keep place and spelling but carry the current values: zoom=30 after the
    // reset, Quality=60 for the unreadable 12a, Tab=1 for the out-of-range 5. Overlay=1 is the
    // first new-file key not yet present, so it follows the last old key.
    const std::vector<std::string> expectedStart = {
        "interval=25", "FILE=",           "zoom=30",        "CBZOOM=0",           "Quality=60",
        "cbquality=1", "Contrast=-40",    "cbContrast=1",   "rbLight=1",          "Tab=1",
        "Size=1",      "Text=\"quoted\"", "OvText=  hh:mm", "AutoSelectDevice=2", "Overlay=1"};
    ASSERT_GT(camera1.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(camera1.begin(), camera1.begin() + expectedStart.size()),
              expectedStart);
    // The blank line and comment that preceded [CAMERA2] stay at the end of the section, after the
    // added keys.
    EXPECT_EQ(camera1[camera1.size() - 2], "");
    EXPECT_EQ(camera1.back(), "# camera 2 follows");
    // Expected key order: the file's own keys, then every new-file key not present under any
    // spelling, in new-file order; Interval is skipped because interval exists.
    std::vector<std::string> expectedKeys = {
        "interval",   "FILE",    "zoom", "CBZOOM", "Quality", "cbquality", "Contrast",
        "cbContrast", "rbLight", "Tab",  "Size",   "Text",    "OvText",    "AutoSelectDevice"};
    for (const std::string& key : kCamera1Keys) {
        bool present = false;
        for (const std::string& old : expectedKeys) present |= EqualIgnoringCase(old, key);
        if (!present) expectedKeys.push_back(key);
    }
    EXPECT_EQ(KeysOf(after[1]), expectedKeys);

    // Values are rewritten in canonical form: clred becomes clRed, Cameras=0 becomes 2 and
    // Frames=abc becomes 100; Tray is the first added key.
    const std::vector<std::string> fotelloStart = {"BorderColour=clRed", "Cameras=2",
                                                   "cbArchive1=1", "Frames=100", "Tray=0"};
    EXPECT_EQ(std::vector<std::string>(after[4].Lines.begin(), after[4].Lines.begin() + 5),
              fotelloStart);
    // The font colour keeps its hex form while BackCol=255 is written as clRed; FontName, absent
    // before, follows the existing keys.
    const std::vector<std::string> archiverStart = {"Colour=$00030201", "BackCol=clRed",
                                                    "FontStyle=3", "FontName=MS Sans Serif"};
    EXPECT_EQ(std::vector<std::string>(after[5].Lines.begin(), after[5].Lines.begin() + 4),
              archiverStart);

    // And the saved file reads back to the same settings.
    const TGeneralSettings general = General;
    Load();
    EXPECT_EQ(Camera1.Interval, 25);
    EXPECT_EQ(Camera1.OutputFile, "");
    EXPECT_EQ(General.Caption.FontColour, general.Caption.FontColour);
}

TEST_F(SettingsFile, NewFileHoldsTheSectionsAndKeysInTheirOrder) {
    Load();
    ASSERT_TRUE(Save()) << Error;
    const std::string text = ReadWholeFile(Path());
    const std::vector<TSection> sections = SectionsOf(text);
    // A new file has no lines before its first header and exactly these four sections; with the
    // defaults no [Publish], [MQTT] or [Sources] section is written.
    ASSERT_EQ(sections.size(), 5u) << text;
    EXPECT_TRUE(sections[0].Lines.empty());
    EXPECT_EQ(sections[1].Header, "[Camera1]");
    EXPECT_EQ(sections[2].Header, "[Camera2]");
    EXPECT_EQ(sections[3].Header, "[Fotello]");
    EXPECT_EQ(sections[4].Header, "[Archiver]");
    EXPECT_EQ(KeysOf(sections[1]), kCamera1Keys);
    EXPECT_EQ(KeysOf(sections[2]), kCamera2Keys);
    EXPECT_EQ(KeysOf(sections[3]), kFotelloKeys);
    EXPECT_EQ(KeysOf(sections[4]), kArchiverKeys);

    // Values in their written form.
    for (const char* line :
         {"\nInterval=10\n", "\nOverlay=1\n", "\nOvText=  hh:mm:ss   dd mmm yyyy\n", "\nText=\n",
          "\nContrast=-25\n", "\nX=4\n", "\nY=268\n", "\nrbDark=1\n",
          "\nBorderColour=clAppWorkSpace\n", "\nColour=clBlack\n", "\nBackCol=clWhite\n",
          "\nFontName=MS Sans Serif\n"}) {
        // Colours are written by name and the date format with its leading and inner spaces; Text
        // is written even when empty.
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Default file names carry the folder passed to LoadSettings.
    EXPECT_NE(text.find("\nFile=" + Folder() + "untitled.jpg\n"), std::string::npos);
    EXPECT_NE(text.find("\nLightFile1=" + Folder() + "untitled1.jpg\n"), std::string::npos);
}

// Publishing keys appear once something is set, and stay once there.
TEST_F(SettingsFile, PublishSectionAppearsOnceSomethingIsPublished) {
    Load();
    Camera2.Publish.Destination = "s3://cameras/cam2.jpg";
    Camera2.Publish.Archive = true;
    ASSERT_TRUE(Save()) << Error;
    std::vector<TSection> sections = SectionsOf(ReadWholeFile(Path()));
    // A destination for camera 2 adds [Publish] as the sixth section, holding only the keys whose
    // values are set.
    ASSERT_EQ(sections.size(), 6u);
    EXPECT_EQ(sections[5].Header, "[Publish]");
    EXPECT_EQ(KeysOf(sections[5]), (std::vector<std::string>{"PublishTo1", "PublishArchive1"}));

    // With camera 2 cleared its keys stay in the file, and camera 1's new user key is appended
    // after them.
    Camera2.Publish = {};
    Camera1.Publish.User = "camera";
    ASSERT_TRUE(Save()) << Error;
    sections = SectionsOf(ReadWholeFile(Path()));
    ASSERT_EQ(sections.size(), 6u);
    EXPECT_EQ(KeysOf(sections[5]), (std::vector<std::string>{"PublishTo1", "PublishArchive1", "PublishUser"}));
    Load();
    EXPECT_EQ(Camera1.Publish.User, "camera");
    // The cleared destination reads back empty.
    EXPECT_EQ(Camera2.Publish.Destination, "");
}

// The MQTT section likewise; the prefix at its default is not written.
TEST_F(SettingsFile, MqttSectionAppearsOnceABrokerIsSet) {
    Load();
    // The default discovery prefix is set at load even without a file.
    EXPECT_EQ(General.Mqtt.DiscoveryPrefix, "homeassistant");
    ASSERT_TRUE(Save()) << Error;
    // With the defaults no [MQTT] section is written.
    EXPECT_EQ(ReadWholeFile(Path()).find("[MQTT]"), std::string::npos);
    General.Mqtt.Broker = "mqtt://broker";
    General.Mqtt.User = "camera";
    ASSERT_TRUE(Save()) << Error;
    const std::vector<TSection> sections = SectionsOf(ReadWholeFile(Path()));
    ASSERT_EQ(sections.size(), 6u);
    EXPECT_EQ(sections[5].Header, "[MQTT]");
    // Only keys that differ from their defaults are written; the prefix stays out.
    EXPECT_EQ(KeysOf(sections[5]), (std::vector<std::string>{"MqttBroker", "MqttUser"}));
    // Clearing the MQTT settings before the reload makes the values below come from the file.
    General.Mqtt = {};
    Load();
    EXPECT_EQ(General.Mqtt.Broker, "mqtt://broker");
    EXPECT_EQ(General.Mqtt.User, "camera");
}

TEST_F(SettingsFile, AutoSelectDeviceIsTheChosenDeviceOrTheValueReadAtStart) {
    Load("[Camera1]\nAutoSelectDevice=2\n");
    // nullopt keeps the device number read at load.
    ASSERT_TRUE(Save(std::nullopt)) << Error;
    Load();
    EXPECT_EQ(Camera1.AutoSelectDevice, 2);
    // A chosen device replaces it.
    ASSERT_TRUE(Save(5)) << Error;
    Load();
    EXPECT_EQ(Camera1.AutoSelectDevice, 5);
    EXPECT_EQ(KeysOf(SectionsOf(ReadWholeFile(Path()))[1]).front(), "AutoSelectDevice")
        << "a key already in the file keeps its place";
}

TEST_F(SettingsFile, LongValuesAreCut) {
    Load("[Camera1]\nFile=" + std::string(3000, 'a') + "\n");
    // A 3000-character value is cut to its first 2047 characters.
    EXPECT_EQ(Camera1.OutputFile, std::string(2047, 'a'));
}

TEST_F(SettingsFile, DamagedFileReadsWhatItCan) {
    using namespace std::string_literals;
    // The file opens with junk bytes, has a header without its closing bracket and a non-numeric
    // Zoom, and ends without a newline after an empty Interval1 value.
    Load(
        "\x00\xFF\xFE junk\n[Camera1\nInterval=3\n[Camera1]\nZoom=\x01\nQuality=70\ncbQuality=1\n"
        "[Camera2]\nInterval1="s);
    EXPECT_EQ(Camera1.Interval, 10) << "keys under a broken header belong to no section";
    // Quality=70 under the intact [Camera1] header is read.
    EXPECT_EQ(Camera1.Quality, 70);
    // The empty Interval1 value at the end keeps the default.
    EXPECT_EQ(Camera2.Interval, 10);
    ASSERT_TRUE(Save()) << Error;
    // A save keeps the damaged start of the file byte for byte.
    EXPECT_TRUE(ReadWholeFile(Path()).starts_with("\x00\xFF\xFE junk\n[Camera1\nInterval=3\n"s));
}

TEST_F(SettingsFile, UnreadableFileGivesDefaultsAndIsNotOverwritten) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path())));  // a folder in the file's place
    WriteWholeFile(Path() + "/inside", "kept");
    Load();
    EXPECT_EQ(Camera1.Interval, 10);
    EXPECT_EQ(Camera1.OutputFile, Folder() + "untitled.jpg");
    // Saving fails rather than replacing the folder, and the error names the path.
    EXPECT_FALSE(Save());
    EXPECT_NE(Error.find(Path()), std::string::npos) << Error;
    // The file inside the folder is untouched.
    EXPECT_EQ(ReadWholeFile(Path() + "/inside"), "kept");
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
    Load();
    EXPECT_FALSE(SaveSettings(Folder() + "missing/fotello.ini", Camera1, Camera2, General,
                              std::nullopt, &Error));
    EXPECT_FALSE(Error.empty());
    // A failed save does not create the missing folder.
    EXPECT_FALSE(QDir(QString::fromStdString(Folder() + "missing")).exists());
}

// Stands for a full disk: the process may not write files beyond a few bytes.
class TFileSizeLimit {
  public:
    // Lowers only the soft file-size limit and ignores SIGXFSZ, so a write past the limit fails
    // with EFBIG instead of the signal ending the test process.
    explicit TFileSizeLimit(rlim_t bytes) {
        OldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Old_);
        rlimit limited = Old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the old limit, then the old handler; the object must leave scope before later
    // writes need full size.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Old_);
        std::signal(SIGXFSZ, OldHandler_);
    }

  private:
    rlimit Old_{};
    void (*OldHandler_)(int);
};

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileAsItWas) {
    const std::string old = "[Camera1]\nInterval=25\n";
    Load(old);
    bool saved = true;
    {
        // The settings written by this save are far longer than 64 bytes, so the write must fail;
        // the 22-byte old file is not rewritten and needs no room.
        TFileSizeLimit limit(64);
        saved = Save();
    }
    EXPECT_FALSE(saved);
    // The error carries the system's text for EFBIG.
    EXPECT_NE(Error.find(std::strerror(EFBIG)), std::string::npos) << Error;
    EXPECT_EQ(ReadWholeFile(Path()), old);
    const QStringList left = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"fotello.ini"}) << "no temporary file is left behind";
    // With the limit lifted the next save succeeds, so the failure left nothing that blocks it.
    EXPECT_TRUE(Save()) << Error;
}

TEST_F(SettingsFile, SourcesAreReadInOrderAndKeptAsTheyAre) {
    const std::string sources =
        "[Sources]\n"
        "Garden=rtsp://camera.local/stream1\n"
        "; the test pattern\n"
        "Test=testsrc:640x480\n"
        "Empty=\n"
        " Spaced = file:///srv/still.png \n"
        "Garden=http://second/\n";
    Load("[Camera1]\nInterval=5\n\n" + sources);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Garden", "rtsp://camera.local/stream1"},
        {"Test", "testsrc:640x480"},
        {"Spaced", "file:///srv/still.png"},
        {"Garden", "http://second/"}};
    // Expected: order and duplicate names kept, the comment and the empty value skipped, spaces
    // around name and value trimmed.
    ASSERT_EQ(Sources.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Sources[i].Name, expected[i].first);
        EXPECT_EQ(Sources[i].Uri, expected[i].second);
    }
    ASSERT_TRUE(Save()) << Error;
    const std::string saved = ReadWholeFile(Path());
    // The saved file holds the section exactly as written, comment, spacing, empty entry and
    // duplicate included, after the blank line that preceded it.
    EXPECT_NE(saved.find("\n" + sources), std::string::npos) << saved;
}

TEST_F(SettingsFile, AFirstSaveElsewhereStartsFromTheFileReadAtStart) {
    const std::string beside = Folder() + "beside.ini";
    // A hand-written file beside the settings, with an unknown key and an unknown section.
    WriteWholeFile(beside, "; by hand\n[Camera1]\nInterval=25\nFuture=yes\n[Custom]\nmine=1\n");
    Camera1 = MakeCameraChannel(0, Folder());
    Camera2 = MakeCameraChannel(1, Folder());
    LoadSettings(beside, Camera1, Camera2, General, Folder());
    Camera1.Interval = 30;
    // The last argument names the file to start from while Path() does not exist yet.
    ASSERT_TRUE(SaveSettings(Path(), Camera1, Camera2, General, std::nullopt, &Error, beside)) << Error;
    const std::string saved = ReadWholeFile(Path());
    // The comment, Future=yes and [Custom] reach the new file, with Interval updated in place.
    EXPECT_TRUE(saved.starts_with("; by hand\n[Camera1]\nInterval=30\nFuture=yes\n")) << saved;
    EXPECT_NE(saved.find("[Custom]\nmine=1\n"), std::string::npos) << saved;
    // The file the save started from stays as it was.
    EXPECT_EQ(ReadWholeFile(beside), "; by hand\n[Camera1]\nInterval=25\nFuture=yes\n[Custom]\nmine=1\n");

    // Once the file exists, it is the one a save starts from.
    Camera1.Interval = 31;
    ASSERT_TRUE(SaveSettings(Path(), Camera1, Camera2, General, std::nullopt, &Error, beside)) << Error;
    EXPECT_NE(ReadWholeFile(Path()).find("Interval=31"), std::string::npos);
}

TEST_F(SettingsFile, ASectionWrittenTwiceIsReadWholeAndSavedInPlace) {
    // [fotello] repeats [Fotello] ignoring case, and Frames appears in both copies.
    Load("[Fotello]\nFrames=250\n[Camera1]\nInterval=25\n[fotello]\nHysteresis=33\nFrames=999\n");
    // The first Frames, from the first copy, wins; Hysteresis is only in the second copy.
    EXPECT_EQ(General.FramePeriod, 250);
    EXPECT_EQ(General.Hysteresis, 33);
    General.Hysteresis = 34;
    ASSERT_TRUE(Save()) << Error;
    const std::string saved = ReadWholeFile(Path());
    // Hysteresis is updated in the copy it came from, and Frames=999 there stays as written.
    EXPECT_NE(saved.find("[fotello]\nHysteresis=34\nFrames=999\n"), std::string::npos) << saved;
    // No second Hysteresis line is added anywhere.
    EXPECT_EQ(saved.find("Hysteresis", saved.find("Hysteresis") + 1), std::string::npos) << saved;
}

// --- where the file lives ---

TEST(SettingsFilePath, BesideTheExecutableWithTheExtensionIni) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // The extension is added when absent and replaced when present.
    EXPECT_EQ(SettingsFilePath(folder + "/fotello"), folder + "/fotello.ini");
    EXPECT_EQ(SettingsFilePath(folder + "/fotello.bin"), folder + "/fotello.ini");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the write test leaves nothing behind";
}

TEST(SettingsFilePath, AnInstalledCopyReadsBesideItselfUntilItsFirstSaveToTheUsersFolder) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string program = root + "/bin/fotello";
    const std::string beside = root + "/bin/fotello.ini";
    const std::string stored = "[Camera1]\nInterval=25\n[Custom]\nmine=1\n";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/bin")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/config")));
    WriteWholeFile(beside, stored);
    // bin is read-only for everyone and config writable, so an unprivileged process can read the
    // file beside the program but not save there.
    chmod(root.c_str(), 0755);
    chmod((root + "/bin").c_str(), 0555);
    chmod((root + "/config").c_str(), 0777);
    chmod(beside.c_str(), 0644);

    // Each check returns its own code so the outcome names the step that failed; Passed is 0.
    enum : int { Passed, FolderIsWritable = 100, WrongRead, WrongSave, NotLoaded, NotSaved, NotCarried,
                 PerUserNotRead, BesideChanged };
    // The checks run in an unprivileged process; no result means it could not run, and the test is
    // skipped below.
    const std::optional<int> result = RunUnprivileged([&]() -> int {
        // If a file can still be created in bin, the permissions do not bind this process and the
        // case cannot be tested.
        const int probe = open((root + "/bin/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probe >= 0) return FolderIsWritable;
        // Test mode is off so the per-user location follows XDG_CONFIG_HOME under the temporary
        // root.
        QStandardPaths::setTestModeEnabled(false);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        const std::string perUser =
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString() + "/fotello.ini";
        const TSettingsFiles files = SettingsFiles(program);
        // Until a per-user file exists, reading uses the file beside the program while saving goes
        // to the per-user folder.
        if (files.Read != beside) return WrongRead;
        if (files.Save != perUser) return WrongSave;
        TCameraChannel camera1 = MakeCameraChannel(0, "/"), camera2 = MakeCameraChannel(1, "/");
        TGeneralSettings general;
        LoadSettings(files.Read, camera1, camera2, general, "/");
        if (camera1.Interval != 25) return NotLoaded;
        camera1.Interval = 30;
        // files.Read is passed as the file to start from, so the [Custom] section reaches the
        // per-user file.
        if (!SaveSettings(files.Save, camera1, camera2, general, std::nullopt, nullptr, files.Read))
            return NotSaved;
        const std::string saved = ReadWholeFile(perUser);
        if (saved.find("Interval=30") == std::string::npos || saved.find("[Custom]\nmine=1\n") == std::string::npos)
            return NotCarried;
        // After that save the per-user file is the one read.
        if (SettingsFiles(program).Read != perUser) return PerUserNotRead;
        if (ReadWholeFile(beside) != stored) return BesideChanged;
        return Passed;
    });
    // Write permission comes back so the temporary folder can be removed.
    chmod((root + "/bin").c_str(), 0755);
    if (!result || *result == FolderIsWritable) GTEST_SKIP() << "cannot run without the right to write";
    EXPECT_EQ(*result, Passed);
}

TEST(SettingsFilePath, PerUserFolderWhereTheProgramFolderIsNotWritable) {
    // Test mode points the per-user config location at a test folder, which is removed first so
    // the call below has to create it.
    QStandardPaths::setTestModeEnabled(true);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(config).removeRecursively();
    // A program in a folder that does not exist cannot save beside itself.
    const std::string path = SettingsFilePath("/no-such-folder/bin/fotello");
    EXPECT_EQ(path, config.toStdString() + "/fotello.ini");
    // An installed copy, even when its folder is writable (run by root).
    for (const char* installed : {"/usr/bin/fotello", "/usr/local/bin/fotello", "/usr/bin/../bin/fotello"})
        EXPECT_EQ(SettingsFilePath(installed), config.toStdString() + "/fotello.ini") << installed;
    // Resolving the path created the per-user folder.
    EXPECT_TRUE(QDir(config).exists());
    QDir(config).removeRecursively();
    // Test mode is switched off again for later tests.
    QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
