#!/usr/bin/python3
"""A network camera on the loopback for the tests.

Usage: test_camera_server.py MODE [PICTURE] [USER:PASSWORD]
Listens on a free port of 127.0.0.1 and prints the port on the first line.
MODE: mjpeg (multipart stream, 20 pictures a second), jpeg (one picture per
request), html (a web page), garbage (bytes that are not HTTP), badstatus (a
status line that is not HTTP's), hugeheaders (a megabyte of headers), stall
(headers, then nothing). With USER:PASSWORD every request needs basic
authentication. Ends on SIGTERM or when standard input closes.
"""
import base64
import http.server
import socketserver
import sys
import threading
import time

mode = sys.argv[1]
picture = open(sys.argv[2], 'rb').read() if len(sys.argv) > 2 and sys.argv[2] else b''
credentials = sys.argv[3] if len(sys.argv) > 3 else ''


class Camera(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'

    def log_message(self, *args):
        pass

    def authorised(self):
        if not credentials:
            return True
        expected = 'Basic ' + base64.b64encode(credentials.encode()).decode()
        if self.headers.get('Authorization') == expected:
            return True
        self.send_response(401)
        self.send_header('WWW-Authenticate', 'Basic realm="camera"')
        self.send_header('Content-Length', '0')
        self.end_headers()
        return False

    def do_GET(self):
        if mode == 'garbage':
            self.wfile.write(b'\x00\x17 not a web server \xff' * 200)
            return
        if mode == 'badstatus':
            self.wfile.write(b'HTTP/1.0 two hundred OK\r\nContent-Type: image/jpeg\r\n\r\n')
            return
        if mode == 'hugeheaders':
            self.wfile.write(b'HTTP/1.0 200 OK\r\n')
            try:
                for n in range(16384):
                    self.wfile.write(b'X-Padding-%d: %s\r\n' % (n, b'x' * 60))
                self.wfile.write(b'\r\n')
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if not self.authorised():
            return
        if mode == 'html':
            body = b'<html><body>Camera settings</body></html>'
            self.send_response(200)
            self.send_header('Content-Type', 'text/html')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif mode == 'jpeg':
            self.send_response(200)
            self.send_header('Content-Type', 'image/jpeg')
            self.send_header('Content-Length', str(len(picture)))
            self.end_headers()
            self.wfile.write(picture)
        elif mode == 'stall':
            self.send_response(200)
            self.send_header('Content-Type', 'multipart/x-mixed-replace; boundary=frame')
            self.end_headers()
            self.wfile.flush()
            while True:
                time.sleep(1)
        else:
            self.send_response(200)
            self.send_header('Content-Type', 'multipart/x-mixed-replace; boundary=frame')
            self.end_headers()
            part = (b'--frame\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n'
                    % len(picture)) + picture + b'\r\n'
            try:
                while True:
                    self.wfile.write(part)
                    self.wfile.flush()
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError):
                pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(('127.0.0.1', 0), Camera)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()  # the test closes it (or ends us) when it is done
