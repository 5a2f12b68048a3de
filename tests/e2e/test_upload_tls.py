#!/usr/bin/env python3
"""A service over TLS whose certificate is not among the program's built-in
roots: the program never trusts it (whatever the environment says), keeps
retrying with growing pauses, and never registers."""

import os
import shutil
import tempfile
import unittest

import reelpost_e2e as e2e

ATTEMPTS = 3


class UntrustedServiceTest(e2e.UploadTestCase):
    def test_untrusted_certificate_is_retried_and_never_registered(self):
        folder = tempfile.mkdtemp(prefix="reelpost-tls-")
        self.addCleanup(shutil.rmtree, folder)
        cert, key = e2e.self_signed_certificate(folder)
        self.start_service(tls=(cert, key))
        self.assertTrue(self.program.url.startswith("https://127.0.0.1:"))
        video, md5 = self.make_video(10000)
        # The system's trust settings must not matter either.
        os.environ["SSL_CERT_FILE"] = cert
        os.environ["CURL_CA_BUNDLE"] = cert
        self.addCleanup(os.environ.pop, "SSL_CERT_FILE")
        self.addCleanup(os.environ.pop, "CURL_CA_BUNDLE")
        process = self.start_upload(video)
        e2e.wait_for(lambda: len(self.service.events()) >= ATTEMPTS, "%d handshakes" % ATTEMPTS)
        out = e2e.kill(process)
        self.assertEqual(self.service.requests(), [])
        self.assertTrue(all(e["event"] == "tls_error" for e in self.service.events()))
        summary, measured = self.new_upload_head(video, 10000, md5)
        self.assertTrue(out.startswith(summary), out[:500])
        rest = out[out.index(measured) + len(measured):]
        lines = rest.split(b"\n")
        self.assertEqual(lines[0], b"")  # each error text follows a newline
        errors = [line for line in lines[1:] if line]
        self.assertGreaterEqual(len(errors), ATTEMPTS - 1, rest)
        self.assertEqual(len(set(errors)), 1, rest)
        self.assertNotIn(b"Continuation ID", out)
        self.assertEqual(self.program.rows(), [])


if __name__ == "__main__":
    e2e.main()
