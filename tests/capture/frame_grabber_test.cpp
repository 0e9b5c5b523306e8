/*
 * Tests how the frame grabber keeps the newest GStreamer sample and turns it into a TFrameBitmap.
 * MakeSample builds samples with the row layout GstVideoInfo gives a format, filled with a byte
 * pattern, so results can be compared byte by byte with the padded buffer. The tests cover
 * dropping row padding and leaving the bitmap untouched when nothing usable is held. They also
 * cover live and lost states, refusing non-BGR or oversized frames with a reason, and ReduceNewest
 * matching a copy resized by ImgResize.
 */
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include "FrameGeometry.h"
#include "FrameGrabber.h"
#include "FrameHelpers.h"
#include "GStreamerInit.h"

namespace {

// A frame as GStreamer lays it out for `format`: rows padded to four bytes.
GstSample* MakeSample(int width, int height, const char* format, uint8_t seed) {
    EnsureGStreamer();
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format), width, height);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Byte i gets seed + 7i modulo 256, so neighbouring bytes and rows differ and a wrong offset
    // shows in the comparison.
    for (gsize i = 0; i < map.size; ++i) map.data[i] = static_cast<uint8_t>(seed + i * 7);
    gst_buffer_unmap(buffer, &map);
    GstCaps* caps = gst_video_info_to_caps(&info);
    // The sample takes its own references to buffer and caps, so both are released here and the
    // caller is left holding only the sample.
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

TEST(FrameGrabberTest, CopiesPaddedRowsWithoutThePadding) {
    TFrameGrabber grabber;
    // 5 pixels are 15 bytes a row, stored 16 apart.
    GstSample* sample = MakeSample(5, 3, "BGR", 1);
    const int stride = 16;
    GstMapInfo map;
    gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
    // The padded bytes exactly as stored, for comparing each row of the result.
    std::vector<uint8_t> stored(map.data, map.data + map.size);
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    grabber.Store(sample);

    // The target starts as an 8-bit, paletted 2 × 2 bitmap, so the checks below show CopyNewest
    // resets size, depth and palette.
    TFrameBitmap frame(2, 2, 8);
    frame.Palette().resize(256);
    ASSERT_TRUE(grabber.CopyNewest(frame));
    ASSERT_EQ(frame.Width(), 5);
    ASSERT_EQ(frame.Height(), 3);
    EXPECT_EQ(frame.PixelFormat(), 24);
    EXPECT_TRUE(frame.Palette().empty());
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(frame.Row(y)[i], stored[y * stride + i]) << y << "," << i;
}

TEST(FrameGrabberTest, NothingStoredLeavesTheBitmapAsItWas) {
    TFrameGrabber grabber;
    TFrameBitmap frame = PatternFrame(4, 4);
    const TFrameBitmap before = frame;
    EXPECT_FALSE(grabber.CopyNewest(frame));
    EXPECT_EQ(frame, before);
    EXPECT_TRUE(grabber.NewestLive().IsEmpty());
}

TEST(FrameGrabberTest, ALostStreamKeepsItsLastFrameButIsNotLive) {
    TFrameGrabber grabber;
    grabber.Store(MakeSample(4, 2, "BGR", 9));
    EXPECT_TRUE(grabber.IsLive());
    // After MarkLost, NewestLive is empty while CopyNewest still hands out the last frame; the
    // next Store makes the grabber live again.
    grabber.MarkLost();
    EXPECT_FALSE(grabber.IsLive());
    EXPECT_TRUE(grabber.NewestLive().IsEmpty());
    TFrameBitmap frame;
    EXPECT_TRUE(grabber.CopyNewest(frame));
    EXPECT_EQ(frame.Width(), 4);

    grabber.Store(MakeSample(6, 2, "BGR", 9));
    EXPECT_TRUE(grabber.IsLive());
    EXPECT_EQ(grabber.NewestLive().Width(), 6);
    EXPECT_EQ(grabber.FrameCount(), 2u);

    // Reset drops the held frame, so the copy fails and the bitmap keeps width 4 from before.
    grabber.Reset();
    EXPECT_FALSE(grabber.CopyNewest(frame));
    EXPECT_EQ(frame.Width(), 4);
}

TEST(FrameGrabberTest, RefusesFramesThatAreNotBgr) {
    TFrameGrabber grabber;
    // RGBx has four bytes a pixel, not the 24-bit BGR layout the grabber copies.
    grabber.Store(MakeSample(4, 4, "RGBx", 0));
    TFrameBitmap frame;
    EXPECT_FALSE(grabber.CopyNewest(frame));
    EXPECT_TRUE(frame.IsEmpty());
}

TEST(FrameGrabberTest, DeviceFramesPastTheReadersLimitsAreRefused) {
    struct TCase {
        int64_t Width, Height;
        bool Taken;
    };
    // Each side may reach 30000 and the area 10^8. So 10000 × 10000 passes, 10000 × 10001 fails,
    // and 2^40 × 2 fails on its side alone.
    for (const TCase& c : {TCase{30000, 1, true}, TCase{1, 30000, true}, TCase{30001, 1, false},
                           TCase{1, 30001, false}, TCase{10000, 10000, true},
                           TCase{10000, 10001, false}, TCase{int64_t{1} << 40, 2, false}}) {
        const std::string problem = DeviceFrameSizeProblem(c.Width, c.Height);
        EXPECT_EQ(problem.empty(), c.Taken) << c.Width << " x " << c.Height;
        if (!c.Taken) {
            EXPECT_NE(problem.find(std::to_string(c.Width) + " x " + std::to_string(c.Height)),
                      std::string::npos)
                << problem;
        }
    }
    TFrameGrabber grabber;
    grabber.Store(MakeSample(30001, 2, "BGR", 5));
    TFrameBitmap frame = PatternFrame(4, 4);
    const TFrameBitmap before = frame;
    EXPECT_FALSE(grabber.CopyNewest(frame));
    EXPECT_EQ(frame, before);
    // A refused frame leaves the bitmap as it was and records the reason; the next accepted frame
    // clears it.
    EXPECT_NE(grabber.RefusedFrame().find("30000 pixels a side"), std::string::npos)
        << grabber.RefusedFrame();
    grabber.Store(MakeSample(30000, 2, "BGR", 5));
    ASSERT_TRUE(grabber.CopyNewest(frame));
    EXPECT_EQ(frame.Width(), 30000);
    EXPECT_TRUE(grabber.RefusedFrame().empty());
    grabber.Store(MakeSample(30001, 20, "BGR", 5));
    // ReduceNewest refuses the oversized frame the same way and keeps the 30000-wide bitmap from
    // before.
    EXPECT_FALSE(grabber.ReduceNewest(frame, 352, 288));
    EXPECT_EQ(frame.Width(), 30000);
    EXPECT_FALSE(grabber.RefusedFrame().empty());
}

// Taking the newest frame at a size gives exactly the copy brought to that
// size, from padded rows, for large and small frames (a frame under 10
// pixels a side stays as it is) and sizes that enlarge.
TEST(FrameGrabberTest, ReducingInPlaceGivesTheResizedCopy) {
    struct TCase {
        int Width, Height, ToWidth, ToHeight;
    };
    // The cases include odd widths for padded rows, an enlargement (40 × 30) and frames under 10
    // pixels on a side (5 × 3 and 50 × 9).
    for (const TCase& c :
         {TCase{1921, 1081, 352, 288}, TCase{1280, 720, 320, 240}, TCase{353, 289, 352, 288},
          TCase{5, 3, 352, 288}, TCase{50, 9, 352, 288}, TCase{40, 30, 352, 288}}) {
        TFrameGrabber grabber;
        grabber.Store(MakeSample(c.Width, c.Height, "BGR", 3));
        TFrameBitmap expected;
        ASSERT_TRUE(grabber.CopyNewest(expected));
        ImgResize(expected, c.ToWidth, c.ToHeight);
        TFrameBitmap reduced(2, 2, 8);
        reduced.Palette().resize(256);
        ASSERT_TRUE(grabber.ReduceNewest(reduced, c.ToWidth, c.ToHeight));
        EXPECT_TRUE(reduced == expected)
            << c.Width << "x" << c.Height << " to " << c.ToWidth << "x" << c.ToHeight;
    }
    TFrameGrabber empty;
    TFrameBitmap untouched = PatternFrame(4, 4);
    // With no frame stored, ReduceNewest fails and leaves the bitmap as it was.
    EXPECT_FALSE(empty.ReduceNewest(untouched, 352, 288));
    EXPECT_EQ(untouched, PatternFrame(4, 4));
}

}  // namespace
