#!/usr/bin/env python3
"""Serve a folder (default build/web) on 127.0.0.1 at a free port (or the
one given) and print the pages' addresses. Any static web server does the
same; this one only makes sure .wasm goes out as application/wasm."""
import functools
import http.server
import sys

folder = sys.argv[1] if len(sys.argv) > 1 else "build/web"
port = int(sys.argv[2]) if len(sys.argv) > 2 else 0


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".txt": "text/plain; charset=utf-8"}

    def log_message(self, *args):
        pass  # quiet; errors still show as the browser sees them


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
base = f"http://127.0.0.1:{server.server_address[1]}/"
print(f"Serving {folder} at {base}", flush=True)
print(f"  {base}index.html\n  {base}tankfield.html\n  {base}hlstest.html", flush=True)
print("Ctrl+C stops the server.", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
