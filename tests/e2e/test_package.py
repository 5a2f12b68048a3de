#!/usr/bin/env python3
"""The Windows release archive as a user gets it: scripts/package writes the zip
and its SHA-256 sum; unpacked into a fresh folder, the program runs from there
through Wine, keeps reelpost.db beside itself and uploads a file with a Cyrillic
name to the reference service.

Started as  python3 test_package.py --reelpost TREE/reelpost.exe
"""

import hashlib
import os
import subprocess
import tempfile
import unittest
import urllib.parse
import zipfile

import reelpost_e2e as e2e
from reelpost_e2e import BANNER, USAGE

PACKAGE = os.path.join(e2e.ROOT, "scripts", "package")


class WindowsPackageTest(unittest.TestCase):
    def setUp(self):
        if not e2e.WINDOWS:
            self.skipTest("the Windows package")
        tmp = tempfile.TemporaryDirectory(prefix="reelpost-package-")
        self.addCleanup(tmp.cleanup)
        self.tmp = os.path.realpath(tmp.name)
        dist = os.path.join(self.tmp, "dist")
        done = subprocess.run([PACKAGE, "--windows", os.path.dirname(e2e.REELPOST), "--out", dist],
                              capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        (self.zip,) = [os.path.join(dist, n) for n in os.listdir(dist) if n.endswith("-windows-x86_64.zip")]
        (sums,) = [os.path.join(dist, n) for n in os.listdir(dist) if n.endswith(".sha256")]
        with open(sums) as f:
            self.sums = f.read()
        self.folder = os.path.join(self.tmp, "unpacked")
        with zipfile.ZipFile(self.zip) as z:
            self.names = sorted(z.namelist())
            z.extractall(self.folder)
        self.exe = os.path.join(self.folder, "reelpost.exe")
        self.elsewhere = os.path.join(self.tmp, "elsewhere")
        os.mkdir(self.elsewhere)

    def run_program(self, *args, stdin=b"", env=None):
        done = subprocess.run(["wine", self.exe] + list(args), cwd=self.elsewhere, input=stdin,
                              capture_output=True, timeout=e2e.RUN_TIMEOUT,
                              env=dict(os.environ, LANG="C.UTF-8", **(env or {})))
        return done.returncode, done.stdout, done.stderr

    def test_archive_holds_the_program_its_readme_and_an_example_and_its_sum(self):
        self.assertEqual(self.names, ["README.txt", "credentials.txt.example", "reelpost.exe"])
        self.assertRegex(os.path.basename(self.zip), r"^reelpost-\d+(\.\d+)+-windows-x86_64\.zip$")
        with open(self.zip, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        self.assertIn("%s  %s\n" % (digest, os.path.basename(self.zip)), self.sums)
        for name in ("README.txt", "credentials.txt.example"):
            with open(os.path.join(self.folder, name), "rb") as f:
                text = f.read()
            self.assertNotRegex(text, rb"(?<!\r)\n", name + " has line ends Notepad shows")
        with open(os.path.join(self.folder, "README.txt"), "rb") as f:
            self.assertIn(b"REELPOST_UPLOAD_URL", f.read())

    def test_unpacked_program_prints_its_usage_and_keeps_its_store_beside_itself(self):
        code, out, err = self.run_program()
        self.assertEqual((code, out, err), (2, (BANNER + USAGE).replace(b"\n", b"\r\n"), b""))
        code, _, _ = self.run_program("--list")
        self.assertEqual(code, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "reelpost.db")))
        self.assertEqual(os.listdir(self.elsewhere), [])

    def test_unpacked_program_uploads_a_file_with_a_cyrillic_name(self):
        with open(os.path.join(self.folder, "credentials.txt"), "wb") as f:
            f.write(b"alice\r\ns3cret\r\nv4\r\noff\r\n")  # as Notepad writes it
        name = "\u0432\u0438\u0434\u0435\u043e.avi"  # видео.avi
        video = e2e.write_file(os.path.join(self.elsewhere, name), 2 * 1024 * 1024 + 5)
        md5 = e2e.md5_file(video)
        service = e2e.ServiceProcess(os.path.join(self.tmp, "service"))
        service.start()
        self.addCleanup(service.stop)
        code, out, err = self.run_program(video, "Cyrillic", "ab,cd", stdin=b"From the package.",
                                          env={"REELPOST_UPLOAD_URL": service.url})
        self.assertEqual((code, err), (0, b""), out[-2000:])
        self.assertIn(b"File: " + e2e.shown_path(video).encode() + b"\r\n", out)
        with open(service.stored_file(md5), "rb") as stored, open(video, "rb") as original:
            self.assertTrue(stored.read() == original.read(), "the stored copy differs")
        (register,) = [e for e in service.requests() if e["kind"] == "register" and e["user"]]
        form = dict(urllib.parse.parse_qsl(register["body"]))
        self.assertEqual(form["filename"], name)
        self.assertEqual(form["description"], "From the package.")
        code, out, _ = self.run_program("--list")
        self.assertEqual(code, 0)
        self.assertNotIn(md5.encode(), out)


if __name__ == "__main__":
    e2e.main()
