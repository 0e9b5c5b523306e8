/*
 * Tests the device menus of the two cameras: how a tag decodes into a command, what each camera's
 * menu holds, how choices and stops check and disable entries across both menus, and which device
 * opens at start. Device tags are 10 × camera + position for positions 0 to 9, and 20 and 21 are
 * Stop for cameras 1 and 2. 22 and 23 are Network camera for cameras 1 and 2, and any other tag
 * decodes to nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DeviceMenuModel.h"
#include "ParamNames.h"

namespace {

using TKind = TDeviceMenuCommand::TKind;

std::vector<TDeviceEntry> Devices(int count) {
    std::vector<TDeviceEntry> devices;
    // Positions and captions count up from 0, so item p of each menu should show "Cam p".
    for (int i = 0; i < count; ++i) devices.push_back({i, "Cam " + std::to_string(i)});
    return devices;
}

struct TTagCase {
    int Tag;
    std::optional<TDeviceMenuCommand> Command;
};
void PrintTo(const TTagCase& c, std::ostream* os) { *os << "tag " << c.Tag; }

class DeviceMenuTagTest : public testing::TestWithParam<TTagCase> {};

TEST_P(DeviceMenuTagTest, DecodesTheTag) {
    EXPECT_EQ(DecodeDeviceMenuTag(GetParam().Tag), GetParam().Command);
}

// The rows cover both ends of each tag range and the first values outside them.
INSTANTIATE_TEST_SUITE_P(Tags, DeviceMenuTagTest,
                         testing::Values(TTagCase{0, TDeviceMenuCommand{TKind::OpenDevice, 0, 0}},
                                         TTagCase{9, TDeviceMenuCommand{TKind::OpenDevice, 0, 9}},
                                         TTagCase{10, TDeviceMenuCommand{TKind::OpenDevice, 1, 0}},
                                         TTagCase{13, TDeviceMenuCommand{TKind::OpenDevice, 1, 3}},
                                         TTagCase{19, TDeviceMenuCommand{TKind::OpenDevice, 1, 9}},
                                         TTagCase{20, TDeviceMenuCommand{TKind::Stop, 0, 0}},
                                         TTagCase{21, TDeviceMenuCommand{TKind::Stop, 1, 0}},
                                         TTagCase{22, TDeviceMenuCommand{TKind::NetworkCamera, 0, 0}},
                                         TTagCase{23, TDeviceMenuCommand{TKind::NetworkCamera, 1, 0}},
                                         TTagCase{-1, std::nullopt}, TTagCase{24, std::nullopt},
                                         TTagCase{100, std::nullopt}),
                         [](const testing::TestParamInfo<TTagCase>& row) {
                             const int tag = row.param.Tag;
                             // gtest test names allow only letters, digits and underscores, so a
                             // minus sign becomes the word Minus.
                             return "Tag" + std::string(tag < 0 ? "Minus" : "") + std::to_string(std::abs(tag));
                         });

TEST(DeviceMenuModelTest, BuildsDevicesNetworkCameraSeparatorAndStopPerCamera) {
    const TDeviceMenuModel model(Devices(3));
    for (int camera = 0; camera < 2; ++camera) {
        const auto& items = model.Items(camera);
        // Three devices, Network camera, a separator and Stop make six items.
        ASSERT_EQ(items.size(), 6u);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(items[p].Caption, "Cam " + std::to_string(p));
            EXPECT_EQ(items[p].Tag, p + 10 * camera);
            EXPECT_FALSE(items[p].Checked);
            EXPECT_TRUE(items[p].Enabled);
            // Each device item's tag must decode back to its own camera and position, so building
            // and decoding agree.
            EXPECT_EQ(DecodeDeviceMenuTag(*items[p].Tag),
                      (TDeviceMenuCommand{TKind::OpenDevice, camera, p}));
        }
        EXPECT_EQ(items[3].Caption, "Network camera...");
        EXPECT_EQ(items[3].Tag, camera == 0 ? 22 : 23);
        EXPECT_TRUE(items[4].IsSeparator);
        EXPECT_EQ(items[4].Caption, "-");
        EXPECT_FALSE(items[4].Tag.has_value());
        EXPECT_EQ(items[5].Caption, "Stop");
        EXPECT_EQ(items[5].Tag, camera == 0 ? 20 : 21);
    }
}

TEST(DeviceMenuModelTest, NoDevicesSaysSoAboveNetworkCamera) {
    const TDeviceMenuModel model(Devices(0));
    for (int camera = 0; camera < 2; ++camera) {
        const auto& items = model.Items(camera);
        // With no device, only a disabled placeholder and Network camera remain, with no separator
        // and no Stop.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].Caption, "No camera found");
        EXPECT_FALSE(items[0].Enabled);
        EXPECT_FALSE(items[0].Tag.has_value());
        EXPECT_EQ(items[1].Caption, "Network camera...");
        EXPECT_TRUE(items[1].Enabled);
        EXPECT_EQ(items[1].Tag, camera == 0 ? 22 : 23);
    }
    EXPECT_EQ(model.DeviceCount(), 0);
}

TEST(DeviceMenuModelTest, ListsOnlyTheFirstTenDevices) {
    const TDeviceMenuModel model(Devices(13));
    // Devices past the tenth get no item. Camera 2's menu has ten devices plus Network camera,
    // separator and Stop, 13 items, with Stop at index 12 carrying tag 21.
    EXPECT_EQ(model.DeviceCount(), 10);
    ASSERT_EQ(model.Items(1).size(), 13u);
    EXPECT_EQ(model.Items(1)[9].Caption, "Cam 9");
    EXPECT_EQ(model.Items(1)[9].Tag, 19);
    EXPECT_EQ(model.Items(1)[12].Tag, 21);
}

// Checks ('x') and enables ('-' disabled) of the three device entries of both
// menus after a sequence of choices, written as "camera 1 | camera 2".
std::string Marks(const TDeviceMenuModel& model) {
    std::string marks;
    for (int camera = 0; camera < 2; ++camera) {
        if (camera) marks += '|';
        for (int p = 0; p < model.DeviceCount(); ++p) {
            const auto& item = model.Items(camera)[p];
            // Checked and enabled gives 'x', unchecked and enabled '.', unchecked and disabled
            // '-'. Checked but disabled gives '!', a mark no expected string contains.
            marks += item.Checked ? (item.Enabled ? 'x' : '!') : (item.Enabled ? '.' : '-');
        }
    }
    return marks;
}

struct TSequenceCase {
    const char* Name;
    std::vector<int> Tags;
    const char* Marks;
    std::optional<int> Chosen1;
    std::optional<int> Chosen2;
};
void PrintTo(const TSequenceCase& c, std::ostream* os) { *os << c.Name; }

class DeviceMenuSequenceTest : public testing::TestWithParam<TSequenceCase> {};

TEST_P(DeviceMenuSequenceTest, ChecksAndEnablesAcrossMenus) {
    TDeviceMenuModel model(Devices(3));
    for (int tag : GetParam().Tags) {
        const auto command = DecodeDeviceMenuTag(tag);
        ASSERT_TRUE(command);
        if (command->Kind == TKind::Stop)
            model.Stop(command->Camera);
        else
            model.Choose(command->Camera, command->Position);
    }
    EXPECT_EQ(Marks(model), GetParam().Marks);
    EXPECT_EQ(model.Chosen(0), GetParam().Chosen1);
    EXPECT_EQ(model.Chosen(1), GetParam().Chosen2);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DeviceMenuSequenceTest,
    testing::Values(
        TSequenceCase{"Nothing", {}, "...|...", std::nullopt, std::nullopt},
        TSequenceCase{"Camera1Chooses", {0}, "x..|-..", 0, std::nullopt},
        TSequenceCase{"BothChoose", {0, 11}, "x-.|-x.", 0, 1},
        TSequenceCase{"Camera2StopsAndFreesItsDevice", {0, 11, 21}, "x..|-..", 0, std::nullopt},
        TSequenceCase{"Camera1SwitchesDevice", {0, 11, 2}, ".-x|.x-", 2, 1},
        TSequenceCase{"ChoosingAgainKeepsTheMarks", {1, 1}, ".x.|.-.", 1, std::nullopt},
        TSequenceCase{"Camera1StopsAndFreesItsDevice", {0, 11, 20}, ".-.|.x.", std::nullopt, 1},
        TSequenceCase{"StopWithoutDevice", {21}, "...|...", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<TSequenceCase>& p) { return std::string(p.param.Name); });

TEST(DeviceMenuModelTest, ChoiceOutsideTheMenusChangesNothing) {
    TDeviceMenuModel model(Devices(2));
    // Position 2 is past the two devices and camera index 2 is past the two menus, so both calls
    // leave the marks unchanged.
    model.Choose(0, 2);
    model.Choose(2, 0);
    EXPECT_EQ(Marks(model), "..|..");
}

struct TStartupCase {
    int Listed;
    bool AutoSelect;
    int AutoSelectDevice;
    std::optional<int> Opened;
};
void PrintTo(const TStartupCase& c, std::ostream* os) {
    *os << c.Listed << " listed, auto-select " << (c.AutoSelect ? "on" : "off") << ", device "
        << c.AutoSelectDevice;
}

class StartupDeviceChoiceTest : public testing::TestWithParam<TStartupCase> {};

TEST_P(StartupDeviceChoiceTest, OpensOnlyAListedDevice) {
    const TStartupCase& c = GetParam();
    EXPECT_EQ(StartupDeviceChoice(c.Listed, c.AutoSelect, c.AutoSelectDevice), c.Opened);
}

// Without auto-select, a device opens only when exactly one is listed and the device number is 0.
// With auto-select, the given device opens when it is at least 0, below the listed count and below
// ten.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupDeviceChoiceTest,
    testing::Values(TStartupCase{1, false, 0, 0},             // one device, first start
                    TStartupCase{1, false, 1, std::nullopt},  // remembered device is gone
                    TStartupCase{2, false, 0, std::nullopt},  // two devices, no auto-select
                    TStartupCase{2, true, 1, 1}, TStartupCase{3, true, 0, 0},
                    TStartupCase{2, true, 2, std::nullopt}, TStartupCase{2, true, -1, std::nullopt},
                    TStartupCase{0, true, 0, std::nullopt},  // no devices at all
                    TStartupCase{12, true, 9, 9},
                    TStartupCase{12, true, 10, std::nullopt}),  // not in the menus
    [](const testing::TestParamInfo<TStartupCase>& row) {
        const TStartupCase& c = row.param;
        // The name spells out every field, with Minus before a negative device number.
        return ReadableCaseName("Listed" + std::to_string(c.Listed) + (c.AutoSelect ? "AutoSelect" : "") +
                                    "Device" + (c.AutoSelectDevice < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(c.AutoSelectDevice)),
                                row.index);
    });

}  // namespace
