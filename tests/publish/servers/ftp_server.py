"""FTP or FTPS (explicit TLS required) server for the publishing tests.

Serves one user's folder on 127.0.0.1, on a free port that it prints as
"PORT <n>" once it listens. The user "reader" (same password) may only
list and read it.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler, _FileReadWriteError
from pyftpdlib.servers import FTPServer


class WriteErrorReasonMixin:
    """pyftpdlib means to answer a failed write with its reason ("426 No space
    left on device; transfer aborted.") but its wrapper drops the errno and it
    says "None"; this gives the reason back.

    The file is closed here first: when the disk is full, what its buffer
    still holds fails to be written once more, and pyftpdlib's close() would
    let that error end the whole server. (The handler then must not look
    for sendfile on the closed file: main() turns it off.)"""

    def handle_error(self):
        try:
            raise
        except _FileReadWriteError as err:
            cause = err.args[0] if err.args else err
            reason = os.strerror(cause.errno) if getattr(cause, "errno", None) else "Write failed"
            self._resp = ("426 %s; transfer aborted." % reason, logging.getLogger("pyftpdlib").warning)
            try:
                self.file_obj.close()
            except OSError:
                pass  # the buffer's write failed as the one before; the file is closed
            self.close()
        except Exception:
            super().handle_error()


class ReasonDTPHandler(WriteErrorReasonMixin, DTPHandler):
    pass


class EarlyHandshakeDTPHandler(WriteErrorReasonMixin, TLS_DTPHandler):
    """libcurl starts TLS on a data connection before it sends STOR, as RFC 4217
    allows; pyftpdlib would drop a data connection that speaks that early."""

    def readable(self):
        if self._ssl_accepting:
            return True
        if not self.receive and not self._initialized:
            return False
        return super().readable()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert", help="PEM file with certificate and key: TLS required")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    authorizer.add_user("reader", args.password, args.root, perm="elr")
    if args.cert:
        handler = TLS_FTPHandler
        from OpenSSL import SSL
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        context.use_certificate_chain_file(args.cert)
        context.use_privatekey_file(args.cert)
        handler.ssl_context = context
        handler.dtp_handler = EarlyHandshakeDTPHandler
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = FTPHandler
        handler.dtp_handler = ReasonDTPHandler
    handler.authorizer = authorizer
    handler.use_sendfile = False  # see WriteErrorReasonMixin
    handler.banner = "test server ready"
    server = FTPServer(("127.0.0.1", args.port), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
