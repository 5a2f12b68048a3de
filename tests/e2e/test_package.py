#!/usr/bin/env python3
"""The Windows release archive as a user gets it: scripts/package writes the zip
and its SHA-256 sum; unpacked into a fresh folder, the program runs from there
through Wine, keeps reelpost.db beside itself and uploads a file with a Cyrillic
name to the reference service.

Started as  python3 test_package.py --reelpost TREE/reelpost.exe
"""

import hashlib
import os
import re
import shutil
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

    def test_every_command_prompt_line_of_the_readme_runs_as_shown(self):
        """Each "> " line of README.txt, in its order, in one Command Prompt session, with the
        user's profile a folder of the test's own; the "PS> " lines wait for a PowerShell, which
        Wine does not have."""
        with open(os.path.join(self.folder, "README.txt"), "rb") as f:
            readme = f.read().decode("utf-8")
        commands = re.findall(r"^ +> (.+?)\r$", readme, re.M)
        self.assertGreaterEqual(len(commands), 8, commands)
        self.assertIn("PS> .\\reelpost.exe --list", readme)

        profile = os.path.join(self.tmp, "profile")
        shutil.copytree(self.folder, os.path.join(profile, "reelpost"))
        program = os.path.join(profile, "reelpost")
        os.mkdir(os.path.join(profile, "Videos"))
        video = e2e.write_file(os.path.join(profile, "Videos", "Evening run.mp4"), 1024 * 1024 + 3)
        md5 = e2e.md5_file(video)
        with open(os.path.join(program, "description.txt"), "wb") as f:
            f.write(b"Along the river\r\nat dusk.\r\n")
        # What the user saves in Notepad as "Unicode": UTF-16 LE with its byte-order mark.
        filled = os.path.join(self.tmp, "filled-in.txt")
        with open(filled, "wb") as f:
            f.write("alice\r\ns3cret\r\nv4\r\noff\r\n".encode("utf-16"))
        # The first transfer is refused, so that an unfinished upload is there to resume.
        service = e2e.ServiceProcess(os.path.join(self.tmp, "service"),
                                     scenario=[{"match": {"kind": "status"}, "reply": {"status": 403}}])
        service.start()
        self.addCleanup(service.stop)

        batch = ["@echo off", "set USERPROFILE=" + e2e.shown_path(profile)]
        for i, command in enumerate(commands):
            if command.startswith("setx "):
                # It writes the user's registry, which every Wine test shares: not run here.
                continue
            batch.append(command.replace("https://upload.example.net/secure/upload.exe", service.url))
            batch.append("echo [%d exit %%errorlevel%%]" % i)
            if command.startswith("copy credentials.txt.example"):
                batch.append("copy /y " + e2e.shown_path(filled) + " credentials.txt > nul")
        script = os.path.join(self.tmp, "readme.bat")
        with open(script, "wb") as f:
            f.write("\r\n".join(batch).encode() + b"\r\n")
        env = dict(os.environ, LANG="C.UTF-8")
        env.pop("REELPOST_UPLOAD_URL", None)
        done = subprocess.run(["wine", "cmd", "/c", e2e.shown_path(script)], cwd=self.elsewhere,
                              input=b"Typed at the prompt.\r\n\r\n\r\n", capture_output=True,
                              timeout=5 * e2e.RUN_TIMEOUT, env=env)
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        codes = {int(i): int(code) for i, code in re.findall(r"\[(\d+) exit (\d+)\]", out)}
        expected = {}
        for i, command in enumerate(commands):
            if command.startswith("setx "):
                continue
            # The typed upload is the one whose transfer the service refuses once.
            expected[i] = 1 if command.endswith("running,river") else 0
        self.assertEqual(codes, expected, out[-3000:])
        self.assertIn("Continuation ID: 1\n", out)
        self.assertIn("File: " + e2e.shown_path(video) + "\n", out)

        registered = [dict(urllib.parse.parse_qsl(e["body"])) for e in service.requests()
                      if e["kind"] == "register" and e["user"]]
        self.assertEqual([(r["title"], r["tags"], r["filename"], r["description"]) for r in registered],
                         [("Evening run", "running,river", "Evening run.mp4", "Typed at the prompt."),
                          ("Evening run", "running,river", "Evening run.mp4", "Along the river\r\nat dusk.")])
        with open(service.stored_file(md5), "rb") as stored, open(video, "rb") as original:
            self.assertTrue(stored.read() == original.read(), "the stored copy differs")
        # --continue 1 finished the refused upload, so the closing --list has nothing left.
        self.assertTrue(out.endswith(e2e.LIST_HEADER.decode() + "\n[%d exit 0]\n" % (len(commands) - 1)),
                        out[-1000:])


if __name__ == "__main__":
    e2e.main()
