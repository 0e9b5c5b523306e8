#include "SourceElement.h"

#include "DeviceFormatChoice.h"

namespace {

constexpr int kTestPatternFramesPerSecond = 30;
constexpr int kTestPatternScrollPixels = 2;  // per frame, so the picture moves
// A still picture never changes; a few copies a second keep it a stream.
constexpr int kStillPictureFramesPerSecond = 5;

GstElement* MakeElement(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

GstElement* Discard(GstElement* bin, std::initializer_list<GstElement*> loose) {
    for (GstElement* element : loose)
        if (element) gst_object_unref(gst_object_ref_sink(element));
    if (bin) gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
}

void SetCaps(GstElement* capsFilter, GstCaps* caps) {
    g_object_set(capsFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// Adds a "src" ghost pad to `bin`, aimed at `target` (or at nothing yet).
bool AddSourcePad(GstElement* bin, GstPad* target) {
    GstPad* ghost =
        target ? gst_ghost_pad_new("src", target) : gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    return ghost && gst_element_add_pad(bin, ghost);
}

GstElement* MakeTestPattern(const TSourceUri& source) {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* pattern = MakeElement("videotestsrc");
    GstElement* format = MakeElement("capsfilter");
    if (!pattern || !format) return Discard(bin, {pattern, format});
    g_object_set(pattern, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(pattern), "pattern", "smpte");
    g_object_set(pattern, "horizontal-speed", kTestPatternScrollPixels, nullptr);
    // The generator draws BGR itself, so the conversion after it has no work.
    SetCaps(format,
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
                                source.Width, "height", G_TYPE_INT, source.Height, "framerate",
                                GST_TYPE_FRACTION, kTestPatternFramesPerSecond, 1, nullptr));
    gst_bin_add_many(GST_BIN(bin), pattern, format, nullptr);
    GstPad* out = gst_element_get_static_pad(format, "src");
    const bool ok = gst_element_link(pattern, format) && AddSourcePad(bin, out);
    gst_object_unref(out);
    return ok ? bin : Discard(bin, {});
}

bool IsStillPicture(GstCaps* caps) {
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    int numerator = 0;
    int denominator = 1;
    // Picture decoders announce a frame rate of 0/1.
    if (!gst_structure_get_fraction(structure, "framerate", &numerator, &denominator)) return true;
    return numerator == 0;
}

// Holds a decoded still picture as a stream; returns the pad to expose, or
// null.
GstPad* AddStillPictureHold(GstBin* bin, GstPad* decoded) {
    GstElement* freeze = MakeElement("imagefreeze");
    GstElement* rate = MakeElement("capsfilter");
    if (!freeze || !rate) {
        Discard(nullptr, {freeze, rate});
        return nullptr;
    }
    SetCaps(rate, gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION,
                                      kStillPictureFramesPerSecond, 1, nullptr));
    gst_bin_add_many(bin, freeze, rate, nullptr);
    GstPad* freezeIn = gst_element_get_static_pad(freeze, "sink");
    const bool linked =
        gst_pad_link(decoded, freezeIn) == GST_PAD_LINK_OK && gst_element_link(freeze, rate);
    gst_object_unref(freezeIn);
    gst_element_sync_state_with_parent(rate);
    gst_element_sync_state_with_parent(freeze);
    return linked ? gst_element_get_static_pad(rate, "src") : nullptr;
}

// The decoder found a stream: expose its first raw video stream. A still
// picture of a file is held; a network stream of single pictures (MJPEG)
// also says 0/1 frames per second, but goes on by itself.
void ExposeDecodedPad(GstElement* decoder, GstPad* decoded, GstGhostPad* ghost, bool holdStills) {
    if (GstPad* target = gst_ghost_pad_get_target(ghost)) {
        gst_object_unref(target);
        return;
    }
    GstCaps* caps = gst_pad_get_current_caps(decoded);
    if (!caps) caps = gst_pad_query_caps(decoded, nullptr);
    const GstStructure* structure =
        gst_caps_get_size(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    if (structure && gst_structure_has_name(structure, "video/x-raw")) {
        GstPad* exposed = nullptr;
        if (holdStills && IsStillPicture(caps)) {
            GstObject* bin = gst_object_get_parent(GST_OBJECT(decoder));
            exposed = AddStillPictureHold(GST_BIN(bin), decoded);
            gst_object_unref(bin);
        } else {
            exposed = GST_PAD(gst_object_ref(decoded));
        }
        if (exposed) {
            gst_ghost_pad_set_target(ghost, exposed);
            gst_object_unref(exposed);
        }
    }
    gst_caps_unref(caps);
}

void OnDecodedFilePad(GstElement* decoder, GstPad* decoded, gpointer ghost) {
    ExposeDecodedPad(decoder, decoded, GST_GHOST_PAD(ghost), true);
}

void OnDecodedNetworkPad(GstElement* decoder, GstPad* decoded, gpointer ghost) {
    ExposeDecodedPad(decoder, decoded, GST_GHOST_PAD(ghost), false);
}

// Network streams decode only their video; audio is not even decoded.
gint OnSelectStream(GstElement*, GstStreamCollection*, GstStream* stream, gpointer) {
    return (gst_stream_get_stream_type(stream) & GST_STREAM_TYPE_VIDEO) ? 1 : 0;
}

GstElement* MakeDecoder(const TSourceUri& source) {
    const bool file = source.Kind == TSourceKind::File;
    // A file's streams are all known up front. A network stream may announce
    // more streams at any time (a multipart MJPEG stream does), and the older
    // decoder would hold its output back until a ten-second queue filled up.
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* decoder = MakeElement(file ? "uridecodebin" : "uridecodebin3");
    if (!decoder || !AddSourcePad(bin, nullptr)) return Discard(bin, {decoder});
    // The URI is a property, never pipeline text: whatever it holds, it
    // names one resource and cannot add elements.
    g_object_set(decoder, "uri", source.Uri.c_str(), nullptr);
    GstCaps* video = gst_caps_from_string("video/x-raw(ANY)");
    g_object_set(decoder, "caps", video, nullptr);
    gst_caps_unref(video);
    if (file)
        g_object_set(decoder, "expose-all-streams", FALSE, nullptr);
    else
        g_signal_connect(decoder, "select-stream", G_CALLBACK(OnSelectStream), nullptr);
    gst_bin_add(GST_BIN(bin), decoder);
    GstPad* ghost = gst_element_get_static_pad(bin, "src");
    g_signal_connect(decoder, "pad-added",
                     file ? G_CALLBACK(OnDecodedFilePad) : G_CALLBACK(OnDecodedNetworkPad), ghost);
    gst_object_unref(ghost);  // the bin keeps it as long as the decoder lives
    return bin;
}

}  // namespace

GstElement* MakeDeviceSourceElement(GstDevice* device) {
    if (!device) return nullptr;
    GstElement* camera = gst_device_create_element(device, nullptr);
    if (!camera) return nullptr;
    GstCaps* offered = gst_device_get_caps(device);
    const auto chosen = ChooseDeviceFormat(DeviceFormatsOf(offered));
    if (offered) gst_caps_unref(offered);
    if (!chosen) return camera;  // nothing known: the device negotiates by itself
    // The device is asked for its chosen format; a compressed one goes
    // through a decoder before the converter.
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* format = MakeElement("capsfilter");
    GstElement* decoder = IsCompressed(*chosen) ? MakeElement("jpegdec") : nullptr;
    if (!format || (IsCompressed(*chosen) && !decoder)) return Discard(bin, {camera, format, decoder});
    SetCaps(format, gst_caps_new_simple(chosen->Media.c_str(), "width", G_TYPE_INT, chosen->Width,
                                        "height", G_TYPE_INT, chosen->Height, nullptr));
    gst_bin_add_many(GST_BIN(bin), camera, format, nullptr);
    GstElement* last = format;
    bool linked = gst_element_link(camera, format);
    if (decoder) {
        gst_bin_add(GST_BIN(bin), decoder);
        linked = linked && gst_element_link(format, decoder);
        last = decoder;
    }
    GstPad* out = gst_element_get_static_pad(last, "src");
    linked = linked && AddSourcePad(bin, out);
    gst_object_unref(out);
    return linked ? bin : Discard(bin, {});
}

GstElement* MakeUriSourceElement(const TSourceUri& source) {
    switch (source.Kind) {
        case TSourceKind::TestPattern:
            return MakeTestPattern(source);
        case TSourceKind::File:
        case TSourceKind::Network:
            return MakeDecoder(source);
    }
    return nullptr;
}
