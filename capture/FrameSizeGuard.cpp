/*
 * Attaches pad probes that check a frame's width and height before anything decodes it. The size
 * comes from the first structure of each caps event and, on pads that carry JPEG, from the picture
 * header inside each buffer. WatchDecoders hooks the sink pad of every decoder added anywhere in
 * the pipeline, and WatchPad hooks one pad directly; each probe owns a TPadWatch that is deleted
 * when the probe goes. The first refusal sets the shared atomic flag and runs the callback, and
 * from then on caps events and buffers on every watched pad are dropped.
 */
#include "FrameSizeGuard.h"

#include <cstring>

#include "JpegFrameSize.h"
#include "PictureLimits.h"

struct TFrameSizeGuard::TPadWatch {
    TFrameSizeGuard* Guard;
    bool Jpeg = false;  // the pad carries JPEG pictures (read on its streaming thread only)
};

TFrameSizeGuard::TFrameSizeGuard(std::function<void(const std::string&)> refused)
    : RefusedCallback_(std::move(refused)) {}

void TFrameSizeGuard::WatchDecoders(GstElement* pipeline) {
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&TFrameSizeGuard::OnElementAdded),
                     this);
}

void TFrameSizeGuard::WatchPad(GstPad* pad) {
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        &TFrameSizeGuard::OnPadData, new TPadWatch{this},
        [](gpointer watch) { delete static_cast<TPadWatch*>(watch); });
}

// An element counts as a decoder when its factory's class metadata contains "Decoder". Elements
// without a factory or a sink pad are not watched. The pad reference is released right after the
// probe is added.
void TFrameSizeGuard::OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory) return;
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass || !std::strstr(klass, "Decoder")) return;
    if (GstPad* sink = gst_element_get_static_pad(element, "sink")) {
        static_cast<TFrameSizeGuard*>(self)->WatchPad(sink);
        gst_object_unref(sink);
    }
}

bool TFrameSizeGuard::Admit(int width, int height) {
    std::string error;
    if (PictureSizeAcceptable(width, height, 0, 0, error)) return true;
    // The exchange lets only the first refusal, on whichever streaming thread, run the callback;
    // later oversized frames still return false.
    if (!Refused_.exchange(true) && RefusedCallback_)
        RefusedCallback_(std::to_string(width) + " x " + std::to_string(height));
    return false;
}

GstPadProbeReturn TFrameSizeGuard::OnPadData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* watch = static_cast<TPadWatch*>(data);
    TFrameSizeGuard& guard = *watch->Guard;
    if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        event && (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
        // Events other than caps pass unchanged, because only caps announce a size.
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        if (guard.Refused_) return GST_PAD_PROBE_DROP;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        if (!caps || gst_caps_get_size(caps) == 0) return GST_PAD_PROBE_OK;
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        // Jpeg is set again by every caps event, so a pad that switches to raw caps stops reading
        // headers.
        watch->Jpeg = gst_structure_has_name(structure, "image/jpeg");
        int width = 0;
        int height = 0;
        // Caps that lack width or height pass, and such frames are then checked only if they are
        // JPEG.
        if (gst_structure_get_int(structure, "width", &width) &&
            gst_structure_get_int(structure, "height", &height) && !guard.Admit(width, height))
            return GST_PAD_PROBE_DROP;
        return GST_PAD_PROBE_OK;
    }
    if (guard.Refused_) return GST_PAD_PROBE_DROP;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!watch->Jpeg || !buffer) return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    const auto size = JpegFrameSize(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    // A header whose size cannot be found lets the buffer pass rather than dropping it.
    if (size && !guard.Admit(size->Width, size->Height)) return GST_PAD_PROBE_DROP;
    return GST_PAD_PROBE_OK;
}
