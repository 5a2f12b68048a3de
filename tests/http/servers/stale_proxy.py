#!/usr/bin/env python3
"""A proxy that answers every request with 407 and a Digest challenge that calls the nonce
stale, so a client that believes it would ask again without end.

  stale_proxy.py

Prints its port on the first line of standard output; ends on SIGTERM or when standard input
closes."""
import os
import select
import socket
import socketserver
import sys
import threading


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        count = 0
        while True:
            request = b""
            while not request.endswith(b"\r\n\r\n"):
                line = self.rfile.readline(65536)
                if not line:
                    return
                request += line
            count += 1
            challenge = ('Digest realm="stale-proxy", nonce="n%d", qop="auth", stale=true' % count)
            self.wfile.write(("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: %s\r\nContent-Length: 0\r\n\r\n" % challenge).encode())


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    while True:
        ready, _, _ = select.select([sys.stdin], [], [], 1.0)
        if ready and not os.read(sys.stdin.fileno(), 4096):
            break
    server.shutdown()


if __name__ == "__main__":
    main()
