#!/usr/bin/env python3
"""Serve a folder (default build/web) on 127.0.0.1 at a free port (or the
one given) and print the pages' addresses. Any static web server does the
same; this one only makes sure .wasm goes out as application/wasm."""
import functools
import http.server
import sys

folder = sys.argv[1] if len(sys.argv) > 1 else "build/web"
try:
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    if not 0 <= port <= 65535:
        raise ValueError
except ValueError:
    sys.exit(f"serve-web: the port must be a number from 0 (any free one) to 65535, not {sys.argv[2]!r}")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".txt": "text/plain; charset=utf-8"}

    def log_message(self, *args):
        pass  # quiet; errors still show as the browser sees them


try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
except OSError as e:
    sys.exit(f"serve-web: cannot serve on 127.0.0.1 port {port}: {e.strerror}")
base = f"http://127.0.0.1:{server.server_address[1]}/"
print(f"Serving {folder} at {base}", flush=True)
print(f"  {base}index.html\n  {base}tankfield.html\n  {base}hlstest.html", flush=True)
print("Ctrl+C stops the server.", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
