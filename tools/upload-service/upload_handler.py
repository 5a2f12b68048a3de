"""Request handler of the upload service: digest authentication, the
registration and resumable transfer protocol, fault injection and the log.

HTTP/1.1 with keep-alive. "Expect: 100-continue" is answered only once the
request has been accepted; a request refused before its body is read is
answered and its connection closed when the client waits for the 100, and its
body is read and dropped otherwise, so that the client always sees the reply.
"""

import http.server
import re
import socket
import threading
import time
import urllib.parse

from registration_form import MAX_FORM_BYTES, MD5_TEXT, check_form, parse_form

UPLOAD_PATH = "/secure/upload.exe"
# Reads of the body go straight into one buffer of this size: large enough that
# a loopback gigabyte costs few system calls, small enough to stay cache-warm.
READ_BLOCK = 1 << 20
# A repeated reply body leaves in writes of about this size.
REPLY_BLOCK = 1 << 16
CONTENT_RANGE = re.compile(r"bytes ([0-9]+)-([0-9]+)/([0-9]+)")
DECIMAL = re.compile(r"[0-9]+")
DIGEST_RESPONSE = re.compile(r'(\bresponse\s*=\s*"?)[^",\s]*("?)', re.I)


class ConnectionDropped(Exception):
    """The body stopped early: the peer went away or a rule cut it."""


def loggable_headers(headers):
    """The request headers for the log, without what could reveal a password:
    a digest's response, or any other scheme's credentials."""
    entries = []
    for name, value in headers.items():
        if name.lower() in ("authorization", "proxy-authorization"):
            scheme, _, rest = value.strip().partition(" ")
            if scheme.lower() == "digest":
                value = "%s %s" % (scheme, DIGEST_RESPONSE.sub(r"\1*\2", rest))
            else:
                value = scheme + " *"
        entries.append([name, value])
    return entries


def classify(method, headers):
    if method == "POST":
        return "register"
    if method == "PUT":
        return "status" if headers.get("Content-Range") == "bytes */*" else "upload"
    return "other"


class UploadHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ReferenceUploadService/1.0"
    # Idle keep-alive connections and stalled bodies end after this long.
    timeout = 120
    expect_continue = False

    # ---- plumbing -------------------------------------------------------

    def version_string(self):
        return self.server_version

    def setup(self):
        super().setup()
        # Headers and body leave in separate writes; without this, Nagle's rule
        # holds the body until the client's delayed ACK, 40 ms per reply.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass  # the JSON request log replaces the stderr access log

    def handle_expect_100(self):
        # The 100 is sent later, once authentication and the rules allow it.
        self.expect_continue = True
        return True

    def do_POST(self):
        self.serve()

    do_PUT = do_GET = do_HEAD = do_DELETE = do_OPTIONS = do_PATCH = do_POST

    def serve(self):
        service = self.server.service
        self.entry = {
            "n": service.next_request_number(),
            "time": time.time(),
            "method": self.command,
            "path": self.path,
            "headers": loggable_headers(self.headers),
            "body_length": 0,
            "status": None,
            "user": None,
            "rule": None,
            "dropped": False,
        }
        self.body_read = 0
        self.logged = False
        self.body_done = False
        self.continue_sent = False
        try:
            self.route(service)
        except ConnectionDropped as e:
            self.entry["dropped"] = True
            self.entry["note"] = str(e)
            self.close_connection = True
        except (ConnectionError, socket.timeout, OSError) as e:
            self.entry["dropped"] = True
            self.entry["note"] = "connection: %s" % e
            self.close_connection = True
        finally:
            self.write_log()
            self.expect_continue = False

    def write_log(self):
        # Written before the reply leaves, so that a client that has its answer
        # finds the request in the log.
        if not self.logged:
            self.logged = True
            self.entry["body_length"] = self.body_read
            self.entry["elapsed"] = round(time.time() - self.entry["time"], 6)
            self.server.service.log.write(self.entry)

    def content_length(self):
        value = self.headers.get("Content-Length")
        if value is None:
            return 0
        if not DECIMAL.fullmatch(value):
            return -1  # str.isdigit() would also pass superscripts, which int() refuses
        return int(value)

    def send_continue(self):
        if self.expect_continue and not self.continue_sent:
            self.send_response_only(100)
            self.end_headers()
            self.continue_sent = True

    def read_body(self, sink=None, limit=None, rule=None, cancel=None):
        """Reads the whole body (sending the 100 first) into sink(view).

        Returns the body as bytes when sink is None. Raises ConnectionDropped
        when the peer goes away or a rule cuts the connection.
        """
        length = self.content_length()
        if limit is not None and length > limit:
            raise ValueError("body too large")
        self.send_continue()
        chunks = [] if sink is None else None
        buffer = bytearray(min(READ_BLOCK, max(length, 1)))
        view = memoryview(buffer)
        drop_after = rule.drop_after if rule else None
        pause_after = rule.pause_after if rule else None
        rate = rule.rate if rule else None
        started = time.monotonic()
        got = 0
        while got < length:
            want = min(len(buffer), length - got)
            for stop in (drop_after, pause_after):
                if stop is not None and got < stop:
                    want = min(want, stop - got)
            # One socket read at most, so that what arrived is stored at once.
            n = self.rfile.readinto1(view[:want]) if want else 0
            if not n:
                self.body_read = got
                raise ConnectionDropped("peer closed the connection after %d body bytes" % got)
            got += n
            self.body_read = got
            if sink is None:
                chunks.append(bytes(view[:n]))
            else:
                sink(view[:n])
            if cancel is not None and cancel.is_set():
                raise ConnectionDropped("superseded by a newer request")
            if drop_after is not None and got >= drop_after:
                self.cut_connection()
                raise ConnectionDropped("dropped by rule after %d body bytes" % got)
            if pause_after is not None and got == pause_after:
                pause_after = None
                waiter = cancel if cancel is not None else threading.Event()
                if waiter.wait(rule.pause):
                    raise ConnectionDropped("superseded while paused")
            if rate:
                ahead = got / float(rate) - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)
        self.body_done = True
        return b"".join(chunks) if sink is None else None

    def cut_connection(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def settle_body(self):
        """Before a reply that did not take the body: keep the stream in step."""
        if self.body_done or self.content_length() == 0:
            return
        if self.content_length() < 0 or self.expect_continue:
            self.close_connection = True  # the body will not be sent or cannot be delimited
            return
        self.read_body(sink=lambda v: None)

    def reply(self, status, headers=(), body=b"", rule=None, repeat=1):
        """Sends the reply; the body goes `repeat` times in a row, written as it goes, so that a
        body of gigabytes costs the service no memory."""
        self.settle_body()
        self.send_response(status)
        extra = list(headers)
        if rule is not None:
            extra += rule.headers
            # "{n}" becomes the request's number, so that each answer can set cookies never set before.
            number = str(self.entry.get("request"))
            extra += [("Set-Cookie", c.replace("{n}", number)) for c in rule.set_cookies]
        for name, value in extra:
            self.send_header(name, value)
        if status != 204 and status >= 200:
            self.send_header("Content-Length", str(len(body) * repeat))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.entry["status"] = status
        self.entry["reply_headers"] = [[k, v] for k, v in extra]
        self.write_log()
        self.end_headers()
        if body and self.command != "HEAD":
            block = body * max(1, REPLY_BLOCK // len(body))
            left = len(body) * repeat
            while left > 0:
                piece = block[: min(left, len(block))]
                self.wfile.write(piece)
                left -= len(piece)

    def text_reply(self, status, text, headers=(), rule=None):
        self.entry["note"] = text
        self.reply(
            status,
            [("Content-Type", "text/plain; charset=utf-8")] + list(headers),
            (text + "\n").encode("utf-8"),
            rule,
        )

    # ---- the protocol ---------------------------------------------------

    def route(self, service):
        path = urllib.parse.urlsplit(self.path).path
        kind = classify(self.command, self.headers)
        self.entry["kind"] = kind
        if path != UPLOAD_PATH:
            self.text_reply(404, "No such resource")
            return
        if "Transfer-Encoding" in self.headers:
            self.close_connection = True
            self.text_reply(411, "A Content-Length is required")
            return
        if self.content_length() < 0:
            self.close_connection = True
            self.text_reply(400, "Bad Content-Length")
            return
        user, reason = service.auth.check(
            self.command, self.path, self.headers.get("Authorization")
        )
        if user is None:
            self.entry["note"] = "auth: " + reason
            challenge = service.auth.challenge(stale=reason == "stale")
            rule = service.scenario.pick(
                None, kind, self.command, self.path, self.headers.get("X-File-Md5"), challenge=True
            )
            if rule is not None:
                self.entry["rule"] = rule.index
            self.reply(
                401,
                [("WWW-Authenticate", challenge), ("Content-Type", "text/plain")],
                b"Authentication required\n",
                rule,
            )
            return
        self.entry["user"] = user
        request_number = service.next_authenticated_number()
        self.entry["request"] = request_number

        fields = None
        md5 = self.headers.get("X-File-Md5")
        if kind == "register":
            try:
                body = self.read_body(limit=MAX_FORM_BYTES)
            except ValueError:
                self.close_connection = True
                self.text_reply(413, "A registration form is at most %d bytes" % MAX_FORM_BYTES)
                return
            text, fields = parse_form(body)
            self.entry["body"] = text
            self.entry["form"] = fields
            md5 = fields.get("filehash")

        rule = service.scenario.pick(request_number, kind, self.command, self.path, md5)
        if rule is not None:
            self.entry["rule"] = rule.index
            if rule.delay:
                time.sleep(rule.delay)
            no_body_left = self.body_done or self.content_length() == 0
            if rule.drop_after is not None and (no_body_left or rule.drop_after == 0):
                self.cut_connection()
                raise ConnectionDropped("dropped by rule before the reply")
            if rule.reply is not None:
                if rule.accept_body and not self.body_done:
                    self.read_body(sink=lambda v: None)
                status, headers, body = rule.reply
                self.reply(status, headers, body, rule, rule.repeat)
                return

        if kind == "register":
            self.register(service, user, fields, rule)
        elif kind in ("status", "upload"):
            self.transfer(service, user, kind, md5, rule)
        else:
            self.text_reply(405, "Use POST or PUT", [("Allow", "POST, PUT")], rule)

    def register(self, service, user, fields, rule):
        reason = check_form(fields)
        if reason:
            self.text_reply(400, "Registration refused: " + reason, rule=rule)
            return
        service.store.register(user, fields["filehash"], int(fields["filesize"]), fields)
        self.reply(204, rule=rule)

    def transfer(self, service, user, kind, md5, rule):
        if md5 is None or not MD5_TEXT.fullmatch(md5):
            self.text_reply(400, "X-File-Md5 must be 32 lower-case hexadecimal digits", rule=rule)
            return
        store = service.store
        upload = store.find(user, md5)
        if upload is None:
            self.text_reply(404, "No upload registered with this MD5", rule=rule)
            return
        with store.exclusive(upload, self.connection) as cancel:
            held = store.received(upload)
            if kind == "status":
                if self.content_length() != 0:
                    self.text_reply(400, "A status question has no body", rule=rule)
                elif upload.complete:
                    self.reply(201, rule=rule)
                else:
                    self.entry["held"] = held
                    headers = [("Range", "bytes=0-%d" % (held - 1))] if held else []
                    self.reply(308, headers, rule=rule)
                return
            self.upload(store, upload, held, rule, cancel)

    def upload(self, store, upload, held, rule, cancel):
        m = CONTENT_RANGE.fullmatch(self.headers.get("Content-Range", ""))
        if m is None:
            self.text_reply(400, "Content-Range must read bytes FIRST-LAST/TOTAL", rule=rule)
            return
        first, last, total = (int(g) for g in m.groups())
        if total != upload.size:
            self.text_reply(
                400, "Content-Range total %d, registered size %d" % (total, upload.size), rule=rule
            )
            return
        if first > last or last >= total:
            self.text_reply(416, "Impossible range %d-%d/%d" % (first, last, total), rule=rule)
            return
        if self.content_length() != last - first + 1:
            self.text_reply(
                400, "Content-Length %d does not match the range" % self.content_length(), rule=rule
            )
            return
        if upload.complete:
            self.reply(201, rule=rule)
            return
        if first > held:
            headers = [("Range", "bytes=0-%d" % (held - 1))] if held else []
            self.text_reply(416, "Range starts at %d, only %d held" % (first, held), headers, rule)
            return
        writer = store.open_writer(upload, first)
        try:
            self.read_body(sink=writer.write, rule=rule, cancel=cancel)
        finally:
            writer.close()
        if rule is not None and rule.answer_delay:
            # Every byte is held; the answer keeps the client waiting.
            time.sleep(rule.answer_delay)
        if last + 1 < total:
            held = store.received(upload)
            self.reply(308, [("Range", "bytes=0-%d" % (held - 1))] if held else [], rule=rule)
            return
        if not store.finish(upload):
            self.text_reply(400, "MD5 of the received file differs from X-File-Md5", rule=rule)
            return
        self.reply(201, rule=rule)
