#include "StreamPipeline.h"

#include <gst/app/gstappsink.h>

#include <utility>

#include "StreamErrorProblem.h"

namespace {

GstElement* MakeFrameSink() {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink) return nullptr;
    GstCaps* bgr = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    // One buffer, the newest: a slow reader never holds the stream back.
    g_object_set(sink, "caps", bgr, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE,
                 nullptr);
    gst_caps_unref(bgr);
    return sink;
}

}  // namespace

TStreamPipeline::TStreamPipeline(GstElement* source, TFrameGrabber& grabber, TCallbacks callbacks)
    : Grabber_(grabber), Callbacks_(std::move(callbacks)) {
    SizeGuard_ = std::make_unique<TFrameSizeGuard>([this](const std::string& reason) {
        if (Callbacks_.Ended)
            Callbacks_.Ended(TStreamEnd::Error, {TSourceProblemKind::TooLarge, reason});
    });
    Pipeline_ = gst_pipeline_new(nullptr);
    SizeGuard_->WatchDecoders(Pipeline_);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = MakeFrameSink();
    if (!source || !convert || !sink) {
        for (GstElement* loose : {source, convert, sink})
            if (loose) gst_object_unref(gst_object_ref_sink(loose));
        return;
    }
    gst_bin_add_many(GST_BIN(Pipeline_), source, convert, sink, nullptr);
    GstPad* convertIn = gst_element_get_static_pad(convert, "sink");
    SizeGuard_->WatchPad(convertIn);
    gst_object_unref(convertIn);
    // The bus is read where messages are posted; every message is handled
    // or dropped there, so none piles up in its queue.
    GstBus* bus = gst_element_get_bus(Pipeline_);
    gst_bus_set_sync_handler(bus, &TStreamPipeline::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    GstAppSinkCallbacks sinkCallbacks{};
    sinkCallbacks.new_sample = [](GstAppSink* appSink, gpointer self) {
        return OnNewSample(GST_ELEMENT(appSink), self);
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &sinkCallbacks, this, nullptr);
    Built_ = gst_element_link_many(source, convert, sink, nullptr);
}

TStreamPipeline::~TStreamPipeline() {
    // Joins the streaming threads, so no callback follows.
    gst_element_set_state(Pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(Pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(Pipeline_);
}

bool TStreamPipeline::Start() {
    return Built_ &&
           gst_element_set_state(Pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool TStreamPipeline::Rewind() {
    return gst_element_seek_simple(
        Pipeline_, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
}

GstFlowReturn TStreamPipeline::OnNewSample(GstElement* sink, gpointer self) {
    auto* pipeline = static_cast<TStreamPipeline*>(self);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    pipeline->Grabber_.Store(sample);
    if (pipeline->Callbacks_.FrameStored) pipeline->Callbacks_.FrameStored();
    return GST_FLOW_OK;
}

GstBusSyncReply TStreamPipeline::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* pipeline = static_cast<TStreamPipeline*>(self);
    // A message dropped here is ours to release: one kept alive keeps its
    // element alive, and with it the element's threads and sockets.
    if (pipeline->Callbacks_.Ended) HandleBusMessage(pipeline->Callbacks_, message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void TStreamPipeline::HandleBusMessage(const TCallbacks& callbacks, GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            callbacks.Ended(TStreamEnd::Error, ProblemFromStreamError(error));
            g_clear_error(&error);
            break;
        }
        case GST_MESSAGE_EOS:
            callbacks.Ended(TStreamEnd::EndOfStream, {});
            break;
        case GST_MESSAGE_ELEMENT:
            // A stream no decoder takes (a web page instead of pictures) would
            // otherwise just sit there.
            if (const TSourceProblem problem = ProblemFromStreamMessage(message))
                callbacks.Ended(TStreamEnd::Error, problem);
            break;
        default:
            break;
    }
}
