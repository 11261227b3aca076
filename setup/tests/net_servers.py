#!/usr/bin/python3
"""Loopback HTTP and FTP servers for the network install location's tests.

Serves the files of --root on 127.0.0.1 at a port of the system's choosing, prints
"PORT <n>" once it listens, and ends by itself after --lifetime seconds or --requests requests.
HTTP: --user/--password require a basic login; --cut NAME:N closes the first N replies of NAME
half-way (the full length announced); --no-length NAME sends NAME without a length; a missing
file is answered 404 with a page that starts "<!DOCTYPE html>".
FTP (--ftp): a named login with --user/--password, anonymous reading with --anonymous.
"""
import argparse
import email.utils
import os
import sys
import threading


def bounded(lifetime):
    timer = threading.Timer(lifetime, lambda: os._exit(3))
    timer.daemon = True
    timer.start()


def serve_http(args):
    import base64
    import http.server

    cuts = {}
    for cut in args.cut:
        name, count = cut.rsplit(":", 1)
        cuts[name] = int(count)
    served = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def refuse(self, status, extra=None):
            body = b"<!DOCTYPE html><html><body>refused</body></html>"
            self.send_response(status)
            for k, v in (extra or {}).items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            served[0] += 1
            if served[0] > args.requests:
                os._exit(4)
            if args.user:
                token = base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
                if self.headers.get("Authorization") != "Basic " + token:
                    return self.refuse(401, {"WWW-Authenticate": 'Basic realm="setup"'})
            path = self.path.split("?", 1)[0]
            name = path.lstrip("/")
            local = os.path.realpath(os.path.join(args.root, name))
            if not local.startswith(os.path.realpath(args.root) + os.sep) or not os.path.isfile(local):
                return self.refuse(404)
            with open(local, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Last-Modified",
                             email.utils.formatdate(os.path.getmtime(local), usegmt=True))
            if name in args.no_length:
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)
                self.close_connection = True
                return
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if cuts.get(name, 0) > 0:
                cuts[name] -= 1
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(args):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 16
    print("PORT", server.address[1], flush=True)
    server.serve_forever(timeout=1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--ftp", action="store_true")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--cut", action="append", default=[])
    parser.add_argument("--no-length", action="append", default=[])
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--requests", type=int, default=200)
    args = parser.parse_args()
    bounded(args.lifetime)
    (serve_ftp if args.ftp else serve_http)(args)


if __name__ == "__main__":
    sys.exit(main())
