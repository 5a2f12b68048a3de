#!/usr/bin/env python3
"""The trust-store generator against packages made here: an npm tarball with a JavaScript PEM file
and a JSON file, and a Debian package with a PEM bundle, each holding certificates made by openssl.
Nothing is fetched (--packages)."""

import hashlib
import io
import json
import lzma
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "tools", "trust-store", "generate.py")


def make_certificate(directory, common_name):
    """(PEM text, DER bytes) of a new self-signed EC certificate."""
    key = os.path.join(directory, common_name + ".key")
    pem = os.path.join(directory, common_name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", pem,
                    "-subj", "/O=Generator Test/CN=" + common_name, "-days", "30"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    der = subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER"], check=True,
                         stdout=subprocess.PIPE).stdout
    with open(pem, encoding="ascii") as f:
        return f.read(), der


def tar_bytes(files, compression):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:" + compression) as archive:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()


def ar_bytes(members):
    out = bytearray(b"!<arch>\n")
    for name, data in members:
        out += ("%-16s%-12s%-6s%-6s%-8s%-10d`\n" % (name, 0, 0, 0, 100644, len(data))).encode()
        out += data + (b"\n" if len(data) % 2 else b"")
    return bytes(out)


def js_literals(pem):
    """A PEM written the way the npm package writes it: JavaScript string literals joined by +."""
    lines = ['  "%s\\n"' % line for line in pem.strip().splitlines()]
    return "  // " + "a comment with a \"quote\"\n" + " +\n".join(lines) + "\n"


def array_bytes(text, number):
    body = re.search(r"entry_%03d\[\d+\] = \{(.*?)\};" % number, text, re.DOTALL).group(1)
    return bytes(int(value, 16) for value in re.findall(r"0x([0-9a-f]{2})", body))


class generator_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="trust-generator-test-")
        work = cls.work.name
        cls.certs = [make_certificate(work, "Root %d" % i) for i in range(1, 5)]
        (pem1, _), (pem2, _), (pem3, _), (pem4, _) = cls.certs
        packages = os.path.join(work, "packages")
        os.mkdir(packages)
        npm = tar_bytes({
            "package/pems/ca-0.pem": js_literals(pem1).encode(),
            "package/lib/roots.json": json.dumps({"Second": pem2}).encode(),
        }, "gz")
        with open(os.path.join(packages, "fake-roots-1.0.0.tgz"), "wb") as f:
            f.write(npm)
        data = tar_bytes({"./usr/share/bundle.crt": (pem3 + "\nnoise\n" + pem4).encode()}, "")
        deb = ar_bytes([("debian-binary", b"2.0\n"),
                        ("control.tar.xz", lzma.compress(tar_bytes({}, ""))),
                        ("data.tar.xz", lzma.compress(data))])
        with open(os.path.join(packages, "fake-bundle_1.0-1_all.deb"), "wb") as f:
            f.write(deb)
        cls.packages = packages

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def manifest(self, name, sha_of_entry_4=None):
        rows = ["number\tlength\tkey\tnot_after\tsha256\tpackage\tmember\tpick\tname"]
        picks = [("npm:fake-roots@1.0.0", "package/pems/ca-0.pem", "js-pem"),
                 ("npm:fake-roots@1.0.0", "package/lib/roots.json", "json:Second"),
                 None,
                 ("deb:fake-bundle=1.0-1", "usr/share/bundle.crt", "pem-bundle:2")]
        for number, ((_, der), pick) in enumerate(zip(self.certs, picks), start=1):
            if pick is None:
                rows.append("%d\t%d\tEC P-256\t-\t-\t-\t-\t-\tLeft out" % (number, len(der)))
                continue
            digest = hashlib.sha256(der).hexdigest()
            if number == 4 and sha_of_entry_4:
                digest = sha_of_entry_4
            rows.append("%d\t%d\tEC P-256\t-\t%s\t%s\t%s\t%s\tRoot %d"
                        % (number, len(der), digest, pick[0], pick[1], pick[2], number))
        path = os.path.join(self.work.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(rows) + "\n")
        return path

    def run_generator(self, manifest, output, *extra):
        return subprocess.run([sys.executable, GENERATOR, "--manifest", manifest, "--packages",
                               self.packages, "--output", output, *extra],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def test_writes_the_packaged_entries_in_list_order(self):
        output = os.path.join(self.work.name, "good.cpp")
        result = self.run_generator(self.manifest("good.tsv"), output)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as f:
            text = f.read()
        for number in (1, 2, 4):
            self.assertEqual(array_bytes(text, number), self.certs[number - 1][1])
            self.assertIn("// %03d: O=Generator Test, CN=Root %d\n" % (number, number), text)
        self.assertNotIn("entry_003", text)
        table = re.search(r"entries\[\] = \{(.*?)\};", text, re.DOTALL).group(1)
        self.assertEqual(re.findall(r"\{entry_(\d+),", table), ["001", "002", "004"])
        self.assertIn("Entries 3 of the original list", text)

    def test_output_is_deterministic_and_check_compares_it(self):
        manifest = self.manifest("same.tsv")
        first = os.path.join(self.work.name, "first.cpp")
        second = os.path.join(self.work.name, "second.cpp")
        self.assertEqual(self.run_generator(manifest, first).returncode, 0)
        self.assertEqual(self.run_generator(manifest, second).returncode, 0)
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(self.run_generator(manifest, first, "--check").returncode, 0)
        with open(first, "a", encoding="utf-8") as f:
            f.write("// edited\n")
        self.assertEqual(self.run_generator(manifest, first, "--check").returncode, 1)

    def test_a_digest_mismatch_writes_nothing(self):
        output = os.path.join(self.work.name, "bad.cpp")
        result = self.run_generator(self.manifest("bad.tsv", sha_of_entry_4="00" * 32), output)
        self.assertEqual(result.returncode, 1)
        self.assertIn("4: SHA-256", result.stderr)
        self.assertFalse(os.path.exists(output))

    def test_a_missing_archive_is_reported(self):
        empty = os.path.join(self.work.name, "empty")
        os.makedirs(empty, exist_ok=True)
        result = subprocess.run([sys.executable, GENERATOR, "--manifest", self.manifest("m.tsv"),
                                 "--packages", empty, "--output",
                                 os.path.join(self.work.name, "none.cpp")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not found", result.stderr)


if __name__ == "__main__":
    unittest.main()
