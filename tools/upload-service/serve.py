#!/usr/bin/env python3
"""Reference upload service: the registration and resumable transfer protocol
of reelpost's upload endpoint, on loopback, for tests, the demo and benchmarks.

Run with --help for the options; README.md describes what it checks.
"""

import argparse
import ipaddress
import os
import signal
import socket
import ssl
import sys
import threading
import time
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from digest_auth import DigestAuthenticator, load_users  # noqa: E402
from request_log import RequestLog  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402
from upload_handler import UPLOAD_PATH, UploadHandler  # noqa: E402
from upload_store import UploadStore  # noqa: E402

DEFAULT_REALM = "Framewick Upload"
# A client that connects but never finishes its TLS handshake is dropped after this.
HANDSHAKE_TIMEOUT = 30
TLS_VERSIONS = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}


class Service:
    """What every connection shares: users, uploads, rules, log, counters."""

    def __init__(self, auth, store, scenario, log):
        self.auth = auth
        self.store = store
        self.scenario = scenario
        self.log = log
        self._lock = threading.Lock()
        self._requests = 0
        self._authenticated = 0

    def next_request_number(self):
        with self._lock:
            self._requests += 1
            return self._requests

    def next_authenticated_number(self):
        with self._lock:
            self._authenticated += 1
            return self._authenticated


class UploadServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, service, tls_context, receive_buffer=None):
        self.address_family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.service = service
        self.tls_context = tls_context
        self.receive_buffer = receive_buffer
        super().__init__(address, UploadHandler)

    def server_bind(self):
        # Set before listen, so that every accepted connection inherits it. A fixed
        # buffer ends the kernel's tuning; it must hold the link's bandwidth-delay
        # product, or the window it advertises caps every client.
        if self.receive_buffer:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.receive_buffer)
        super().server_bind()

    def finish_request(self, request, client_address):
        if self.tls_context is not None:
            try:
                request.settimeout(HANDSHAKE_TIMEOUT)
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as e:
                self.service.log.write(
                    {"event": "tls_error", "time": time.time(), "error": str(e)}
                )
                request.close()
                return
            # Which connections began a session and which resumed one, for the tests that
            # check a client keeps to one.
            self.service.log.write(
                {"event": "tls_handshake", "time": time.time(), "version": request.version(),
                 "resumed": request.session_reused}
            )
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a connection that fails outside a request is of no interest


def loopback(host):
    if host == "localhost":
        return "127.0.0.1"
    try:
        if ipaddress.ip_address(host).is_loopback:
            return host
    except ValueError:
        pass
    raise SystemExit("serve.py: --host must be a loopback address, not %s" % host)


def parse_arguments(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--host", default="127.0.0.1", help="loopback address to bind")
    p.add_argument("--port", type=int, default=0, help="port; 0 picks a free one")
    p.add_argument("--port-file", help="write the chosen port here (else to stdout)")
    p.add_argument("--data", required=True, help="directory for registrations and bytes")
    p.add_argument("--users", required=True, help="users file: user:password lines")
    p.add_argument("--realm", default=DEFAULT_REALM)
    p.add_argument("--log", help="request log, one JSON line per request")
    p.add_argument("--scenario", help="fault-injection rules (JSON)")
    p.add_argument("--tls-cert", help="PEM certificate (chain); serve HTTPS")
    p.add_argument("--tls-key", help="PEM private key of the certificate")
    p.add_argument("--tls-version", choices=TLS_VERSIONS, help="the one TLS version to speak")
    p.add_argument("--nonce-lifetime", type=float, default=DigestAuthenticator.DEFAULT_NONCE_LIFETIME)
    p.add_argument(
        "--receive-buffer",
        type=int,
        help="socket receive buffer in bytes (default: the system's, tuned as it goes)",
    )
    p.add_argument(
        "--discard",
        action="store_true",
        help="keep no bytes and check no digest, only count (benchmarks)",
    )
    args = p.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        p.error("--tls-cert and --tls-key go together")
    if args.tls_version and not args.tls_cert:
        p.error("--tls-version needs --tls-cert")
    return args


def main(argv):
    args = parse_arguments(argv)
    host = loopback(args.host)
    try:
        scenario = Scenario.load(args.scenario)
    except (OSError, ValueError, ScenarioError) as e:
        raise SystemExit("serve.py: scenario: %s" % e)
    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
        if args.tls_version:
            tls.minimum_version = tls.maximum_version = TLS_VERSIONS[args.tls_version]
    auth = DigestAuthenticator(load_users(args.users, args.realm), args.realm, args.nonce_lifetime)
    log = RequestLog(args.log)
    service = Service(auth, UploadStore(args.data, args.discard), scenario, log)
    server = UploadServer((host, args.port), service, tls, args.receive_buffer)
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    scheme = "https" if tls else "http"
    shown = "[%s]" % host if ":" in host else host
    print("upload service at %s://%s:%d%s" % (scheme, shown, port, UPLOAD_PATH), flush=True)

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
