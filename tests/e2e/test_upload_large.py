#!/usr/bin/env python3
"""A 5 GiB sparse file: sizes above 4 GiB in the registration form, the
Content-Range of an upload from an offset above 4 GiB, the store and the list,
and the size check of --continue. The service's scenario stands in for the
bytes, so that only 119 of them cross the loopback."""

import os
import unittest

import reelpost_e2e as e2e
from reelpost_e2e import BANNER, LIST_HEADER, header

SIZE = 5 << 30
# MD5 of 5 GiB of zero bytes, so that the test does not read the file itself.
ZEROS_MD5 = "ec4bcc8776ea04479b786e063a9ace45"


class LargeFileTest(e2e.UploadTestCase):
    # Measures 5 GiB twice (the new upload and its --continue): half a minute on any machine.
    ctest_labels = ("slow",)

    def test_five_gib_sparse_file(self):
        last_held = SIZE - 120
        rules = [
            {"match": {"kind": "status", "nth": 1},
             "reply": {"status": 308, "headers": {"Range": "bytes=0-%d" % last_held}}},
            {"match": {"kind": "upload"}, "accept_body": True,
             "reply": {"status": 403, "body": "try later"}},
            {"match": {"kind": "status", "nth": 2}, "reply": {"status": 201}},
        ]
        self.start_service(rules)
        video = self.program.path("big.avi")
        with open(video, "wb") as f:
            f.truncate(SIZE)
        self.addCleanup(os.remove, video)
        md5 = ZEROS_MD5

        code, out, _ = self.upload(video)
        self.assertEqual(code, 1, out[-1500:])
        ident, _ = self.split_new_upload(out, video, SIZE, md5)
        self.assertIn(b"\nRuntime error: Upload failed, 403\n", out)
        register = self.uploads("register")[0]
        self.assertEqual(register["form"]["filesize"], str(SIZE))
        upload = self.uploads("upload")[0]
        offset = last_held + 1
        self.assertEqual(header(upload, "Content-Range"), "bytes %d-%d/%d" % (offset, SIZE - 1, SIZE))
        self.assertEqual(header(upload, "Content-Length"), str(SIZE - offset))
        self.assertEqual(upload["body_length"], SIZE - offset)
        self.assertEqual(self.program.rows(), [(ident, video, SIZE, md5)])
        code, out, _ = self.program.run("--list")
        listing = b"%d %s %d %s\n" % (ident, video.encode(), SIZE, md5.encode())
        self.assertEqual(out, BANNER + LIST_HEADER + listing + b"\n")

        code, out, _ = self.program.run("--continue", str(ident))
        self.assertEqual(code, 0, out[-1500:])
        self.assertTrue(out.endswith(b"Size: %d\n MD5: %s\n" % (SIZE, md5.encode())), out[-300:])
        self.assertEqual(self.program.rows(), [])


if __name__ == "__main__":
    e2e.main()
