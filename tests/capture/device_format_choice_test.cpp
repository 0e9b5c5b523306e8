/*
 * Checks which of a device's offered formats the capture pipeline picks. Offered parses a caps
 * string through DeviceFormatsOf, and each case hands the result to ChooseDeviceFormat. The
 * largest picture wins, and raw is preferred when it comes at that same size. Ranges and lists
 * yield their largest values and sizes beyond the pixel budget are dropped. Unsized or undecodable
 * formats give no choice.
 */
#include <gtest/gtest.h>

#include "DeviceFormatChoice.h"
#include "GStreamerInit.h"

namespace {

// What a device offers, as its caps say it.
std::vector<TDeviceFormat> Offered(const char* caps) {
    EnsureGStreamer();
    GstCaps* parsed = gst_caps_from_string(caps);
    std::vector<TDeviceFormat> formats = DeviceFormatsOf(parsed);
    // gst_caps_from_string returns null for text it cannot parse, hence the check before unref.
    if (parsed) gst_caps_unref(parsed);
    return formats;
}

TEST(DeviceFormatChoiceTest, LargestPictureRawWhereItComesAtThatSize) {
    struct Case {
        const char* Caps;
        std::optional<TDeviceFormat> Chosen;
    } cases[] = {
        // A typical USB camera: its large sizes only as MJPEG.
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
         "image/jpeg,width=1920,height=1080,framerate=30/1;"
         "image/jpeg,width=640,height=480,framerate=30/1",
         TDeviceFormat{"image/jpeg", 1920, 1080}},
        {"image/jpeg,width=1280,height=720; video/x-raw,format=YUY2,width=1280,height=720",
         TDeviceFormat{"video/x-raw", 1280, 720}},
        {"video/x-raw,format=NV12,width=[16,4096],height=[16,2160]",
         TDeviceFormat{"video/x-raw", 4096, 2160}},
        {"image/jpeg,width={320,800},height={240,600}", TDeviceFormat{"image/jpeg", 800, 600}},
        // Beyond the pixel budget: left out.
        {"video/x-raw,width=40000,height=40000; video/x-raw,width=320,height=240",
         TDeviceFormat{"video/x-raw", 320, 240}},
        // Nothing the pipeline decodes.
        {"video/x-h264,width=1920,height=1080", std::nullopt},
        {"video/x-raw", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseDeviceFormat(Offered(c.Caps)), c.Chosen) << c.Caps;
    EXPECT_TRUE(IsCompressed({"image/jpeg", 1, 1}));
    EXPECT_FALSE(IsCompressed({"video/x-raw", 1, 1}));
}

}  // namespace
