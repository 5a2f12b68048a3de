#!/usr/bin/env python3
"""Uploads by the real program to the reference service: the happy path with its
console output and its requests, a connection cut mid-upload, a client killed
mid-upload and continued, a changed file, a redirect and a cookie."""

import filecmp
import os
import re
import unittest

import reelpost_e2e as e2e
from reelpost_e2e import BANNER, LINE_ERASE, header, progress_lines

MIB = 1 << 20


class HappyPathTest(e2e.UploadTestCase):
    def test_new_upload_prints_sends_and_stores_the_file(self):
        self.start_service()
        size = 3 * MIB + 12345
        video, md5 = self.make_video(size)
        code, out, err = self.upload("clip.avi")
        self.assertEqual((code, err), (0, b""), out[-2000:])
        ident, rest = self.split_new_upload(out, video, size, md5)
        self.assertEqual(ident, 1)
        draws = progress_lines(rest)  # nothing but progress lines after the ID
        self.assertEqual(draws[-1], (size, size, 100))
        self.assertTrue(all(total == size for _, total, _ in draws))
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])

        register, question, upload = self.uploads()
        self.assertEqual(register["kind"], "register")
        self.assertEqual(
            register["body"],
            "description=Along%20the%20river%0Aat%20dusk.&filehash=" + md5
            + "&filename=clip.avi&filesize=%d&tags=running%%2Criver&title=Evening%%20run" % size,
        )
        self.assertEqual(header(register, "Content-Type"), "application/x-www-form-urlencoded")
        self.assertEqual(question["kind"], "status")
        self.assertEqual(header(question, "Content-Length"), "0")
        self.assertEqual(upload["kind"], "upload")
        self.assertEqual(header(upload, "Content-Range"), "bytes 0-%d/%d" % (size - 1, size))
        self.assertEqual(header(upload, "Content-Type"), "application/octet-stream")
        self.assertEqual(header(upload, "Content-Length"), str(size))
        self.assertIsNone(header(upload, "Cookie"))
        for entry in self.service.requests():
            self.assertEqual(header(entry, "User-Agent"), "ReelPost/1.5")
            if entry["method"] == "PUT":
                self.assertEqual(header(entry, "X-File-Md5"), md5)

    def test_a_file_the_service_already_holds_is_not_sent_again(self):
        self.start_service()
        video, md5 = self.make_video(200000)
        self.assertEqual(self.upload(video)[0], 0)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0)
        ident, rest = self.split_new_upload(out, video, 200000, md5)
        self.assertEqual((ident, rest), (2, b""))  # no progress line: nothing was sent
        self.assertEqual([e["kind"] for e in self.uploads()], ["register", "status", "upload", "register", "status"])


class InterruptionTest(e2e.UploadTestCase):
    def test_connection_cut_mid_upload_is_resumed_in_the_same_run(self):
        # Far larger than loopback socket buffers, so that the client is still
        # sending when the connection breaks.
        cut = 4 * MIB
        self.start_service([{"match": {"kind": "upload"}, "drop_after": cut}])
        size = 40 * MIB + 7
        video, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-2000:])
        _, rest = self.split_new_upload(out, video, size, md5)
        m = re.fullmatch(rb"((?:\r[^\r\n]*)*)\n([^\r\n]+)\n((?:\r[^\r\n]*)*)", rest)
        self.assertIsNotNone(m, rest[-1500:])
        before, error, after = m.groups()
        self.assertTrue(progress_lines(before))
        self.assertNotIn(b"Runtime error", error)
        # Socket buffers may have let the meter reach 100 % before the cut; the
        # attempt that sends the rest starts below it and is drawn all the same.
        resumed = progress_lines(after)
        self.assertGreaterEqual(resumed[0][0], cut)
        self.assertEqual(resumed[-1], (size, size, 100))
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))

        kinds = [(e["kind"], e["status"]) for e in self.uploads()]
        self.assertEqual(kinds, [("register", 204), ("status", 308), ("upload", None),
                                 ("status", 308), ("upload", 201)])
        first, second = self.uploads("upload")
        self.assertEqual(first["body_length"], cut)
        self.assertEqual(header(second, "Content-Range"), "bytes %d-%d/%d" % (cut, size - 1, size))
        self.assertEqual(header(second, "Content-Length"), str(size - cut))
        self.assertEqual(second["body_length"], size - cut)
        self.assertEqual(self.program.rows(), [])

    def test_network_failures_are_retried_after_a_pause(self):
        # Twice: libcurl itself repeats a request once when a reused
        # connection dies without an answer.
        self.start_service([
            {"match": {"kind": "register"}, "drop_after": 0, "times": 2},
            {"match": {"kind": "status"}, "drop_after": 0, "times": 2},
        ])
        size = 300000
        video, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1500:])
        summary, measured = self.new_upload_head(video, size, md5)
        # A failed registration writes its error after a newline; a failed
        # status question writes it on the current line.
        m = re.search(re.escape(measured) + rb"\n([^\r\n]+)\nContinuation ID: 1\n([^\r\n]+)\n\r", out)
        self.assertIsNotNone(m, out[-1500:])
        self.assertEqual(m.group(1), m.group(2))  # the same libcurl failure both times
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        for kind in ("register", "status"):
            with self.subTest(kind):
                entries = self.uploads(kind)
                self.assertEqual([e["dropped"] for e in entries], [True, True, False])
                cut, retried = entries[1:]
                # Not a tight loop: about a second, less up to a quarter of jitter.
                self.assertGreaterEqual(retried["time"] - cut["time"], 0.7)

    def test_second_run_of_an_upload_being_sent_is_refused_and_a_killed_run_leaves_no_mark(self):
        held = 2 * MIB
        # Both the first run and the first --continue pause there.
        self.start_service([{"match": {"kind": "upload"}, "pause_after": held, "pause": 600, "times": 2}])
        size = 5 * MIB + 1
        video, md5 = self.make_video(size)
        first = self.start_upload(video)
        part = self.service.partial_file(md5)
        e2e.wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == held, "the pause")
        requests = len(self.service.requests())

        code, out, err = self.program.run("--continue", "1")
        self.assertEqual((code, out, err),
                         (1, BANNER + b"\nRuntime error: Continuation ID is being uploaded by another run.\n", b""))
        self.assertEqual(len(self.service.requests()), requests, "the refused run sent nothing")
        self.assertIsNone(first.poll(), "the first run goes on")
        self.assertEqual(os.path.getsize(part), held)

        # Killed, the first run leaves its row and no mark: a --continue takes the upload up.
        self.split_new_upload(e2e.kill(first), video, size, md5)
        # It holds the mark as a new upload does, and a kill ends it as well.
        resumed = self.program.start("--continue", "1")
        # It sends from where the first stopped and pauses after as many bytes again.
        e2e.wait_for(lambda: os.path.getsize(part) == 2 * held, "the second pause")
        code, out, _ = self.program.run("--continue", "1")
        self.assertEqual(code, 1, out)
        self.assertEqual(out, BANNER + b"\nRuntime error: Continuation ID is being uploaded by another run.\n")
        self.assertIsNone(resumed.poll(), "the resumed run goes on")
        e2e.kill(resumed)
        code, out, err = self.program.run("--continue", "1")
        self.assertEqual((code, err), (0, b""), out[-2000:])
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])

    def test_client_killed_mid_upload_then_listed_and_continued(self):
        held = 3 * MIB
        self.start_service([{"match": {"kind": "upload"}, "pause_after": held, "pause": 600}])
        size = 8 * MIB + 3
        video, md5 = self.make_video(size)
        process = self.start_upload(video)
        part = self.service.partial_file(md5)
        e2e.wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == held, "the pause")
        out = e2e.kill(process)
        ident, _ = self.split_new_upload(out, video, size, md5)
        self.assertEqual(self.program.rows(), [(ident, video, size, md5)])

        code, out, _ = self.program.run("--list")
        listing = b"%d %s %d %s\n" % (ident, video.encode(), size, md5.encode())
        self.assertEqual((code, out), (0, BANNER + e2e.LIST_HEADER + listing + b"\n"))

        code, out, err = self.program.run("--continue", str(ident))
        self.assertEqual((code, err), (0, b""), out[-2000:])
        head = BANNER + b"File: " + video.encode() + b"\n"
        self.assertTrue(out.startswith(head), out[:400])
        rest = out[len(head):]
        erase = rest.index(LINE_ERASE)
        self.assertEqual(progress_lines(rest[:erase])[-1], (size, size, 100))
        rest = rest[erase + len(LINE_ERASE):]
        measured = b"Size: %d\n MD5: %s\n" % (size, md5.encode())
        self.assertTrue(rest.startswith(measured), rest[:300])
        draws = progress_lines(rest[len(measured):])
        self.assertGreaterEqual(draws[0][0], held)
        self.assertEqual(draws[-1], (size, size, 100))
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])
        last = self.uploads("upload")[-1]
        self.assertEqual(header(last, "Content-Range"), "bytes %d-%d/%d" % (held, size - 1, size))
        self.assertEqual(last["status"], 201)

    def test_continue_of_a_changed_file_is_refused_and_keeps_the_row(self):
        self.start_service([{"match": {"kind": "status"}, "reply": {"status": 403}}])
        video, md5 = self.make_video(100000)
        self.assertEqual(self.upload(video)[0], 1)
        rows = self.program.rows()
        self.assertEqual(len(rows), 1)
        for change in (lambda f: f.write(b"!"), lambda f: (f.seek(10), f.write(b"?"))):
            with self.subTest(change=change):
                with open(video, "r+b") as f:
                    change(f)
                count = len(self.service.requests())
                code, out, _ = self.program.run("--continue", str(rows[0][0]))
                self.assertEqual(code, 1)
                head = BANNER + b"File: " + video.encode() + b"\n"
                self.assertTrue(out.startswith(head))
                self.assertTrue(out.endswith(LINE_ERASE + b"\nRuntime error: File contents have changed.\n"), out[-300:])
                self.assertEqual(self.program.rows(), rows)
                self.assertEqual(len(self.service.requests()), count)  # nothing was sent


class SessionBehaviourTest(e2e.UploadTestCase):
    def test_registration_redirect_is_followed_with_the_same_form(self):
        self.start_service([{"match": {"kind": "register"}, "redirect": "/secure/upload.exe?moved=1", "status": 302}])
        video, md5 = self.make_video(300000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1000:])
        first, second = self.uploads("register")
        self.assertEqual((first["status"], second["status"]), (302, 204))
        self.assertEqual((first["path"], second["path"]), ("/secure/upload.exe", "/secure/upload.exe?moved=1"))
        self.assertEqual(second["body"], first["body"])
        self.assertEqual(second["method"], "POST")
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))

    def test_cookie_set_on_registration_is_sent_with_the_transfer(self):
        self.start_service([{"match": {"kind": "register"}, "set_cookies": ["upload_session=a1b2; Path=/secure"]}])
        video, md5 = self.make_video(300000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1000:])
        puts = [e for e in self.service.requests() if e["method"] == "PUT"]
        self.assertEqual(len(puts), 4)  # two challenges, status question, upload
        # The session writes every cookie in the versioned form, with its path and domain.
        expected = '$Version=1; upload_session=a1b2; $Path=/secure; $Domain="127.0.0.1"'
        for entry in puts:
            self.assertEqual(header(entry, "Cookie"), expected)
        self.assertIsNone(header(self.uploads("register")[0], "Cookie"))


if __name__ == "__main__":
    e2e.main()
