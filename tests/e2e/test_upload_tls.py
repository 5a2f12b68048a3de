#!/usr/bin/env python3
"""The program over HTTPS to the reference service.

Started as  python3 test_upload_tls.py --reelpost PROGRAM [--anchored PROGRAM --test-ca DIR]

PROGRAM is the release program, which trusts its built-in roots alone. A test build
(REELPOST_TEST_TRUST_ANCHOR) adds the program that trusts the tests' own CA besides them
(--anchored) and the CA's folder (--test-ca), whose service certificate the service presents:
whole uploads then run over TLS 1.3 and 1.2, through a cut and its resume, on one TLS session.
Without them those cases are skipped. A service whose certificate is not among the program's
roots is never trusted: the program keeps retrying with growing pauses and never registers.
"""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import reelpost_e2e as e2e
from reelpost_e2e import header

ATTEMPTS = 3
MIB = 1 << 20
# What tests/support/test_ca.py writes into every test root's subject.
TEST_ANCHOR_NAME = b"reelpost test trust anchor"
PACKAGE = os.path.join(e2e.ROOT, "scripts", "package")

ANCHORED = None  # the program that trusts the tests' CA
TEST_CA = None  # its folder: ca.pem, service.pem, service-key.pem


def take_option(args, name):
    if name not in args:
        return None
    i = args.index(name)
    value = os.path.abspath(args[i + 1])
    del args[i : i + 2]
    return value


def service_certificate():
    return os.path.join(TEST_CA, "service.pem"), os.path.join(TEST_CA, "service-key.pem")


class UntrustedServiceTest(e2e.UploadTestCase):
    def certificates(self):
        """(case, cert, key): one no store holds, and the tests' CA's when the tree has it."""
        folder = tempfile.mkdtemp(prefix="reelpost-tls-")
        self.addCleanup(shutil.rmtree, folder)
        cert, key = e2e.self_signed_certificate(folder)
        cases = [("self-signed", cert, key)]
        if TEST_CA:
            cases.append(("signed by the tests' CA", *service_certificate()))
        return cases

    def test_untrusted_certificate_is_retried_and_never_registered(self):
        # The release program of a test build trusts the tests' CA no more than any other.
        for case, cert, key in self.certificates():
            with self.subTest(case):
                self.check_refused(cert, key)

    def check_refused(self, cert, key):
        self.start_service(tls=(cert, key))
        self.assertTrue(self.program.url.startswith("https://127.0.0.1:"))
        video, md5 = self.make_video(10000)
        # The system's trust settings must not matter either.
        os.environ["SSL_CERT_FILE"] = cert
        os.environ["CURL_CA_BUNDLE"] = cert
        self.addCleanup(os.environ.pop, "SSL_CERT_FILE", None)
        self.addCleanup(os.environ.pop, "CURL_CA_BUNDLE", None)
        # Under Wine the file is named from the program's folder, its working directory.
        process = self.start_upload(os.path.basename(video) if e2e.WINDOWS else video)
        e2e.wait_for(lambda: len(self.service.events()) >= ATTEMPTS, "%d handshakes" % ATTEMPTS)
        out = e2e.kill(process)
        self.assertEqual(self.service.requests(), [])
        self.assertTrue(all(e["event"] == "tls_error" for e in self.service.events()))
        if e2e.WINDOWS:
            # The console texts of the Windows program are test_windows.py's.
            self.assertNotIn(b"Continuation ID", out)
            return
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


class TrustedServiceTest(e2e.UploadTestCase):
    """The program that trusts the tests' CA, against the service presenting its certificate."""

    def setUp(self):
        if not ANCHORED:
            self.skipTest("needs a build with REELPOST_TEST_TRUST_ANCHOR")

    def start_trusted_service(self, version, scenario=None):
        self.start_service(scenario, tls=service_certificate(), extra=["--tls-version", version])
        shutil.copy2(ANCHORED, self.program.exe)
        # Nothing but the compiled-in roots is read: a bundle named here would not be trusted.
        os.environ["CURL_CA_BUNDLE"] = os.devnull
        os.environ["SSL_CERT_FILE"] = os.devnull
        self.addCleanup(os.environ.pop, "CURL_CA_BUNDLE", None)
        self.addCleanup(os.environ.pop, "SSL_CERT_FILE", None)

    def resumed(self, version):
        """Whether each connection resumed a session, in order; every one spoke `version`."""
        handshakes = [e for e in self.service.events() if e["event"] == "tls_handshake"]
        self.assertEqual([e for e in self.service.events() if e["event"] != "tls_handshake"], [])
        self.assertEqual({e["version"] for e in handshakes}, {"TLSv" + version})
        return [e["resumed"] for e in handshakes]

    def log_text(self):
        """The service's log, shown when a check fails."""
        return "\n".join(str(e) for e in self.service.events() + [
            {k: e.get(k) for k in ("kind", "status", "time", "elapsed", "body_length", "note")}
            for e in self.service.requests()])

    def test_whole_upload_over_each_tls_version(self):
        for version in ("1.3", "1.2"):
            with self.subTest(tls=version):
                self.start_trusted_service(version)
                size = 3 * MIB + 12345
                video, md5 = self.make_video(size)
                code, out, err = self.upload("clip.avi")
                self.assertEqual(code, 0, out[-2000:] + err[-2000:])
                self.assertRegex(out, rb"\nContinuation ID: 1\r?\n")
                if not e2e.WINDOWS:  # the Windows texts are test_windows.py's
                    ident, rest = self.split_new_upload(out, video, size, md5)
                    self.assertEqual(ident, 1)
                    self.assertEqual(e2e.progress_lines(rest)[-1], (size, size, 100))
                self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
                kinds = [(e["kind"], e["status"]) for e in self.uploads()]
                self.assertEqual(kinds, [("register", 204), ("status", 308), ("upload", 201)])
                upload = self.uploads("upload")[0]
                self.assertEqual(header(upload, "Content-Range"), "bytes 0-%d/%d" % (size - 1, size))
                # The registration, the status question and the upload share one TLS
                # session: one full handshake, and any later connection resumes it.
                resumed = self.resumed(version)
                self.assertEqual(resumed, [False] + [True] * (len(resumed) - 1), self.log_text())
                self.assertEqual(self.program.rows(), [])

    def test_cut_upload_is_resumed_over_tls(self):
        # The cut ends the connection. Under TLS 1.3 the next one takes up the session from
        # its ticket; TLS 1.2 invalidates a session whose connection ended in an error (RFC
        # 5246, 7.2.2), so the question and the rest of the upload share a second one.
        for version, after_cut in (("1.3", True), ("1.2", False)):
            with self.subTest(tls=version):
                # Far larger than loopback socket buffers, so that the client is still
                # sending when the connection breaks.
                cut = 4 * MIB
                self.start_trusted_service(version, [{"match": {"kind": "upload"}, "drop_after": cut}])
                size = 40 * MIB + 7
                video, md5 = self.make_video(size)
                code, out, err = self.upload("clip.avi")
                self.assertEqual(code, 0, out[-2000:] + err[-2000:])
                self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
                kinds = [(e["kind"], e["status"]) for e in self.uploads()]
                self.assertEqual(kinds, [("register", 204), ("status", 308), ("upload", None),
                                         ("status", 308), ("upload", 201)], self.log_text())
                first, second = self.uploads("upload")
                self.assertEqual(first["body_length"], cut)
                self.assertEqual(header(second, "Content-Range"), "bytes %d-%d/%d" % (cut, size - 1, size))
                self.assertEqual(self.resumed(version), [False, after_cut], self.log_text())
                self.assertEqual(self.program.rows(), [])


class PackageTrustTest(unittest.TestCase):
    """scripts/package packs the release program of a test build and refuses the one that
    trusts the tests' CA."""

    def setUp(self):
        if not ANCHORED:
            self.skipTest("needs a build with REELPOST_TEST_TRUST_ANCHOR")

    def package(self, program):
        tmp = tempfile.TemporaryDirectory(prefix="reelpost-package-")
        self.addCleanup(tmp.cleanup)
        tree = os.path.join(tmp.name, "tree")
        os.mkdir(tree)
        # What the package reads of a built tree besides the program: its configuration and the
        # linker's map, which the notices are made from.
        for name in ("CMakeCache.txt", "reelpost.map"):
            shutil.copy2(os.path.join(os.path.dirname(e2e.REELPOST), name), tree)
        name = "reelpost.exe" if e2e.WINDOWS else "reelpost"
        shutil.copy2(program, os.path.join(tree, name))
        option = "--windows" if e2e.WINDOWS else "--linux"
        dist = os.path.join(tmp.name, "dist")
        done = subprocess.run([PACKAGE, option, tree, "--out", dist], capture_output=True, timeout=300)
        return done, (os.listdir(dist) if os.path.isdir(dist) else [])

    def test_only_the_release_program_is_packed(self):
        with open(e2e.REELPOST, "rb") as f:
            self.assertNotIn(TEST_ANCHOR_NAME, f.read())
        with open(ANCHORED, "rb") as f:
            self.assertIn(TEST_ANCHOR_NAME, f.read())
        done, packed = self.package(e2e.REELPOST)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(packed), 3, packed)  # the archive, its bill of materials and the sums
        done, packed = self.package(ANCHORED)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"trusts the tests' CA", done.stderr)
        self.assertEqual(packed, [])


if __name__ == "__main__":
    ANCHORED = take_option(sys.argv, "--anchored")
    TEST_CA = take_option(sys.argv, "--test-ca")
    e2e.main()
