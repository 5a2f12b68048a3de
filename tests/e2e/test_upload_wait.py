#!/usr/bin/env python3
"""The one test that sits through the 30-second wait: the service's script
engine is unavailable at registration (500 without Warning), the program waits
and registers again, then uploads."""

import unittest

import reelpost_e2e as e2e

WAIT = 30


class ScriptEngineWaitTest(e2e.UploadTestCase):
    # Sits through the program's own 30-second wait.
    ctest_labels = ("slow",)

    def test_500_without_warning_is_waited_out(self):
        self.start_service([{"match": {"kind": "register"}, "reply": {"status": 500, "body": "engine down"}}])
        size = 300000
        video, md5 = self.make_video(size)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1000:])
        message = b"Apache available but PHP is not, retrying in 30 seconds...\n"
        summary, measured = self.new_upload_head(video, size, md5)
        self.assertIn(measured + message + b"Continuation ID: 1\n", out)
        first, second = self.uploads("register")
        self.assertEqual((first["status"], second["status"]), (500, 204))
        self.assertEqual(second["body"], first["body"])
        # The wait is the program's own sleep: it cannot be shorter than announced.
        self.assertGreaterEqual(second["time"] - first["time"], WAIT - 0.5)
        self.assertEqual(self.program.rows(), [])


if __name__ == "__main__":
    e2e.main()
