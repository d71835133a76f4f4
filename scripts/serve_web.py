#!/usr/bin/python3
"""Serves the web build (build-web/site) over HTTP and prints its address.

  scripts/serve_web.py [--dir build-web/site] [--host 127.0.0.1] [--port 0]

Port 0 takes a free port. The address is printed as the first line ("http://HOST:PORT/"), so a script
can read it. --host 0.0.0.0 serves a phone on the local network: the phone opens the machine's address
with the printed port.

The build keeps every file of the site compressed beside it as well (FILE.br, brotli, and FILE.gz,
gzip): a browser that accepts one gets it with "Content-Encoding" and "Vary: Accept-Encoding", which is
what a real host must do the same way. Every file is sent with "Cache-Control: no-cache" and its
"Last-Modified", so a new build is seen at once and an unchanged file costs only a short 304 answer
(the service worker keeps its own copy for offline starts).
"""
import argparse
import email.utils
import functools
import http.server
import os
import socket
import sys
import urllib.parse

# The encodings the build makes, in the order they are preferred.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            key, _, value = p.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        # A file of the site is sent compressed or not by the request's Accept-Encoding: a cache must
        # not give one form to a browser that asked for the other.
        if getattr(self, "varies", False):
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        """A file's compressed copy where the browser takes one, else the file as the base class sends it."""
        path = self.translate_path(self.path)
        if urllib.parse.urlsplit(self.path).path.endswith("/"):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        self.varies = True
        codings = accepted(self.headers.get("Accept-Encoding"))
        for coding, suffix in ENCODINGS:
            if coding in codings and os.path.isfile(path + suffix):
                return self.send_encoded(path, path + suffix, coding)
        return super().send_head()

    def send_encoded(self, path, encoded, coding):
        f = open(encoded, "rb")
        try:
            st = os.fstat(f.fileno())
            since = self.headers.get("If-Modified-Since")
            if since and not self.headers.get("If-None-Match"):
                try:
                    when = email.utils.parsedate_to_datetime(since)
                    if int(st.st_mtime) <= when.timestamp():
                        f.close()
                        self.send_response(304)
                        self.end_headers()
                        return None
                except (TypeError, ValueError, OverflowError):
                    pass
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", coding)
            self.send_header("Content-Length", str(st.st_size))
            self.send_header("Last-Modified", self.date_time_string(st.st_mtime))
            self.end_headers()
            return f
        except Exception:
            f.close()
            raise

    def log_message(self, format, *args):  # quiet: the game prints its own lines
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=os.path.join(os.path.dirname(__file__), "..", "build-web", "site"))
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (0.0.0.0: every network)")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit(f"{args.dir} has no index.html: build the web build first (./run --web)")
    handler = functools.partial(Handler, directory=args.dir)
    server = http.server.ThreadingHTTPServer((args.host, args.port), handler)
    port = server.server_address[1]
    print(f"http://{args.host if args.host != '0.0.0.0' else '127.0.0.1'}:{port}/", flush=True)
    if args.host == "0.0.0.0":
        names = {a[4][0] for a in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)}
        for name in sorted(names - {"127.0.0.1"}):
            print(f"  on the local network: http://{name}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
