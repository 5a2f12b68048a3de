#!/usr/bin/env python3
"""Proxies against the real program: a plain-http endpoint is reached directly whatever the
proxy variables say; an https endpoint goes through the proxy the environment names, where the
built-in trust store still decides at the end of the tunnel; a proxy that refuses every
authentication it offered ends the run with a report; its password never shows."""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import proxy_fixture
import reelpost_e2e as e2e

PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                   "no_proxy", "NO_PROXY")
ATTEMPTS = 2


class ProxyTest(e2e.UploadTestCase):
    def setUp(self):
        saved = {name: os.environ.pop(name) for name in PROXY_VARIABLES if name in os.environ}
        self.addCleanup(os.environ.update, saved)
        for name in PROXY_VARIABLES:
            self.addCleanup(os.environ.pop, name, None)

    def test_plain_http_endpoint_is_reached_directly_whatever_the_variables_say(self):
        squid = proxy_fixture.Squid(self)
        self.start_service()
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "https_proxy"):
            os.environ[name] = squid.url()
        video, md5 = self.make_video(20000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-800:])
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(squid.logged("127.0.0.1:%d" % self.service.port), 0)

    def test_https_goes_through_the_proxy_and_the_trust_store_still_refuses(self):
        folder = tempfile.mkdtemp(prefix="reelpost-proxy-")
        self.addCleanup(shutil.rmtree, folder)
        cert, key = e2e.self_signed_certificate(folder)
        squid = proxy_fixture.Squid(self)
        self.start_service(tls=(cert, key))
        os.environ["HTTPS_PROXY"] = squid.url()
        video, _ = self.make_video(10000)
        process = self.start_upload(video)
        e2e.wait_for(lambda: len(self.service.events()) >= ATTEMPTS, "%d handshakes" % ATTEMPTS)
        out = e2e.kill(process)
        self.assertEqual(self.service.requests(), [])
        self.assertTrue(all(e["event"] == "tls_error" for e in self.service.events()))
        self.assertGreaterEqual(squid.logged("CONNECT 127.0.0.1:%d" % self.service.port, ATTEMPTS), ATTEMPTS)
        self.assertIn(b"SSL peer certificate or SSH remote key was not OK", out)

    def test_a_proxy_that_refuses_its_authentication_ends_the_run(self):
        squid = proxy_fixture.Squid(self, "basic,digest")
        # The endpoint is never reached: the tunnel to it is refused.
        self.start_service()
        self.program.url = "https://127.0.0.1:%d/secure/upload.exe" % self.service.port
        self.program.write_credentials([e2e.USER, e2e.PASSWORD, "v4", "on"])
        video, _ = self.make_video(10000)
        traces = b""
        for user_info in ("proxyuser:wrong-pw@", ""):
            os.environ["HTTPS_PROXY"] = squid.url(user_info)
            code, out, err = self.upload(video)
            self.assertEqual(code, 1, out[-800:])
            self.assertTrue(out.endswith(
                b"\nRuntime error: Register upload failed, the proxy refused the connection: 407 "
                b"(it offered Basic, Digest)\n"), out[-800:])
            self.assertEqual(self.program.rows(), [])
            # The trace shows the attempt, never the password.
            self.assertNotIn(b"wrong-pw", out + err)
            traces += err
        self.assertIn(b"Proxy-Authorization: Digest [redacted]", traces)
        self.assertEqual(self.service.requests(), [])

    def test_a_proxy_that_calls_every_nonce_stale_ends_the_run(self):
        stale = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(proxy_fixture.FIXTURE),
                                                               "stale_proxy.py")],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(stale.wait)
        self.addCleanup(stale.stdin.close)
        self.addCleanup(stale.stdout.close)
        port = int(stale.stdout.readline())
        self.start_service()
        self.program.url = "https://127.0.0.1:%d/secure/upload.exe" % self.service.port
        os.environ["HTTPS_PROXY"] = "http://proxyuser:proxy-pw@127.0.0.1:%d" % port
        video, _ = self.make_video(10000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1, out[-800:])
        self.assertTrue(out.endswith(
            b"\nRuntime error: Register upload failed, the proxy refused the connection: 407 "
            b"(it offered Digest)\n"), out[-800:])


if __name__ == "__main__":
    e2e.main()
