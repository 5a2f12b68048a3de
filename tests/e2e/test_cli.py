#!/usr/bin/env python3
"""The command line of the real program: modes, usage, input checks before any
work, the store created by --list, and files that cannot be read."""

import os
import sqlite3
import subprocess
import unittest

import reelpost_e2e as e2e
from reelpost_e2e import BANNER, CREATE_TABLE, LIST_HEADER, USAGE, Program

# Nothing listens here: a test that got as far as the network would fail loudly.
UNUSED_URL = "http://127.0.0.1:9/secure/upload.exe"


class UsageTest(unittest.TestCase):
    def test_arguments_that_match_no_mode_print_the_usage(self):
        cases = {
            "none": [],
            "help": ["--help"],
            "one other": ["clip.avi"],
            "two without --continue": ["--list", "1"],
            "four": ["clip.avi", "title", "ab,cd", "extra"],
            "--list twice": ["--list", "--list", "--list", "--list"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                program = Program(self)
                before = sorted(os.listdir(program.dir))
                code, out, err = program.run(*args)
                self.assertEqual((code, out, err), (2, BANNER + USAGE, b""))
                self.assertEqual(sorted(os.listdir(program.dir)), before)


class InputCheckTest(unittest.TestCase):
    def run_refused(self, title, tags):
        """Runs a new upload whose standard input stays open and unwritten."""
        program = Program(self)
        program.url = UNUSED_URL
        video = e2e.write_file(program.path("clip.avi"), 1000)
        process = program.start(video, title, tags, stdin=None)
        try:
            out, err = process.communicate(timeout=e2e.RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            self.fail("the program waited for standard input")
        self.assertFalse(os.path.exists(program.path("reelpost.db")))
        return process.returncode, out, err

    def test_title_of_101_bytes_is_refused_before_the_description(self):
        code, out, err = self.run_refused("t" * 101, "ab,cd")
        message = b"\nRuntime error: Title exceeds 100 characters, or contains < or >\n"
        self.assertEqual((code, out, err), (1, BANNER + message, b""))

    def test_bad_tags_are_refused_before_the_description(self):
        message = (
            b"\nRuntime error: Tags exceeds 500 characters, or contains < or >, or one tag is not "
            b"between 2 and 30 characters in length\n"
        )
        for tags in ("a,bc", "ab,<cd>", "x" * 31, ",".join(["abcd"] * 101)):
            with self.subTest(tags=tags[:40]):
                self.assertEqual(self.run_refused("title", tags), (1, BANNER + message, b""))

    def test_description_over_5000_bytes_is_refused(self):
        program = Program(self)
        program.url = UNUSED_URL
        video = e2e.write_file(program.path("clip.avi"), 1000)
        code, out, _ = program.run(video, "title", "ab", stdin=b"  " + b"d" * 5001 + b"\n")
        message = b"\nRuntime error: Description exceeds 5000 characters, or contains < or >\n"
        self.assertEqual((code, out), (1, BANNER + message))


class ListTest(unittest.TestCase):
    def test_list_on_a_fresh_directory_creates_the_store(self):
        program = Program(self)
        code, out, err = program.run("--list")
        self.assertEqual((code, out, err), (0, BANNER + LIST_HEADER + b"\n", b""))
        with sqlite3.connect(program.path("reelpost.db")) as db:
            self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 1)
            sql = db.execute("SELECT sql FROM sqlite_master WHERE name = 'videos'").fetchone()[0]
            self.assertEqual(sql, CREATE_TABLE)
            self.assertEqual(db.execute('SELECT count(*) FROM "videos"').fetchone()[0], 0)

    def test_list_runs_from_another_directory_and_uses_the_programs(self):
        program = Program(self)
        elsewhere = program.path("elsewhere")
        os.mkdir(elsewhere)
        out = subprocess.run([program.exe, "--list"], cwd=elsewhere, capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=e2e.RUN_TIMEOUT)
        self.assertEqual(out.returncode, 0)
        self.assertTrue(os.path.exists(program.path("reelpost.db")))
        self.assertFalse(os.path.exists(os.path.join(elsewhere, "reelpost.db")))

    def test_list_shows_the_stored_rows(self):
        program = Program(self)
        program.run("--list")
        with sqlite3.connect(program.path("reelpost.db")) as db:
            db.execute("INSERT INTO videos(file, size, md5) VALUES('/v/a b.avi', 5368709120, 'ab')")
            db.execute("INSERT INTO videos(file, size, md5) VALUES('/v/c.avi', 7, 'cd')")
        code, out, _ = program.run("--list")
        rows = b"1 /v/a b.avi 5368709120 ab\n2 /v/c.avi 7 cd\n"
        self.assertEqual((code, out), (0, BANNER + LIST_HEADER + rows + b"\n"))


class UnreadableVideoTest(unittest.TestCase):
    def summary(self, program, video):
        return (
            BANNER
            + b"          Title: A title\n"
            + b"           Tags: ab, cd\n"
            + b"    Description: Two lines\r\nof text\n"
            + b"           File: "
            + video.encode()
            + b"\n"
        )

    def run_upload(self, name, make):
        program = Program(self)
        program.url = UNUSED_URL
        video = program.path(name)
        make(video)
        code, out, err = program.run(name, "A title", "ab, cd", stdin=b"\n Two lines\r\nof text \n\n")
        return program, video, code, out, err

    def test_missing_video(self):
        program, video, code, out, err = self.run_upload("missing.avi", lambda p: None)
        failure = b"\nRuntime error: Could not get file contents.\n"
        self.assertEqual((code, out, err), (1, self.summary(program, video) + failure, b""))
        self.assertEqual(program.rows(), [])

    def test_empty_video(self):
        program, video, code, out, err = self.run_upload("empty.avi", lambda p: open(p, "wb").close())
        self.assertEqual(code, 1)
        self.assertTrue(out.startswith(self.summary(program, video)), out)
        self.assertTrue(out.endswith(b"\nRuntime error: Could not get file contents.\n"), out)
        self.assertNotIn(b"Size:", out)
        self.assertEqual(program.rows(), [])


class CredentialsTest(unittest.TestCase):
    def test_a_credentials_file_others_can_read_is_warned_about(self):
        program = Program(self)
        program.url = UNUSED_URL
        not_found = b"\nRuntime error: Continuation ID not found.\n"
        for mode, warned in ((0o600, False), (0o640, True), (0o604, True), (0o400, False)):
            with self.subTest(mode=oct(mode)):
                os.chmod(program.path("credentials.txt"), mode)
                code, out, _ = program.run("--continue", "1")
                self.assertEqual(code, 1)
                self.assertTrue(out.startswith(BANNER) and out.endswith(not_found), out)
                middle = out[len(BANNER):-len(not_found)]
                if warned:
                    self.assertRegex(middle, rb"^Warning: credentials.txt [^\n]*\n$")
                else:
                    self.assertEqual(middle, b"")

    def test_missing_credentials_file(self):
        program = Program(self)
        program.url = UNUSED_URL
        os.remove(program.path("credentials.txt"))
        code, out, _ = program.run("--continue", "1")
        message = b"\nRuntime error: Error opening credentials.txt: No such file or directory\n"
        self.assertEqual((code, out), (1, BANNER + message))


    def test_a_credentials_file_that_fails_to_read_is_reported(self):
        # A disk error, at the first read or at one after the first line, is no end of the file:
        # the fields read so far would be taken for all of it.
        if e2e.FAILING_READS is None or e2e.WINDOWS:
            self.skipTest("disk errors are made on Linux, under failing_reads")
        program = Program(self)
        program.url = UNUSED_URL
        path = program.path("credentials.txt")
        # The C library reads a file in blocks of its st_blksize: a password of the longest line
        # allowed puts the last lines in a later read where blocks are 4 KiB.
        block = os.stat(path).st_blksize
        for password, offset in ((e2e.PASSWORD, 0), ("p" * 4095, block)):
            with self.subTest(offset=offset):
                program.write_credentials([e2e.USER, password, "v4", "off"])
                if offset >= os.path.getsize(path):
                    self.skipTest("the C library reads this file in one block")
                run = subprocess.run(
                    [e2e.FAILING_READS, path, "1", str(offset), program.exe, "--continue", "1"],
                    cwd=program.dir, env=program.environment(), stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=e2e.RUN_TIMEOUT)
                if run.returncode == 125:
                    self.skipTest("failing_reads cannot stop reads here: %s" % run.stderr.decode(errors="replace"))
                message = b"\nRuntime error: Error opening credentials.txt: Input/output error\n"
                self.assertEqual((run.returncode, run.stdout), (1, BANNER + message))


class ContinueArgumentTest(unittest.TestCase):
    def test_unknown_ids(self):
        program = Program(self)
        program.url = UNUSED_URL
        for argument in ("1", "abc", "-3"):
            with self.subTest(argument):
                code, out, _ = program.run("--continue", argument)
                self.assertEqual((code, out), (1, BANNER + b"\nRuntime error: Continuation ID not found.\n"))


if __name__ == "__main__":
    e2e.main()
