#!/usr/bin/env python3
"""Proxies against the real program: a plain-http endpoint is reached directly whatever the
proxy variables say; an https endpoint goes through the proxy the environment names, where the
built-in trust store still decides at the end of the tunnel; a proxy that refuses every
authentication it offered ends the run with a report, its password never shown; one that keeps
asking is asked a few times, not thousands; one that refuses the tunnel otherwise is asked again
after the back-off, the line naming its status; a proxy setting that cannot be used ends the run
at once, naming the variable. The proxied services are named service.test, which squid knows
(a loopback address never goes through a proxy)."""

import filecmp
import os
import shutil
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
        self.program.url = self.program.url.replace("127.0.0.1", proxy_fixture.PROXIED_NAME)
        os.environ["HTTPS_PROXY"] = squid.url()
        video, _ = self.make_video(10000)
        process = self.start_upload(video)
        e2e.wait_for(lambda: len(self.service.events()) >= ATTEMPTS, "%d handshakes" % ATTEMPTS)
        out = e2e.kill(process)
        self.assertEqual(self.service.requests(), [])
        self.assertTrue(all(e["event"] == "tls_error" for e in self.service.events()))
        self.assertGreaterEqual(squid.logged("CONNECT service.test:%d" % self.service.port, ATTEMPTS), ATTEMPTS)
        self.assertIn(b"SSL peer certificate or SSH remote key was not OK", out)

    def test_a_proxy_that_refuses_its_authentication_ends_the_run(self):
        squid = proxy_fixture.Squid(self, "basic,digest")
        # The endpoint is never reached: the tunnel to it is refused.
        self.start_service()
        self.program.url = "https://service.test:%d/secure/upload.exe" % self.service.port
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

    def hostile_proxy(self, mode):
        self.start_service()
        self.program.url = "https://%s:%d/secure/upload.exe" % (proxy_fixture.PROXIED_NAME, self.service.port)
        return proxy_fixture.HostilePeer(self, mode, self.program.dir)

    def test_a_proxy_that_keeps_asking_is_asked_a_few_times_and_ends_the_run(self):
        for mode, scheme in (("digest-stale", b"Digest"), ("ntlm", b"NTLM"), ("negotiate", b"Negotiate")):
            with self.subTest(mode):
                proxy = self.hostile_proxy(mode)
                os.environ["HTTPS_PROXY"] = proxy.url("proxyuser:proxy-pw@")
                video, _ = self.make_video(10000)
                code, out, _ = self.upload(video)
                self.assertEqual(code, 1, out[-800:])
                self.assertTrue(out.endswith(
                    b"\nRuntime error: Register upload failed, the proxy refused the connection: 407 "
                    b"(it offered " + scheme + b")\n"), out[-800:])
                self.assertLessEqual(len(proxy.requests()), 3, proxy.requests()[:5])

    def test_a_proxy_refusing_the_tunnel_is_asked_again_after_the_back_off(self):
        """Each line names the proxy's status."""
        for status in (403, 502, 503):
            with self.subTest(status):
                proxy = self.hostile_proxy("refuse-%d" % status)
                os.environ["https_proxy"] = proxy.url()
                video, _ = self.make_video(10000)
                out = proxy.retried_upload(self, video)
                line = b"The proxy refused the tunnel to the service: %d\n" % status
                self.assertGreaterEqual(out.count(line), 2, out[-800:])
                self.assertNotIn(b"Failure when receiving data from the peer", out)
                self.assertEqual(self.service.requests(), [])

    def test_a_proxy_setting_that_cannot_be_used_ends_the_run_at_once(self):
        cases = [
            ("https_proxy", "proxyuser:nul%00byte@", b"its password holds a control byte (%00 to %1F or %7F)"),
            ("HTTPS_PROXY", "proxyuser:cr%0D@", b"its password holds a control byte (%00 to %1F or %7F)"),
            ("all_proxy", "proxy%0Auser:pw@", b"its user name holds a control byte (%00 to %1F or %7F)"),
            ("ALL_PROXY", "proxyuser:p@ss@", b"its user name or password holds an '@' (write it as %40)"),
        ]
        for variable, user_info, what in cases:
            with self.subTest(variable + " " + user_info):
                proxy = self.hostile_proxy("refuse-503")
                for name in PROXY_VARIABLES:
                    os.environ.pop(name, None)
                os.environ[variable] = proxy.url(user_info)
                video, _ = self.make_video(10000)
                code, out, _ = self.upload(video)
                self.assertEqual(code, 1, out[-800:])
                self.assertTrue(out.endswith(
                    b"\nRuntime error: Register upload failed, the proxy named by the variable " +
                    variable.encode() + b" cannot be used: " + what + b"\n"), out[-800:])
                self.assertEqual(proxy.requests(), [])
                self.assertEqual(self.program.rows(), [])
                self.assertNotIn(b"byte@", out)


if __name__ == "__main__":
    e2e.main()
