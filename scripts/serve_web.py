#!/usr/bin/python3
"""Serves the web build (build-web/site) over HTTP and prints its address.

  scripts/serve_web.py [--dir build-web/site] [--host 127.0.0.1] [--port 0]

Port 0 takes a free port. The address is printed as the first line ("http://HOST:PORT/"), so a script
can read it. --host 0.0.0.0 serves a phone on the local network: the phone opens the machine's address
with the printed port. Every file is sent with "no-cache" so a new build is seen at once (the service
worker keeps its own copy for offline starts).
"""
import argparse
import functools
import http.server
import os
import socket
import sys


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
        super().end_headers()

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
