#!/usr/bin/env python3
"""The Windows program, run through Wine, against the reference service on the
host: what it prints there (CR LF line ends, paths on drive Z:, no warning about
the permissions of credentials.txt), the happy path, a connection cut and
resumed, a client killed and continued, a changed file and the TLS refusal.

Started as  python3 test_windows.py --reelpost PATH/reelpost.exe
"""

import filecmp
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import proxy_fixture
import reelpost_e2e as e2e
from reelpost_e2e import BANNER, LINE_ERASE, header, progress_lines

MIB = 1 << 20
PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                   "no_proxy", "NO_PROXY")
def manifest_of(exe):
    """The application manifest linked into a PE file: resource type 24 (RT_MANIFEST), name 1,
    where Windows reads it when the program starts; None when there is none."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    for i in range(count):
        name, _, address, _, raw = struct.unpack_from("<8sIIII", data, pe + 24 + optional_size + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        return None

    def child(directory, wanted):
        named, numbered = struct.unpack_from("<HH", data, raw + directory + 12)
        for k in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, raw + directory + 16 + 8 * k)
            if wanted is None or ident == wanted:
                return target & 0x7FFFFFFF
        return None

    names = child(0, 24)
    languages = names is not None and child(names, 1)
    leaf = languages and child(languages, None)
    if not leaf:
        return None
    rva, size = struct.unpack_from("<II", data, raw + leaf)
    return data[raw + rva - address:raw + rva - address + size]


def short_name(folder, name):
    """The 8.3 name Wine gives `name` in `folder`, as cmd's dir /x lists it."""
    done = subprocess.run(["wine", "cmd", "/c", "dir", "/x"], cwd=folder, capture_output=True,
                          timeout=e2e.RUN_TIMEOUT)
    for line in done.stdout.decode(errors="replace").splitlines():
        line = line.rstrip()
        if line.endswith(" " + name):
            return line[: -len(name) - 1].split()[-1]
    raise AssertionError("no short name for %r in %r" % (name, done.stdout))


class WindowsUploadTest(e2e.UploadTestCase):
    def setUp(self):
        if not e2e.WINDOWS:
            self.skipTest("the Windows program's own behaviour")

    def text(self, out):
        """The output with its CR LF line ends checked and made LF, for the shared parsers."""
        self.assertNotRegex(out, rb"(?<!\r)\n", "a line end without CR")
        return out.replace(b"\r\n", b"\n")

    def make_video(self, size, name="clip.avi", seed=1):
        path, md5 = super().make_video(size, name, seed)
        return path, e2e.shown_path(path), md5

    def test_new_upload_prints_with_cr_lf_and_a_drive_path_and_stores_the_file(self):
        self.start_service()
        # Readable by others: a POSIX concern that Windows does not share.
        os.chmod(self.program.path("credentials.txt"), 0o644)
        size = 3 * MIB + 12345
        video, shown, md5 = self.make_video(size)
        code, out, err = self.upload("clip.avi")
        self.assertEqual((code, err), (0, b""), out[-2000:])
        out = self.text(out)
        self.assertTrue(out.startswith(BANNER + b"          Title: "), out[:300])
        self.assertIn(b"           File: " + shown.encode() + b"\n", out)
        ident, rest = self.split_new_upload(out, shown, size, md5)
        self.assertEqual(ident, 1)
        self.assertEqual(progress_lines(rest)[-1], (size, size, 100))
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])
        register = self.uploads("register")[0]
        self.assertIn("&filename=clip.avi&", register["body"])
        # The piped description reaches the service with its own line ends.
        self.assertTrue(register["body"].startswith("description=Along%20the%20river%0Aat%20dusk."),
                        register["body"])

    def test_manifest_lets_paths_past_260_characters_through_and_asks_for_no_elevation(self):
        manifest = manifest_of(e2e.REELPOST)
        self.assertIsNotNone(manifest, "no application manifest in the program")
        root = ElementTree.fromstring(manifest)
        settings = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
        aware = [e.text for e in root.iter(settings + "longPathAware")]
        self.assertEqual(aware, ["true"])
        levels = [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])

    def deep_folder(self, name):
        """A folder under the program's whose files' paths pass 300 characters."""
        folder = os.path.join(self.program.dir, name, *("%s folder %d" % (name * 40, i) for i in range(6)))
        os.makedirs(folder)
        self.assertGreater(len(e2e.shown_path(folder)), 300)
        return folder

    def test_video_past_the_classic_path_limit_is_uploaded_by_each_form_of_its_path(self):
        self.start_service()
        size = 1 * MIB + 17
        cases = [  # (folder name, how the path is typed, what File: shows)
            ("a", lambda path: path, e2e.shown_path),
            ("b", lambda path: os.path.relpath(path, self.program.dir), e2e.shown_path),
            ("c", lambda path: "\\\\?\\" + e2e.shown_path(path),
             lambda path: "\\\\?\\" + e2e.shown_path(path)),
        ]
        for seed, (name, typed, shown) in enumerate(cases, 1):
            with self.subTest(name):
                video = e2e.write_file(os.path.join(self.deep_folder(name), "Long video name.avi"), size, seed)
                md5 = e2e.md5_file(video)
                code, out, err = self.upload(typed(video))
                self.assertEqual((code, err), (0, b""), out[-2000:])
                ident, rest = self.split_new_upload(self.text(out), shown(video), size, md5)
                self.assertEqual(progress_lines(rest)[-1], (size, size, 100))
                self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
                self.assertIn("&filename=Long%20video%20name.avi&", self.uploads("register")[-1]["body"])
                self.assertEqual(self.program.rows(), [])

    def check_listed_then_continued(self, row, shown, size, md5, video):
        """The stored row is listed under the name shown, and --continue finishes its upload."""
        code, out, _ = self.program.run("--list")
        self.assertEqual(code, 0)
        self.assertIn(b"\r\n%d %s %d %s\r\n" % (row[0], shown.encode(), size, md5.encode()), out)
        code, out, err = self.program.run("--continue", str(row[0]))
        self.assertEqual((code, err), (0, b""), out[-2000:])
        self.assertTrue(self.text(out).startswith(BANNER + b"File: " + shown.encode() + b"\n"), out[:500])
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])

    def test_a_name_that_hides_its_text_is_shown_by_its_code_points_and_stored_as_it_is(self):
        # A right-to-left override makes "e\u202enib.exe" read as "eexe.bin"; the others hide.
        self.start_service([{"match": {"kind": "status"}, "reply": {"status": 403}, "times": 1}])
        video, shown, md5 = self.make_video(100000, "e\u202enib.exe\u2028\u200b\u200d\u2060\u2066.avi")
        visible = shown.replace("e\u202enib", "e\\u202enib").replace(
            "\u2028\u200b\u200d\u2060\u2066", "\\u2028\\u200b\\u200d\\u2060\\u2066").encode()
        code, out, err = self.upload(video)
        self.assertEqual(code, 1, out[-2000:] + err[-2000:])
        self.assertIn(b"\r\n           File: " + visible + b"\r\n", out)
        self.assertNotRegex(out, rb"\xe2\x80[\x8b-\x8f\xa8-\xae]|\xe2\x81[\xa0-\xaf]")
        rows = self.program.rows()
        self.assertEqual([row[1] for row in rows], [shown])
        code, out, _ = self.program.run("--list")
        self.assertEqual(code, 0)
        self.assertIn(b"\r\n%d %s 100000 %s\r\n" % (rows[0][0], visible, md5.encode()), out)

    def test_video_past_the_classic_path_limit_is_stored_listed_and_continued_by_its_path(self):
        self.start_service([{"match": {"kind": "status"}, "reply": {"status": 403}, "times": 1}])
        size = 200000
        video = e2e.write_file(os.path.join(self.deep_folder("d"), "clip.avi"), size)
        md5 = e2e.md5_file(video)
        shown = e2e.shown_path(video)
        self.assertEqual(self.upload(video)[0], 1)
        (row,) = self.program.rows()
        self.assertEqual(row[1:], (shown, size, md5))
        self.check_listed_then_continued(row, shown, size, md5, video)

    def test_program_in_a_folder_past_1000_characters_keeps_its_store_and_settings_there(self):
        self.start_service([{"match": {"kind": "status"}, "reply": {"status": 403}}])
        folder = os.path.join(self.program.dir, *("%s %d" % ("deep" * 50, i) for i in range(6)))
        os.makedirs(folder)
        self.assertGreater(len(e2e.shown_path(folder)), 1200)
        for name in ("reelpost.exe", "credentials.txt"):
            shutil.copy2(self.program.path(name), folder)
        copy = self.program.path("copy.db")
        # Started from the short folder: Wine maps no working directory this long to a drive.
        self.program.exe = os.path.join(folder, "reelpost.exe")
        video = e2e.write_file(self.program.path("clip.avi"), 100000)
        shown, md5 = e2e.shown_path(video), e2e.md5_file(video)

        def rows():
            # The host's SQLite takes no path this long: the store is read from a copy.
            shutil.copyfile(os.path.join(folder, "reelpost.db"), copy)
            with sqlite3.connect(copy) as db:
                return db.execute('SELECT "id", "file", "size", "md5" FROM "videos"').fetchall()

        code, out, err = self.upload(video)
        # What Wine says when it cannot start the program shows on standard error.
        self.assertEqual(code, 1, out[-2000:] + err[-2000:])
        self.assertIn(b"\r\nRuntime error: Upload failed, 403\r\n", out, err[-2000:])
        self.assertEqual(rows(), [(1, shown, 100000, md5)])
        code, out, err = self.program.run("--continue", "1")
        self.assertEqual((code, err), (0, b""), out[-2000:])
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(rows(), [])

    def test_video_typed_by_its_short_name_is_shown_stored_listed_and_continued_by_its_long_name(self):
        self.start_service([{"match": {"kind": "status"}, "reply": {"status": 403}, "times": 1}])
        folder = self.program.path("Evening runs by the river")
        os.mkdir(folder)
        size = 300000
        video = e2e.write_file(os.path.join(folder, "Long video name.avi"), size)
        md5 = e2e.md5_file(video)
        typed = os.path.join(self.program.dir, short_name(self.program.dir, "Evening runs by the river"),
                             short_name(folder, "Long video name.avi"))
        self.assertNotEqual(typed, video)
        shown = e2e.shown_path(video)
        code, out, _ = self.upload(typed)
        self.assertEqual(code, 1, out[-2000:])
        self.assertIn(b"           File: " + shown.encode() + b"\n", self.text(out))
        (row,) = self.program.rows()
        self.assertEqual(row[1:], (shown, size, md5))
        self.assertIn("&filename=Long%20video%20name.avi&", self.uploads("register")[-1]["body"])
        self.check_listed_then_continued(row, shown, size, md5, video)

    def test_line_ends_from_outside_reach_a_file_as_one_cr_lf(self):
        # A description with CR LF line ends piped in and echoed in the summary, and a refusal
        # whose header block the service ends in CR LF: each line ends in one CR LF, as Notepad
        # reads it.
        self.start_service([{"match": {"kind": "register"},
                             "reply": {"status": 403, "headers": {"X-Why": "closed"}, "body": "No\r\nuploads"}}])
        video, _, _ = self.make_video(10000)
        code, out, _ = self.program.run(video, self.TITLE, self.TAGS, stdin=b"Along the river\r\nat dusk.\r\n")
        self.assertEqual(code, 1, out[-1000:])
        self.assertNotIn(b"\r\r\n", out)
        self.assertIn(b"    Description: Along the river\r\nat dusk.\r\n", out)
        self.assertIn(b"\r\nX-Why: closed\r\n", out)
        self.assertTrue(out.endswith(b"\r\n----------\r\nNo\r\nuploads\r\n"), out[-300:])
        self.text(out)

    def test_connection_cut_mid_upload_is_resumed_in_the_same_run(self):
        cut = 4 * MIB
        self.start_service([{"match": {"kind": "upload"}, "drop_after": cut}])
        size = 24 * MIB + 7
        video, shown, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-2000:])
        _, rest = self.split_new_upload(self.text(out), shown, size, md5)
        m = re.fullmatch(rb"((?:\r[^\r\n]*)*)\n([^\r\n]+)\n((?:\r[^\r\n]*)*)", rest)
        self.assertIsNotNone(m, rest[-1500:])
        self.assertNotIn(b"Runtime error", m.group(2))
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        first, second = self.uploads("upload")
        self.assertEqual(first["body_length"], cut)
        self.assertEqual(header(second, "Content-Range"), "bytes %d-%d/%d" % (cut, size - 1, size))
        self.assertEqual(self.program.rows(), [])

    def test_credentials_saved_as_unicode_are_read_and_a_nul_left_in_a_line_is_refused(self):
        self.start_service()
        video, _, md5 = self.make_video(100000)
        path = self.program.path("credentials.txt")
        # What Notepad writes for "Unicode": UTF-16 little endian after its byte-order mark.
        with open(path, "wb") as f:
            f.write(b"\xff\xfe" + ("%s\r\n%s\r\nv4\r\noff\r\n" % (e2e.USER, e2e.PASSWORD)).encode("utf-16-le"))
        code, out, err = self.upload(video)
        self.assertEqual((code, err), (0, b""), out[-2000:])
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        requests = len(self.service.requests())

        with open(path, "wb") as f:
            f.write(b"%s\r\ns3\x00cret\r\nv4\r\noff\r\n" % e2e.USER.encode())
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1, out[-2000:])
        self.assertTrue(self.text(out).endswith(
            b"\nRuntime error: Error opening credentials.txt: Line 2 holds a NUL byte\n"), out[-2000:])
        self.assertNotIn(b"Size: ", out, "refused before the file is measured")
        self.assertEqual(len(self.service.requests()), requests, "nothing sent")

    def test_second_run_of_an_upload_being_sent_is_refused_and_a_killed_run_leaves_no_mark(self):
        held = 2 * MIB
        # Both the first run and the first --continue pause there.
        self.start_service([{"match": {"kind": "upload"}, "pause_after": held, "pause": 600, "times": 2}])
        size = 5 * MIB + 1
        video, shown, md5 = self.make_video(size)
        first = self.start_upload(video)
        part = self.service.partial_file(md5)
        e2e.wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == held, "the pause")
        requests = len(self.service.requests())

        code, out, err = self.program.run("--continue", "1")
        self.assertEqual((code, err), (1, b""), out)
        self.assertEqual(self.text(out),
                         BANNER + b"\nRuntime error: Continuation ID is being uploaded by another run.\n")
        self.assertEqual(len(self.service.requests()), requests, "the refused run sent nothing")
        self.assertIsNone(first.poll(), "the first run goes on")
        self.assertEqual(os.path.getsize(part), held)

        # Killed, the first run leaves its row and no mark: a --continue takes the upload up.
        self.split_new_upload(self.text(e2e.kill(first)), shown, size, md5)
        # It holds the mark as a new upload does, and a kill ends it as well.
        resumed = self.program.start("--continue", "1")
        # It sends from where the first stopped and pauses after as many bytes again.
        e2e.wait_for(lambda: os.path.getsize(part) == 2 * held, "the second pause")
        code, out, _ = self.program.run("--continue", "1")
        self.assertEqual(code, 1, out)
        self.assertEqual(self.text(out), BANNER + b"\nRuntime error: Continuation ID is being uploaded by another run.\n")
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
        video, shown, md5 = self.make_video(size)
        process = self.start_upload(video)
        part = self.service.partial_file(md5)
        e2e.wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == held, "the pause")
        ident, _ = self.split_new_upload(self.text(e2e.kill(process)), shown, size, md5)
        self.assertEqual(self.program.rows(), [(ident, shown, size, md5)])

        code, out, _ = self.program.run("--list")
        listing = b"%d %s %d %s\r\n" % (ident, shown.encode(), size, md5.encode())
        self.assertEqual((code, out), (0, (BANNER + e2e.LIST_HEADER).replace(b"\n", b"\r\n") + listing + b"\r\n"))

        code, out, err = self.program.run("--continue", str(ident))
        self.assertEqual((code, err), (0, b""), out[-2000:])
        out = self.text(out)
        self.assertTrue(out.startswith(BANNER + b"File: " + shown.encode() + b"\n"), out[:400])
        # The meter of the transfer comes after the measured digest and goes on from the held part.
        resumed = progress_lines(out.split(b" MD5: %s\n" % md5.encode(), 1)[1])
        self.assertGreaterEqual(resumed[0][0], held)
        self.assertEqual(resumed[-1], (size, size, 100))
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])
        self.assertEqual(header(self.uploads("upload")[-1], "Content-Range"),
                         "bytes %d-%d/%d" % (held, size - 1, size))

    def test_continue_of_a_changed_file_is_refused_and_keeps_the_row(self):
        self.start_service([{"match": {"kind": "status"}, "reply": {"status": 403}}])
        video, shown, _ = self.make_video(100000)
        self.assertEqual(self.upload(video)[0], 1)
        rows = self.program.rows()
        self.assertEqual([row[1] for row in rows], [shown])
        with open(video, "r+b") as f:
            f.seek(10)
            f.write(b"?")
        count = len(self.service.requests())
        code, out, _ = self.program.run("--continue", str(rows[0][0]))
        self.assertEqual(code, 1)
        out = self.text(out)
        self.assertTrue(out.startswith(BANNER + b"File: " + shown.encode() + b"\n"), out[:300])
        self.assertTrue(out.endswith(LINE_ERASE + b"\nRuntime error: File contents have changed.\n"), out[-300:])
        self.assertEqual(self.program.rows(), rows)
        self.assertEqual(len(self.service.requests()), count)

    def test_untrusted_certificate_is_retried_and_never_registered(self):
        folder = tempfile.mkdtemp(prefix="reelpost-tls-")
        self.addCleanup(shutil.rmtree, folder)
        cert, key = e2e.self_signed_certificate(folder)
        self.start_service(tls=(cert, key))
        video, shown, md5 = self.make_video(10000)
        # Neither the environment's trust settings nor OpenSSL's folders may add a root.
        os.environ["SSL_CERT_FILE"] = cert
        os.environ["CURL_CA_BUNDLE"] = cert
        self.addCleanup(os.environ.pop, "SSL_CERT_FILE")
        self.addCleanup(os.environ.pop, "CURL_CA_BUNDLE")
        process = self.start_upload(video)
        e2e.wait_for(lambda: len(self.service.events()) >= 3, "three handshakes")
        out = self.text(e2e.kill(process))
        self.assertEqual(self.service.requests(), [])
        self.assertTrue(all(e["event"] == "tls_error" for e in self.service.events()))
        summary, measured = self.new_upload_head(shown, 10000, md5)
        self.assertTrue(out.startswith(summary), out[:500])
        errors = [line for line in out[out.index(measured) + len(measured):].split(b"\n") if line]
        self.assertGreaterEqual(len(errors), 2)
        self.assertEqual(len(set(errors)), 1, errors)
        self.assertEqual(self.program.rows(), [])

    def clear_proxy_variables(self):
        saved = {name: os.environ.pop(name) for name in PROXY_VARIABLES if name in os.environ}
        self.addCleanup(os.environ.update, saved)
        for name in PROXY_VARIABLES:
            self.addCleanup(os.environ.pop, name, None)

    def untrusted_service(self):
        folder = tempfile.mkdtemp(prefix="reelpost-tls-")
        self.addCleanup(shutil.rmtree, folder)
        self.start_service(tls=e2e.self_signed_certificate(folder))
        return self.service

    @proxy_fixture.writes_system_proxy_settings
    def test_https_goes_through_the_proxy_that_the_variable_or_the_system_names(self):
        """Through the tunnel, the refusal of a certificate outside the built-in store proves the
        path. The service is named service.test, which squid knows (a loopback address never goes
        through a proxy)."""
        self.clear_proxy_variables()
        squid = proxy_fixture.Squid(self)
        service = self.untrusted_service()
        video, _, _ = self.make_video(10000)
        for how in ("variable", "system"):
            if how == "variable":
                os.environ["HTTPS_PROXY"] = squid.url()
            else:
                os.environ.pop("HTTPS_PROXY")
                proxy_fixture.write_system_proxy_settings(self, "127.0.0.1:%d" % squid.port, "127.0.0.1")
            host = proxy_fixture.PROXIED_NAME
            self.program.url = "https://%s:%d/secure/upload.exe" % (host, service.port)
            before = len(service.events())
            process = self.start_upload(video)
            e2e.wait_for(lambda: len(service.events()) >= before + 2, "two handshakes through the proxy")
            out = self.text(e2e.kill(process))
            self.assertGreaterEqual(squid.logged("CONNECT %s:%d" % (host, service.port), 2), 2, how)
            self.assertIn(b"SSL peer certificate or SSH remote key was not OK", out)
        self.assertEqual(service.requests(), [])
        self.assertTrue(all(e["event"] == "tls_error" for e in service.events()))

    def test_a_proxy_that_refuses_its_authentication_ends_the_run(self):
        self.clear_proxy_variables()
        squid = proxy_fixture.Squid(self, "basic,digest")
        self.start_service()
        self.program.url = "https://%s:%d/secure/upload.exe" % (proxy_fixture.PROXIED_NAME, self.service.port)
        self.make_video(10000)
        # Without credentials in the URL the user's own logon is offered (NTLM, Negotiate), which
        # this proxy does not take either.
        for user_info in ("proxyuser:wrong-pw@", ""):
            os.environ["HTTPS_PROXY"] = squid.url(user_info)
            code, out, err = self.upload("clip.avi")
            out = self.text(out)
            self.assertEqual((code, err), (1, b""), out[-800:])
            self.assertTrue(out.endswith(
                b"\nRuntime error: Register upload failed, the proxy refused the connection: 407 "
                b"(it offered Basic, Digest)\n"), out[-800:])
            self.assertNotIn(b"wrong-pw", out)
            self.assertEqual(self.program.rows(), [])


if __name__ == "__main__":
    e2e.main()
