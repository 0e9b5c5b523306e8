#!/usr/bin/python3
"""An RTSP camera on the loopback for the tests, on GStreamer's RTSP server.

Usage: test_rtsp_server.py [PORT]
Serves /h264 (H.264 from x264enc) and /mjpeg (JPEG pictures over RTP), 160 x 120 at 15 pictures a second, on PORT (default: a free one) of 127.0.0.1, and prints
the port on the first line. Ends on SIGTERM or when standard input closes.
"""
import sys
import threading

import gi

gi.require_version('Gst', '1.0')
gi.require_version('GstRtspServer', '1.0')
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
server = GstRtspServer.RTSPServer()
server.set_address('127.0.0.1')
server.set_service(sys.argv[1] if len(sys.argv) > 1 else '0')
source = 'videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=15/1'
streams = {
    # RTP carries JPEG only as 4:2:0 or 4:2:2 YUV; the encoder is told so.
    '/mjpeg': source + ' ! videoconvert ! video/x-raw,format=I420 ! jpegenc'
                       ' ! rtpjpegpay name=pay0 pt=26',
    '/h264': source + ' ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15'
                      ' ! rtph264pay name=pay0 pt=96 config-interval=1',
}
mounts = server.get_mount_points()
for path, launch in streams.items():
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch('( ' + launch + ' )')
    factory.set_shared(True)
    mounts.add_factory(path, factory)
loop = GLib.MainLoop()
server.attach(None)
print(server.get_bound_port(), flush=True)


def wait_for_end():
    sys.stdin.read()
    GLib.idle_add(loop.quit)


threading.Thread(target=wait_for_end, daemon=True).start()
loop.run()
