#!/usr/bin/env python3
"""A stand-in for the maker's web host, for the update-check tests.

Serves on 127.0.0.1 at an ephemeral port and prints one line, "<port> <closed port>",
where the second is a port that was just bound and released, so nothing listens there.
Exits when the process that started it goes away.

Routes:
  /updates/quillfen.json    the feed announcing 1.1.1
  /echo/<hex>               200 with the hex-decoded bytes as the body
  /missing                  404 whose body is a well-formed feed announcing 9.9.9
  /big                      20000-byte feed announcing 1.2.0 whose object closes at the end
  /deep                     16384 bytes of "["
  /hang                     accepts the request and never answers
  /stall                    sends the headers and the start of a body, then nothing more
  /count/<path>             how many requests for /<path> (query included) have arrived
A query string selects nothing; tests add one to tell their requests apart in the counts.
Standard library only.
"""

import http.server
import os
import socket
import sys
import threading
import time

FEED_111 = b'{"product": "quillfen", "latestStable": "1.1.1"}'
SILENCE_SECONDS = 120


def big_feed(size):
    head = b'{"product": "quillfen", "latestStable": "1.2.0", "padding": "'
    tail = b'"}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


class Handler(http.server.BaseHTTPRequestHandler):
    arrivals = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def answer(self, code, body, content_type="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/count/"):
            with Handler.lock:
                count = Handler.arrivals.get(self.path[len("/count"):], 0)
            self.answer(200, str(count).encode(), "text/plain")
            return
        with Handler.lock:
            Handler.arrivals[self.path] = Handler.arrivals.get(self.path, 0) + 1
        path = self.path.split("?", 1)[0]
        if path == "/updates/quillfen.json":
            self.answer(200, FEED_111)
        elif path.startswith("/echo/"):
            self.answer(200, bytes.fromhex(path[len("/echo/"):]))
        elif path == "/missing":
            self.answer(404, b'{"product": "quillfen", "latestStable": "9.9.9"}')
        elif path == "/big":
            self.answer(200, big_feed(20000))
        elif path == "/deep":
            self.answer(200, b"[" * 16384)
        elif path == "/hang":
            time.sleep(SILENCE_SECONDS)
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b'{"product": "quillfen", ')
            self.wfile.flush()
            time.sleep(SILENCE_SECONDS)
        else:
            self.answer(404, b"not found", "text/plain")


def closed_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def exit_with_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=exit_with_parent, args=(os.getppid(),), daemon=True).start()
    sys.stdout.write("%d %d\n" % (server.server_address[1], closed_port()))
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
