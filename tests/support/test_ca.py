#!/usr/bin/env python3
"""The tests' own certificate authority, made once per build tree:

    python3 test_ca.py DIR

writes into DIR (kept when all is there and still valid for a week):
  ca.pem, ca-key.pem        the root, its subject naming it a test trust anchor
  ca.der                    the root in DER, as a test build compiles it in
  service.pem, service-key.pem
                            a leaf for 127.0.0.1 and localhost signed by the root, for the
                            reference upload service and nginx

Every root it makes carries TEST_ANCHOR_NAME in its subject, so that a packager can tell a
program that trusts one (scripts/package looks for it). The keys never leave the build tree.
"""

import os
import subprocess
import sys
import tempfile

TEST_ANCHOR_NAME = "reelpost test trust anchor"
# Long enough to outlive any build tree; the check below renews what runs out sooner.
DAYS = 3650
RENEW_SECONDS = 7 * 24 * 3600
FILES = ("ca.pem", "ca-key.pem", "ca.der", "service.pem", "service-key.pem")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def still_good(folder):
    if not all(os.path.exists(os.path.join(folder, name)) for name in FILES):
        return False
    for cert in ("ca.pem", "service.pem"):
        done = subprocess.run(["openssl", "x509", "-checkend", str(RENEW_SECONDS), "-noout",
                               "-in", os.path.join(folder, cert)], capture_output=True)
        if done.returncode != 0:
            return False
    return True


def make(folder):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=folder) as work:
        path = lambda name: os.path.join(work, name)  # noqa: E731
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-days", str(DAYS), "-subj", "/O=reelpost tests/CN=" + TEST_ANCHOR_NAME,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                "-keyout", path("ca-key.pem"), "-out", path("ca.pem"))
        openssl("x509", "-in", path("ca.pem"), "-outform", "DER", "-out", path("ca.der"))
        openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-subj", "/CN=127.0.0.1", "-keyout", path("service-key.pem"),
                "-out", path("service.csr"))
        with open(path("service.ext"), "w") as f:
            f.write("basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=serverAuth\n"
                    "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        openssl("x509", "-req", "-in", path("service.csr"), "-CA", path("ca.pem"),
                "-CAkey", path("ca-key.pem"), "-CAcreateserial", "-days", str(DAYS),
                "-extfile", path("service.ext"), "-out", path("service.pem"))
        for name in FILES:
            os.replace(path(name), os.path.join(folder, name))
    os.chmod(os.path.join(folder, "ca-key.pem"), 0o600)
    os.chmod(os.path.join(folder, "service-key.pem"), 0o600)


def main(argv):
    if len(argv) != 1:
        sys.exit("usage: test_ca.py DIR")
    folder = argv[0]
    if not still_good(folder):
        make(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
