/*
 * Builds the one static table of stored settings and the lookups that read it. Each row comes from
 * a builder that joins a placement (section, per-camera flags, control names) with a field
 * accessor. From that accessor the row gets plain function pointers that reach the field inside a
 * camera channel or the general settings, so callers only pass those two structs. The field's C++
 * type chooses the row's range and the number conversion, through TFieldRange and StoreNumber.
 * Callers walk the rows in table order through ForEachSetting, then resolve section, key, control
 * and default text per camera with the functions at the end.
 */
#include "SettingsTable.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <type_traits>

#include "CameraConstants.h"
#include "FolderPath.h"

namespace {

// A null section makes SettingSection resolve the section per camera from CameraConstants.
constexpr const char* kOwnSection = nullptr;
// As a row's default text, null makes DefaultText build the path per camera, and makes
// HoldsDefault false for that row.
constexpr const char* kCameraFile = nullptr;  // program folder + the camera's file name

// --- ranges of the field types ---

template <class T>
struct TFieldRange {
    // A field of any other type, such as a plain int or a TColour, gives the controls the whole
    // int range as limits.
    static constexpr int Minimum = INT_MIN;
    static constexpr int Maximum = INT_MAX;
};
// A TRangedInt field carries its limits in its type, so a row on TRangedInt<0, 100> gets Minimum 0
// and Maximum 100.
template <int Min, int Max>
struct TFieldRange<TRangedInt<Min, Max>> {
    static constexpr int Minimum = Min;
    static constexpr int Maximum = Max;
};
// Boolean fields offer only 0 and 1.
template <>
struct TFieldRange<bool> {
    static constexpr int Minimum = 0;
    static constexpr int Maximum = 1;
};

// Narrows the 64-bit row value to the field's type. A bool takes any nonzero value as true, and a
// TColour is cast unchanged. Every other field is first clamped to int, so 5000000000 becomes
// INT_MAX before it is assigned.
template <class Field>
void StoreNumber(Field& field, long long value) {
    if constexpr (std::is_same_v<Field, bool>) {
        field = value != 0;
    } else if constexpr (std::is_same_v<Field, TColour>) {
        field = static_cast<TColour>(value);
    } else {
        field = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    }
}

// --- where a row's field lives: a channel, the general settings, the caption style ---

template <auto Member>
struct TChannelField {
    // Both overloads return a reference to the channel's member, so one accessor serves the const
    // getters and the setters alike; the general settings go unused.
    static auto& Of(TCameraChannel& c, TGeneralSettings&) { return c.*Member; }
    static const auto& Of(const TCameraChannel& c, const TGeneralSettings&) { return c.*Member; }
};
template <auto Member>
struct TGeneralField {
    // Picks the member from the general settings and ignores the channel, so a general row gives
    // the same result whichever channel is passed.
    static auto& Of(TCameraChannel&, TGeneralSettings& g) { return g.*Member; }
    static const auto& Of(const TCameraChannel&, const TGeneralSettings& g) { return g.*Member; }
};
template <auto Member>
struct TCaptionField {
    // Reaches one level deeper, into the caption style held in the general settings.
    static auto& Of(TCameraChannel&, TGeneralSettings& g) { return g.Caption.*Member; }
    static const auto& Of(const TCameraChannel&, const TGeneralSettings& g) {
        return g.Caption.*Member;
    }
};

template <auto Member>
struct TPublishField {
    // Publish settings live inside each channel, so these rows are per camera even though their
    // section is shared.
    static auto& Of(TCameraChannel& c, TGeneralSettings&) { return c.Publish.*Member; }
    static const auto& Of(const TCameraChannel& c, const TGeneralSettings&) { return c.Publish.*Member; }
};

template <auto Member>
struct TWebField {
    // Web settings exist once, inside the general settings.
    static auto& Of(TCameraChannel&, TGeneralSettings& g) { return g.Web.*Member; }
    static const auto& Of(const TCameraChannel&, const TGeneralSettings& g) { return g.Web.*Member; }
};

template <auto Member>
struct TMqttField {
    // MQTT settings exist once, inside the general settings.
    static auto& Of(TCameraChannel&, TGeneralSettings& g) { return g.Mqtt.*Member; }
    static const auto& Of(const TCameraChannel&, const TGeneralSettings& g) { return g.Mqtt.*Member; }
};

// Widens the field for the row: a bool becomes 0 or 1. The field's address comes from Place on
// each call, so one instantiation serves every channel.
template <class Place>
long long GetNumber(const TCameraChannel& c, const TGeneralSettings& g) {
    return static_cast<long long>(Place::Of(c, g));
}
template <class Place>
void SetNumber(TCameraChannel& c, TGeneralSettings& g, long long value) {
    // Writes through StoreNumber, which handles the conversion for the field's type.
    StoreNumber(Place::Of(c, g), value);
}
template <class Place>
std::string GetText(const TCameraChannel& c, const TGeneralSettings& g) {
    // Returns a copy of the string field; SetText below assigns the whole string.
    return Place::Of(c, g);
}
template <class Place>
void SetText(TCameraChannel& c, TGeneralSettings& g, const std::string& value) {
    Place::Of(c, g) = value;
}

// The field's type with const and references removed; NumberRow uses it to pick TFieldRange.
template <class Place>
using TFieldType = std::remove_cvref_t<decltype(Place::Of(std::declval<TCameraChannel&>(),
                                                          std::declval<TGeneralSettings&>()))>;

// --- row builders ---

struct TPlacement {
    const char* Section;
    bool PerCamera;
    // Only camera 1 has a row marked CameraOneOnly; RowAppliesToCamera reads this flag.
    bool CameraOneOnly;
    const char* Control1;
    // Read only for per-camera rows, as camera 2's control; general rows leave it null.
    const char* Control2;
};

// Builds a number row. The range comes from the field's type, the default text is null, and only
// the number accessors are set; HoldsDefault chooses between the accessors by Type.
template <class Place>
constexpr TSettingRow NumberRow(TPlacement at, const char* key, TSettingType type,
                                long long defaultValue) {
    using Field = TFieldType<Place>;
    return {at.Section,
            key,
            type,
            at.PerCamera,
            at.CameraOneOnly,
            defaultValue,
            nullptr,
            TFieldRange<Field>::Minimum,
            TFieldRange<Field>::Maximum,
            {at.Control1, at.Control2},
            &GetNumber<Place>,
            &SetNumber<Place>,
            nullptr,
            nullptr};
}

// Builds a text row. The range 0..0 and the default number 0 are unused. The given default may be
// null, which stands for the per-camera file path.
template <class Place>
constexpr TSettingRow TextRow(TPlacement at, const char* key, const char* defaultValue) {
    return {at.Section,
            key,
            TSettingType::Text,
            at.PerCamera,
            at.CameraOneOnly,
            0,
            defaultValue,
            0,
            0,
            {at.Control1, at.Control2},
            nullptr,
            nullptr,
            &GetText<Place>,
            &SetText<Place>};
}

// A number row whose field is not a plain number: `Get` and `Set` translate.
constexpr TSettingRow MappedRow(TPlacement at, const char* key, TSettingType type,
                                long long defaultValue, int minimum, int maximum,
                                long long (*get)(const TCameraChannel&, const TGeneralSettings&),
                                void (*set)(TCameraChannel&, TGeneralSettings&, long long)) {
    // Unlike NumberRow, the range is passed in, because the stored value no longer matches the
    // field's type. For example, a TCaptureSize is stored as 0 or 1.
    return {at.Section,   key,     type,    at.PerCamera, at.CameraOneOnly,
            defaultValue, nullptr, minimum, maximum,      {at.Control1, at.Control2},
            get,          set,     nullptr, nullptr};
}

constexpr TPlacement Camera(const char* control1, const char* control2) {
    // The row is per camera and sits in the camera's own section, with one control for each
    // camera.
    return {kOwnSection, true, false, control1, control2};
}
constexpr TPlacement CameraOne(const char* control) {
    // The row is per camera but only camera 1 has it; ForEachSetting skips camera 2, and the
    // second control stays null.
    return {kOwnSection, true, true, control, nullptr};
}
constexpr TPlacement General(const char* control) {
    // General rows go to the Fotello section under their plain key.
    return {"Fotello", false, false, control, nullptr};
}
constexpr TPlacement Caption() {
    // Caption-style rows have no main-window control.
    return {"Archiver", false, false, nullptr, nullptr};
}

// These builders only fix placement and type. A Boolean default of true is stored as DefaultNumber
// 1.
template <auto Member>
constexpr TSettingRow CameraInteger(const char* key, int defaultValue, const char* control1,
                                    const char* control2) {
    return NumberRow<TChannelField<Member>>(Camera(control1, control2), key, TSettingType::Integer,
                                            defaultValue);
}
template <auto Member>
constexpr TSettingRow CameraBoolean(const char* key, bool defaultValue, const char* control1,
                                    const char* control2) {
    return NumberRow<TChannelField<Member>>(Camera(control1, control2), key, TSettingType::Boolean,
                                            defaultValue);
}
template <auto Member>
constexpr TSettingRow CameraText(const char* key, const char* defaultValue, const char* control1,
                                 const char* control2) {
    return TextRow<TChannelField<Member>>(Camera(control1, control2), key, defaultValue);
}
template <auto Member>
constexpr TSettingRow GeneralInteger(const char* key, int defaultValue, const char* control) {
    return NumberRow<TGeneralField<Member>>(General(control), key, TSettingType::Integer,
                                            defaultValue);
}
template <auto Member>
constexpr TSettingRow GeneralBoolean(const char* key, bool defaultValue, const char* control) {
    return NumberRow<TGeneralField<Member>>(General(control), key, TSettingType::Boolean,
                                            defaultValue);
}
template <auto Member>
constexpr TSettingRow GeneralText(const char* key, const char* control) {
    // General text rows default to the empty string, never to null, so HoldsDefault can hold for
    // them.
    return TextRow<TGeneralField<Member>>(General(control), key, "");
}

constexpr TPlacement Publish(const char* control1, const char* control2) {
    // The row is per camera but sits in the shared Publish section, so the two cameras' keys
    // differ only by the camera's KeySuffix.
    return {"Publish", true, false, control1, control2};
}
template <auto Member>
constexpr TSettingRow PublishText(const char* key, const char* control1, const char* control2) {
    return TextRow<TPublishField<Member>>(Publish(control1, control2), key, "");
}
template <auto Member>
constexpr TSettingRow PublishBoolean(const char* key, const char* control1, const char* control2) {
    // Publish flags always default to false (0).
    return NumberRow<TPublishField<Member>>(Publish(control1, control2), key, TSettingType::Boolean, false);
}

template <auto Member>
constexpr TSettingRow MqttText(const char* key, const char* defaultValue, const char* control) {
    // MQTT text rows are general rows with one control, in the MQTT section.
    return TextRow<TMqttField<Member>>({"MQTT", false, false, control, nullptr}, key, defaultValue);
}

constexpr TPlacement Web(const char* control) {
    // Web rows are general rows with one control, in the Web section.
    return {"Web", false, false, control, nullptr};
}
template <auto Member>
constexpr TSettingRow WebText(const char* key, const char* defaultValue, const char* control) {
    return TextRow<TWebField<Member>>(Web(control), key, defaultValue);
}
template <auto Member>
constexpr TSettingRow WebInteger(const char* key, int defaultValue, const char* control) {
    return NumberRow<TWebField<Member>>(Web(control), key, TSettingType::Integer, defaultValue);
}

// --- fields that the file stores in another form ---

// "Size": 1 is 320 x 240. The control is the "320 x 240" radio button.
long long GetSize(const TCameraChannel& c, const TGeneralSettings&) {
    // Stored as a Boolean: 1 only for 320 x 240, and 0 for any other size.
    return c.CaptureSize == TCaptureSize::Size320x240;
}
void SetSize(TCameraChannel& c, TGeneralSettings&, long long value) {
    // Any nonzero value selects 320 x 240 and 0 selects 352 x 288, so the two sizes round-trip
    // through 1 and 0.
    c.CaptureSize = value != 0 ? TCaptureSize::Size320x240 : TCaptureSize::Size352x288;
}

// "rbDark", "rbLight", "rbTimes": one radio button each. Like a radio button,
// setting one selects its mode and clearing one changes nothing; loading
// starts from WhenDark and reads them in this order, which gives rbTimes the
// first say, then rbLight.
template <TAlternativeMode Mode>
long long GetMode(const TCameraChannel& c, const TGeneralSettings&) {
    // Reads 1 when this row's mode is the selected one, so at most one of the three mode rows
    // reads 1.
    return c.AlternativeMode == Mode;
}
template <TAlternativeMode Mode>
void SetMode(TCameraChannel& c, TGeneralSettings&, long long value) {
    // Traced in table order with rbDark=1, rbLight=1 and rbTimes=0: the mode becomes WhenDark,
    // then WhenLight, and rbTimes=0 leaves it alone, so WhenLight wins.
    if (value != 0) c.AlternativeMode = Mode;
}

// "Tab": 0 is the Quality tab, any other value the Colour tab.
long long GetTab(const TCameraChannel& c, const TGeneralSettings&) {
    // Returns the stored page index as it is.
    return c.ImagePageIndex;
}
void SetTab(TCameraChannel& c, TGeneralSettings&, long long value) {
    // Any nonzero value is stored as 1, so Tab=5 loads as page 1.
    c.ImagePageIndex = value != 0 ? 1 : 0;
}

// "Cameras": 1 is one camera, any other value two.
long long GetCameras(const TCameraChannel&, const TGeneralSettings& g) {
    // The count is returned unchanged, as the row's number.
    return g.CameraCount;
}
void SetCameras(TCameraChannel&, TGeneralSettings& g, long long value) {
    // Only 1 keeps a single camera; 0, 3 or a negative value all load as 2, which keeps the field
    // inside the row's range of 1..2.
    g.CameraCount = value == 1 ? 1 : 2;
}

template <TAlternativeMode Mode>
constexpr TSettingRow ModeRow(const char* key, bool defaultValue, const char* control2) {
    // Camera 1's control has the key's own name (rbDark for the dark row), and camera 2's control
    // has the given second name. The range is fixed at 0..1.
    return MappedRow(Camera(key, control2), key, TSettingType::Boolean, defaultValue, 0, 1,
                     &GetMode<Mode>, &SetMode<Mode>);
}

using enum TAlternativeMode;
using C = TCameraChannel;
using G = TGeneralSettings;
using T = TCaptionSettings;
using P = TPublishSettings;
using M = TMqttSettings;
using W = TWebSettings;

// Order matters: ForEachSetting visits rows in this order, so it is the order of a new file, and
// it decides which mode row wins when several are set. Each row holds pointers to its accessors,
// so adding a setting needs no code beyond its row.
const TSettingRow kRows[] = {
    // Section Camera1 / Camera2.
    CameraInteger<&C::Interval>("Interval", 10, "spinInterval", "spinInterval1"),
    CameraText<&C::OutputFile>("File", kCameraFile, "edFileName", "edFilename1"),
    CameraBoolean<&C::StampDateTime>("Overlay", true, "cbOverlay", "cbOverlay1"),
    CameraText<&C::DateTimeFormat>("OvText", "  hh:mm:ss   dd mmm yyyy", "edOverlay", "edOverlay1"),
    CameraText<&C::OverlayText>("Text", "", "edText", "edText1"),
    CameraBoolean<&C::StampText>("cbText", false, "cbText", "cbText1"),
    CameraBoolean<&C::DeleteOnExit>("Delete", false, "cbDelete", "cbDelete1"),
    CameraBoolean<&C::DeleteOnCaptureStop>("DeleteOnCapEnd", false, "cbDeleteOnCapEnd",
                                           "cbDeleteOnCapEnd1"),
    CameraInteger<&C::OverlayX>("X", 4, nullptr, nullptr),
    CameraInteger<&C::OverlayY>("Y", 268, nullptr, nullptr),
    MappedRow(Camera("rb320", "rb3201"), "Size", TSettingType::Boolean, 0, 0, 1, &GetSize,
              &SetSize),
    NumberRow<TChannelField<&C::AutoSelect>>(CameraOne("cbAutoSelect"), "AutoSelect",
                                             TSettingType::Boolean, false),
    ModeRow<WhenDark>("rbDark", true, "rbDark1"),
    ModeRow<WhenLight>("rbLight", false, "rbLight1"),
    ModeRow<BetweenHours>("rbTimes", false, "rbTimes1"),
    CameraInteger<&C::AltHourFrom>("AltOn", 22, "spinAltOn", "spinAltOn1"),
    CameraInteger<&C::AltHourTo>("AltOff", 7, "spinAltOff", "spinAltOff1"),
    CameraBoolean<&C::Mono>("Mono", false, "cbMono", "cbMono1"),
    CameraBoolean<&C::AutoStartCapture>("Auto", false, "cbAuto", "cbAuto1"),
    MappedRow(Camera("ImagePage", "ImagePage1"), "Tab", TSettingType::Integer, 0, 0, 1, &GetTab,
              &SetTab),
    CameraInteger<&C::Brightness>("Bright", 0, "tbBright", "tbBright1"),
    CameraBoolean<&C::SaveBrightness>("cbBright", false, "cbBright", "cbBright1"),
    CameraInteger<&C::Zoom>("Zoom", kNoZoom, "tbZoom", "tbZoom1"),
    CameraBoolean<&C::SaveZoom>("cbZoom", false, "cbZoom", "cbZoom1"),
    CameraInteger<&C::Contrast>("Contrast", kDefaultContrast, "tbContrast", "tbContrast1"),
    CameraBoolean<&C::SaveContrast>("cbContrast", false, "cbContrast", "cbContrast1"),
    CameraInteger<&C::Quality>("Quality", 60, "tbQuality", "tbQuality1"),
    CameraBoolean<&C::SaveQuality>("cbQuality", false, "cbQuality", "cbQuality1"),
    CameraInteger<&C::Sharpness>("Sharpness", 1, "tbSharpen", "tbSharpen1"),
    CameraBoolean<&C::SaveSharpness>("cbSharpen", false, "cbSharpen", "cbSharpen1"),
    CameraInteger<&C::Red>("Red", 0, "tbRed", "tbRed1"),
    CameraInteger<&C::Green>("Green", 0, "tbGreen", "tbGreen1"),
    CameraInteger<&C::Blue>("Blue", 0, "tbBlue", "tbBlue1"),
    CameraBoolean<&C::SaveColour>("Colour", false, "cbColour", "cbColour1"),
    CameraBoolean<&C::UseAlternative>("LowLight", false, "cbLight", "cbLight1"),
    CameraText<&C::AlternativeFile>("LightFile", kCameraFile, "edLightFile", "edLightFile1"),
    CameraInteger<&C::LightThreshold>("LightValue", 20, "spinLight", "spinLight1"),
    CameraInteger<&C::DarkLineY>("DarkLine", 120, nullptr, nullptr),
    // Saving writes the position of camera 1's chosen device here (SaveSettings).
    NumberRow<TChannelField<&C::AutoSelectDevice>>(CameraOne(nullptr), "AutoSelectDevice",
                                                   TSettingType::Integer, 0),
    // Keys newer than the ones above go after them, so that older files keep
    // their order.
    CameraBoolean<&C::AlternativeWhenLost>("WhenLost", false, "cbLost", "cbLost1"),
    CameraInteger<&C::AutoArchive>("AutoArchive", 0, "spAutoArchive", "spAutoArchive1"),

    // Section Fotello. Cameras is chosen in the View menu, LastArchive and the
    // border colour have no control of their own.
    GeneralBoolean<&G::MinimizeToTray>("Tray", false, "cbMinimize"),
    GeneralBoolean<&G::SuppressTrayHint>("Hint", false, "cbHint"),
    MappedRow(General(nullptr), "Cameras", TSettingType::Integer, 1, 1, 2, &GetCameras,
              &SetCameras),
    GeneralBoolean<&G::PromptBeforeClosing>("Prompt", true, "cbPrompt"),
    GeneralBoolean<&G::SuppressHints>("Hints", false, "cbHints"),
    GeneralInteger<&G::FramePeriod>("Frames", 100, "spFrames"),
    GeneralBoolean<&G::FastUpdate>("FastUpdate", false, "cbFast"),
    GeneralInteger<&G::GifReduction>("Reduce", 1, "cboxReduce"),
    GeneralInteger<&G::GifDither>("Dither", 0, "cboxDither"),
    GeneralInteger<&G::BmpPixelFormat>("BMP", 4, "cboxPF"),
    GeneralInteger<&G::Hysteresis>("Hysteresis", 10, "spHyst"),
    GeneralText<&G::ArchiveFolder>("Archive", "edArchive"),
    GeneralText<&G::LastArchive>("LastArchive", nullptr),
    GeneralBoolean<&G::PromptDelete>("PromptDelete", true, "cbPromptDelete"),
    NumberRow<TGeneralField<&G::BorderColour>>(General(nullptr), "BorderColour",
                                               TSettingType::Colour, clAppWorkSpace),
    GeneralBoolean<&G::ShowCapturedImage>("Showshot", true, "cbShowShot"),
    // The two cameras' archive flags live in this section: cbArchive, cbArchive1.
    NumberRow<TChannelField<&C::ArchiveLastImage>>(
        {"Fotello", true, false, "cbArchive", "cbArchive1"}, "cbArchive", TSettingType::Boolean,
        false),
    GeneralBoolean<&G::LargeFont>("largeFont", false, "cbLargeFont"),
    // The archive's storage budget, after the keys older files already have.
    GeneralBoolean<&G::KeepDaysOn>("KeepDaysOn", false, "cbKeepDays"),
    GeneralInteger<&G::KeepDays>("KeepDays", 30, "spKeepDays"),
    GeneralBoolean<&G::KeepMegabytesOn>("KeepMBOn", false, "cbKeepMB"),
    GeneralInteger<&G::KeepMegabytes>("KeepMB", 1000, "spKeepMB"),

    // Section Archiver: the caption editor's style, edited in the archive viewer.
    NumberRow<TCaptionField<&T::FontColour>>(Caption(), "Colour", TSettingType::Colour, clBlack),
    TextRow<TCaptionField<&T::FontName>>(Caption(), "FontName", "MS Sans Serif"),
    NumberRow<TCaptionField<&T::FontSize>>(Caption(), "FontSize", TSettingType::Integer, 10),
    NumberRow<TCaptionField<&T::FontStyle>>(Caption(), "FontStyle", TSettingType::Integer, 0),
    NumberRow<TCaptionField<&T::Transparent>>(Caption(), "Transp", TSettingType::Boolean, true),
    NumberRow<TCaptionField<&T::BackColour>>(Caption(), "BackCol", TSettingType::Colour, clWhite),
    NumberRow<TCaptionField<&T::UseImage>>(Caption(), "UseImage", TSettingType::Boolean, false),

    // Section Publish: both cameras' copies on a remote server; the secret is
    // never stored here (the desktop's secret store, or a 0600 file for fotello-snap).
    PublishText<&P::Destination>("PublishTo", "edPublishTo", "edPublishTo1"),
    PublishText<&P::User>("PublishUser", "edPublishUser", "edPublishUser1"),
    PublishText<&P::KeyFile>("PublishKey", "edPublishKey", "edPublishKey1"),
    PublishText<&P::KnownHosts>("PublishKnownHosts", "edPublishKnownHosts", "edPublishKnownHosts1"),
    PublishText<&P::CaFile>("PublishCA", "edPublishCA", "edPublishCA1"),
    PublishText<&P::Endpoint>("PublishEndpoint", "edPublishEndpoint", "edPublishEndpoint1"),
    PublishText<&P::Region>("PublishRegion", "edPublishRegion", "edPublishRegion1"),
    PublishBoolean<&P::SkipVerification>("PublishNoVerify", "cbPublishNoVerify",
                                         "cbPublishNoVerify1"),
    PublishBoolean<&P::Archive>("PublishArchive", "cbPublishArchive", "cbPublishArchive1"),
    PublishText<&P::ArchiveFolder>("PublishArchiveTo", "edPublishArchiveTo", "edPublishArchiveTo1"),
    PublishText<&P::SecretFile>("PublishSecretFile", nullptr, nullptr),

    // Section MQTT: the home-automation broker of both cameras; the password
    // is never stored here either.
    MqttText<&M::Broker>("MqttBroker", "", "edMqttBroker"),
    MqttText<&M::User>("MqttUser", "", "edMqttUser"),
    MqttText<&M::SecretFile>("MqttSecretFile", "", nullptr),
    MqttText<&M::DeviceId>("MqttDeviceId", "", "edMqttDeviceId"),
    MqttText<&M::DiscoveryPrefix>("MqttDiscoveryPrefix", "homeassistant", "edMqttPrefix"),
    MqttText<&M::CaFile>("MqttCA", "", "edMqttCA"),
    NumberRow<TMqttField<&M::MaxPicture>>({"MQTT", false, false, nullptr, nullptr}, "MqttMaxPicture",
                                          TSettingType::Integer, 1000000),

    // Section Web: the built-in web server; its password is never stored here.
    NumberRow<TWebField<&W::On>>(Web("cbWebOn"), "WebOn", TSettingType::Boolean, false),
    WebText<&W::Address>("WebAddress", "127.0.0.1", "edWebAddress"),
    WebInteger<&W::Port>("WebPort", 8080, "spinWebPort"),
    WebInteger<&W::Fps>("WebFps", 10, "spinWebFps"),
    WebText<&W::User>("WebUser", "", "edWebUser"),
    WebText<&W::SecretFile>("WebSecretFile", "", nullptr),
    WebText<&W::Cert>("WebCert", "", "edWebCert"),
    WebText<&W::Key>("WebKey", "", "edWebKey"),
    WebInteger<&W::MaxClients>("WebMaxClients", 20, "spinWebMaxClients"),
};

}  // namespace

std::span<const TSettingRow> SettingsTable() {
    // The span covers the whole static array and stays valid for the life of the program.
    return kRows;
}

bool RowAppliesToCamera(const TSettingRow& row, int camera) {
    // General rows apply to no camera here. Camera 0 gets every per-camera row; any other camera
    // gets only the rows not marked CameraOneOnly.
    return row.PerCamera && (camera == 0 || !row.CameraOneOnly);
}

std::string SettingSection(const TSettingRow& row, int camera) {
    // A row's own section wins. A null section is resolved per camera: Interval for camera 2 goes
    // to CameraConstants(1).SettingsSection.
    return row.Section ? row.Section : CameraConstants(camera).SettingsSection;
}

std::string SettingKey(const TSettingRow& row, int camera) {
    // Per-camera rows get the camera's KeySuffix even in a shared section, as with cbArchive in
    // Fotello. General rows keep the key unchanged.
    return row.PerCamera ? std::string(row.Key) + CameraConstants(camera).KeySuffix : row.Key;
}

const char* SettingControl(const TSettingRow& row, int camera) {
    // Camera 0 reads the first control and any other camera the second; general rows always read
    // the first. The result may be null.
    return row.PerCamera ? row.Controls[camera == 0 ? 0 : 1] : row.Controls[0];
}

std::string DefaultText(const TSettingRow& row, int camera, const std::string& programFolder) {
    // A non-null default is returned as it is, the empty string included. Only a null default
    // builds the camera's path from programFolder.
    if (row.DefaultText) return row.DefaultText;
    return PathInFolder(programFolder, CameraConstants(camera).DefaultFileName);
}

bool WrittenOnlyWhenSet(const TSettingRow& row) {
    // Decided by section name alone: Publish, MQTT and Web rows qualify. A null section, as on
    // camera rows, never does.
    return row.Section &&
           (std::string_view(row.Section) == "Publish" || std::string_view(row.Section) == "MQTT" ||
            std::string_view(row.Section) == "Web");
}

bool HoldsDefault(const TSettingRow& row, const TCameraChannel& channel, const TGeneralSettings& general) {
    // Text rows compare the field with the default text, and a null default never holds. Number
    // rows compare the widened field with DefaultNumber: Cameras defaults to 1, so a stored 2 does
    // not hold it.
    if (row.Type == TSettingType::Text) return row.DefaultText && row.GetText(channel, general) == row.DefaultText;
    return row.GetNumber(channel, general) == row.DefaultNumber;
}
