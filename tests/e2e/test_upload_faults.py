#!/usr/bin/env python3
"""How the real program meets the service's refusals and temporary conditions:
out of space with and without Retry-After, registrations that fail (no row),
transfers that fail (the row stays), replies the transfer cannot use, answers
that cannot be read at all (retried after the back-off)."""

import re
import unittest

import proxy_fixture
import reelpost_e2e as e2e
from reelpost_e2e import header

FAILURE = re.compile(rb"\nRuntime error: (Register upload|Upload) failed, (\d+)\n----------\n(.*)\n----------\n(.*)\n", re.S)


class FailureReportTest(e2e.UploadTestCase):
    def check_report(self, out, stage, status, body, header_line=None):
        m = FAILURE.search(out)
        self.assertIsNotNone(m, out[-1500:])
        self.assertEqual(m.end(), len(out), out[-1500:])
        self.assertEqual((m.group(1), int(m.group(2)), m.group(4)), (stage, status, body))
        headers = m.group(3)
        for line in headers.split(b"\r\n")[:-1]:
            self.assertRegex(line, rb"^[!-9;-~]+: ")
        self.assertTrue(headers.endswith(b"\r\n"), headers)
        if header_line:
            self.assertIn(header_line + b"\r\n", headers)
        return headers


class UnreadableAnswerTest(e2e.UploadTestCase):
    def test_an_answer_that_cannot_be_read_is_retried_after_the_back_off(self):
        """A raw service that answers every request with bytes that are no HTTP answer; each
        line says what happened."""
        for mode in ("long-header", "http09", "status-2040"):
            with self.subTest(mode):
                self.program = e2e.Program(self)
                service = proxy_fixture.HostilePeer(self, mode, self.program.dir)
                self.program.url = service.url(path="/secure/upload.exe")
                video, _ = self.make_video(10000)
                out = service.retried_upload(self, video)
                self.assertGreaterEqual(out.count(b"\nThe service's answer could not be read (Weird server reply)\n"),
                                        2, out[-800:])
                self.assertNotIn(b"Runtime error", out)


class RegistrationFailureTest(FailureReportTest):
    def test_refused_registrations_leave_no_row(self):
        cases = [
            ("forbidden", {"reply": {"status": 403, "headers": {"X-Why": "closed"}, "body": "No uploads today"}},
             403, b"No uploads today", b"X-Why: closed"),
            ("500 with Warning", {"reply": {"status": 500, "headers": {"Warning": "199 - disk broken"}, "body": "err"}},
             500, b"err", b"Warning: 199 - disk broken"),
            ("200 of another letter case",
             {"reply": {"status": 200, "headers": {"Content-Type": "Application/x-httpd-php5-cgi"}, "body": ""}},
             200, b"", b"Content-Type: Application/x-httpd-php5-cgi"),
            ("303 to a GET", {"redirect": "/secure/upload.exe?form=1", "status": 303},
             405, b"Use POST or PUT\n", b"Allow: POST, PUT"),
        ]
        for name, rule, status, body, line in cases:
            with self.subTest(name):
                rule = dict(rule, match={"kind": "register"})
                self.start_service([rule])
                video, md5 = self.make_video(10000)
                code, out, _ = self.upload(video)
                self.assertEqual(code, 1)
                self.check_report(out, b"Register upload", status, body, line)
                self.assertNotIn(b"Continuation ID", out)
                self.assertEqual(self.program.rows(), [])
                self.assertEqual(self.uploads("status"), [])
                self.service.stop()

    def test_wrong_password_fails_the_registration(self):
        self.start_service()
        self.program.write_credentials([e2e.USER, "wrong", "v4", "off"])
        video, _ = self.make_video(10000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1)
        headers = self.check_report(out, b"Register upload", 401, b"Authentication required\n")
        self.assertIn(b"WWW-Authenticate: Digest realm=", headers)
        self.assertEqual(self.program.rows(), [])
        self.assertEqual([e["status"] for e in self.service.requests()], [401, 401])


class TransferFailureTest(FailureReportTest):
    def run_failing(self, rules, size=10000):
        self.start_service(rules)
        video, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1, out[-1000:])
        self.assertIn(b"Continuation ID: 1\n", out)
        self.assertEqual(self.program.rows(), [(1, video, size, md5)])
        return video, md5, out

    def test_refused_status_question_keeps_the_row(self):
        _, _, out = self.run_failing([{"match": {"kind": "status"}, "reply": {"status": 403, "body": "quota"}}])
        self.check_report(out, b"Upload", 403, b"quota")
        self.assertEqual(self.uploads("upload"), [])

    def test_out_of_space_without_retry_after_fails(self):
        _, _, out = self.run_failing([{"match": {"kind": "status"}, "reply": {"status": 413, "body": "full"}}])
        self.check_report(out, b"Upload", 413, b"full")

    def test_a_308_to_an_upload_fails(self):
        rule = {"match": {"kind": "upload"}, "accept_body": True,
                "reply": {"status": 308, "headers": {"Range": "bytes=0-99"}}}
        _, _, out = self.run_failing([rule])
        self.check_report(out, b"Upload", 308, b"", b"Range: bytes=0-99")
        self.assertEqual(len(self.uploads("upload")), 1)

    def test_a_range_beyond_the_file_fails_instead_of_repeating(self):
        rule = {"match": {"kind": "status"}, "reply": {"status": 308, "headers": {"Range": "bytes=0-9999"}}}
        _, _, out = self.run_failing([rule], size=10000)
        self.check_report(out, b"Upload", 308, b"", b"Range: bytes=0-9999")
        self.assertEqual(self.uploads("upload"), [])
        self.assertEqual(len(self.uploads("status")), 1)

    def test_failed_transfer_can_be_continued_later(self):
        video, md5, _ = self.run_failing([{"match": {"kind": "status"}, "reply": {"status": 403}}], size=400000)
        code, out, _ = self.program.run("--continue", "1")
        self.assertEqual(code, 0, out[-1000:])
        self.assertEqual(self.program.rows(), [])
        with open(self.service.stored_file(md5), "rb") as stored, open(video, "rb") as source:
            self.assertEqual(stored.read(), source.read())


class OutOfSpaceTest(e2e.UploadTestCase):
    def test_retry_after_is_waited_and_the_upload_goes_on(self):
        rule = {"match": {"kind": "status"}, "reply": {"status": 413, "headers": {"Retry-After": "1"}}}
        self.start_service([rule])
        size = 500000
        video, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1000:])
        _, rest = self.split_new_upload(out, video, size, md5)
        message = b"Server currently out of space, retrying in 1 seconds...\n"
        self.assertTrue(rest.startswith(message), rest[:200])
        self.assertEqual(e2e.progress_lines(rest[len(message):])[-1], (size, size, 100))
        statuses = [(e["kind"], e["status"]) for e in self.uploads()]
        self.assertEqual(statuses, [("register", 204), ("status", 413), ("status", 308), ("upload", 201)])
        first, second = self.uploads("status")
        self.assertGreaterEqual(second["time"] - first["time"], 0.9)

    def test_retry_after_as_a_date_is_waited_a_second(self):
        rule = {"match": {"kind": "status"},
                "reply": {"status": 413, "headers": {"Retry-After": "Wed, 21 Oct 2026 07:28:00 GMT"}}}
        self.start_service([rule])
        video, md5 = self.make_video(20000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1000:])
        self.assertIn(b"\nServer currently out of space, retrying in 1 seconds...\n", out)
        first, second = self.uploads("status")[:2]
        self.assertGreaterEqual(second["time"] - first["time"], 0.9)
        self.assertEqual(header(self.uploads("upload")[0], "X-File-Md5"), md5)


class CutUploadTest(e2e.UploadTestCase):
    def test_an_upload_cut_while_progressing_is_resumed_at_once(self):
        # At 1 MB/s the first upload runs for about two seconds before the cut.
        rule = {"match": {"kind": "upload"}, "rate": 1000000, "drop_after": 2500000}
        self.start_service([rule])
        size = 3000000
        video, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1000:])
        cut, resumed = self.uploads("upload")
        self.assertTrue(cut["dropped"])
        question = [e for e in self.uploads("status") if e["time"] > cut["time"]][0]
        cut_at = cut["time"] + cut["elapsed"]
        self.assertGreater(cut_at - cut["time"], 1.0)
        self.assertLess(question["time"] - cut_at, 0.5, "asked again at once")
        self.assertLess(resumed["time"] - question["time"], 0.5, "sent the rest at once")
        self.assertEqual(header(resumed, "Content-Range"), "bytes 2500000-2999999/3000000")


# A progress line's speed in bytes per second, as the line shows it.
SPEED = re.compile(rb"% (\d+(?:\.\d+)?) ([KMG]?)B/s")
UNIT = {b"": 1, b"K": 1 << 10, b"M": 1 << 20, b"G": 1 << 30}


def speeds(lines):
    return [float(m.group(1)) * UNIT[m.group(2)] for m in SPEED.finditer(lines)]


class MeterAcrossAttemptsTest(e2e.UploadTestCase):
    def test_an_attempt_below_a_meter_at_100_percent_draws_again(self):
        size = 1 << 20
        cases = [
            # The whole body sent, then refused: the service keeps nothing.
            ("413 after the whole body",
             {"match": {"kind": "upload"}, "accept_body": True,
              "reply": {"status": 413, "headers": {"Retry-After": "1"}}},
             b"Server currently out of space, retrying in 1 seconds...\n", 0),
            # The body fits the socket buffers: libcurl has handed it all over when the cut comes.
            ("cut near the end", {"match": {"kind": "upload"}, "drop_after": size - 1000}, None, size - 1000),
        ]
        for name, rule, message, held in cases:
            with self.subTest(name):
                self.start_service([rule, {"match": {"kind": "upload", "nth": 2}, "rate": 2000000}])
                video, md5 = self.make_video(size)
                code, out, _ = self.upload(video)
                self.assertEqual(code, 0, out[-1000:])
                _, rest = self.split_new_upload(out, video, size, md5)
                if message:
                    # Written to a file, the message follows the meter on its line, as ever.
                    first, _, second = rest.partition(message)
                    self.assertEqual(e2e.progress_lines(first)[-1], (size, size, 100))
                else:
                    m = re.fullmatch(rb"((?:\r[^\r\n]*)*)\n([^\r\n]+)\n((?:\r[^\r\n]*)*)", rest)
                    self.assertIsNotNone(m, rest[-1500:])
                    second = m.group(3)
                resumed = e2e.progress_lines(second)
                self.assertTrue(resumed, "the new attempt is drawn: %r" % rest[-600:])
                self.assertGreaterEqual(resumed[0][0], held)
                self.assertEqual(resumed[-1], (size, size, 100))
                self.assertEqual(header(self.uploads("upload")[-1], "Content-Range"),
                                 "bytes %d-%d/%d" % (held, size - 1, size))
                self.service.stop()

    def test_speed_after_continue_counts_only_the_bytes_this_run_sends(self):
        # Far more held than the socket buffers can take in at once, which the first seconds of
        # the resumed upload fill at loopback speed.
        held, size, rate = 16 << 20, 24 << 20, 2 << 20
        self.start_service([
            {"match": {"kind": "upload"}, "drop_after": held},
            # The first run ends after the cut, with its row kept.
            {"match": {"kind": "status", "nth": 2}, "reply": {"status": 403}},
            {"match": {"kind": "upload", "nth": 2}, "rate": rate},
        ], extra=("--receive-buffer", "65536"))
        video, md5 = self.make_video(size)
        self.assertEqual(self.upload(video)[0], 1)
        code, out, _ = self.program.run("--continue", "1")
        self.assertEqual(code, 0, out[-1000:])
        measured = b"Size: %d\n MD5: %s\n" % (size, md5.encode())
        lines = out[out.index(measured) + len(measured):]
        self.assertGreaterEqual(e2e.progress_lines(lines)[0][0], held)
        shown = [s for s in speeds(lines) if s > 0]
        self.assertTrue(shown, lines[-300:])
        # Counting the 16 MiB the service held before the run, the first second shows 16 MiB/s
        # and more.
        self.assertLess(max(shown), held / 2, lines[-1000:])

if __name__ == "__main__":
    e2e.main()
