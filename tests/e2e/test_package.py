#!/usr/bin/env python3
"""The release archives as a user gets them. The Windows zip: scripts/package writes it and its
SHA-256 sum; unpacked into a fresh folder, the program runs from there through Wine, keeps
reelpost.db beside itself and uploads a file with a Cyrillic name to the reference service; it
carries its notices and version resource, and a packager's certificate signs it. The Linux
tarball: its entries, its manual page and notices. Both: a valid SPDX bill of materials naming
what the program really holds.

Started as  python3 test_package.py --reelpost TREE/reelpost[.exe]
"""

import calendar
import copy
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest
import urllib.parse
import zipfile

import reelpost_e2e as e2e
import spdx_check
from reelpost_e2e import BANNER, USAGE

PACKAGE = os.path.join(e2e.ROOT, "scripts", "package")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def commit_time():
    return int(subprocess.run(["git", "-C", e2e.ROOT, "log", "-1", "--format=%ct"], check=True,
                              capture_output=True, text=True).stdout)


def package(test, out, *trees, env=None):
    """scripts/package on the trees given, into OUT: (its stderr, {published name: bytes})."""
    done = subprocess.run([PACKAGE, *trees, "--out", out], capture_output=True, timeout=600,
                          env=dict(os.environ, **(env or {})))
    test.assertEqual(done.returncode, 0, done.stderr)
    files = {}
    for name in os.listdir(out):
        with open(os.path.join(out, name), "rb") as f:
            files[name] = f.read()
    return done.stderr, files


def one(files, suffix):
    (name,) = [n for n in files if n.endswith(suffix)]
    return name


class ReleaseChecks:
    """What both archives owe: the sums of everything published, and a valid bill of materials
    that names the archive and the program in it by their checksums."""

    def check_published(self, files, archive, program_bytes):
        sums = files[one(files, ".sha256")].decode()
        sbom_name = archive + ".spdx.json"
        for name in (archive, sbom_name):
            self.assertIn("%s  %s\n" % (sha256(files[name]), name), sums)
        doc = json.loads(files[sbom_name])
        self.assertEqual(spdx_check.problems(doc), [])
        packages = {p["SPDXID"]: p for p in doc["packages"]}
        self.assertEqual(packages["SPDXRef-Archive"]["checksums"],
                         [{"algorithm": "SHA256", "checksumValue": sha256(files[archive])}])
        self.assertEqual(packages["SPDXRef-Program"]["checksums"],
                         [{"algorithm": "SHA256", "checksumValue": sha256(program_bytes)}])
        self.assertEqual(doc["creationInfo"]["created"],
                         time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(commit_time())))
        # A component's version is the one its package URL names, the one a flaw's notice gives.
        for p in doc["packages"]:
            for ref in p.get("externalRefs", []):
                if ref["referenceType"] == "purl":
                    name, version = re.match(r"pkg:deb/debian/([^@]+)@([^?]+)", ref["referenceLocator"]).groups()
                    self.assertEqual((name, version), (p["name"], p["versionInfo"]))
        return {p["name"]: p for p in doc["packages"]}

    def check_notices_list(self, notices, components):
        """Each component of the bill of materials stands in NOTICES.txt with its licence; the
        project's own (the program and vesk, linked in) are in the bill of materials alone."""
        self.assertEqual(components["vesk"]["supplier"], "Organization: Framewick")
        self.assertRegex(components["vesk"]["versionInfo"], r"^\d+\.\d+\.\d+$")
        for name, p in components.items():
            if p.get("supplier") == "Organization: Framewick":
                continue
            self.assertRegex(notices, r"(?m)^  %s .*  %s$" % (re.escape(name), re.escape(p["licenseDeclared"])))
            self.assertIn("\nLicence:  %s\n" % p["licenseDeclared"], notices)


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
        self.assertEqual(self.names, ["NOTICES.txt", "README.txt", "credentials.txt.example", "reelpost.exe"])
        self.assertRegex(os.path.basename(self.zip), r"^reelpost-\d+(\.\d+)+-windows-x86_64\.zip$")
        with open(self.zip, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        self.assertIn("%s  %s\n" % (digest, os.path.basename(self.zip)), self.sums)
        for name in ("README.txt", "credentials.txt.example", "NOTICES.txt"):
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
        # setx writes the user's registry, which every Wine test shares, and the proxy the
        # examples name is nowhere: not run here.
        ran = [i for i, c in enumerate(commands) if not c.startswith(("setx ", "set HTTPS_PROXY="))]
        for i, command in enumerate(commands):
            if i not in ran:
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
        for i in ran:
            command = commands[i]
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
        self.assertTrue(out.endswith(e2e.LIST_HEADER.decode() + "\n[%d exit 0]\n" % ran[-1]),
                        out[-1000:])


# What the Windows program carries, as its own bytes show it: the version OpenSSL and zlib print
# in their banners, the bare version strings curl and SQLite keep. The SBOM names each with that
# version (and names zlib only if the program holds it), and NOTICES.txt carries its licence's text.
WINDOWS_COMPONENTS = [
    # name in the SBOM, its banner in the program (None: the SBOM's version, NUL-ended), licence,
    # a line of its licence's text
    ("openssl", rb"OpenSSL (\d+\.\d+\.\d+) ", "Apache-2.0", "Apache License"),
    ("curl", None, "curl", "COPYRIGHT AND PERMISSION NOTICE"),
    ("sqlite3", None, "LicenseRef-public-domain", "May you do good and not evil."),
    ("zlib", rb" inflate (\d+\.\d+\.\d+) Copyright", "Zlib", "Jean-loup Gailly"),
]


class WindowsReleaseTest(ReleaseChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not e2e.WINDOWS:
            raise unittest.SkipTest("the Windows package")
        cls.tmp = tempfile.mkdtemp(prefix="reelpost-release-")
        cls.stderr, cls.files = package(cls(), os.path.join(cls.tmp, "dist"),
                                        "--windows", os.path.dirname(e2e.REELPOST))
        cls.archive = one(cls.files, "-windows-x86_64.zip")
        with zipfile.ZipFile(io.BytesIO(cls.files[cls.archive])) as z:
            cls.infos = z.infolist()
            cls.members = {i.filename: z.read(i) for i in cls.infos}
        cls.notices = cls.members["NOTICES.txt"].decode("utf-8").replace("\r\n", "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_unsigned_build_says_so(self):
        self.assertIn(b"package: reelpost.exe is not signed (set REELPOST_SIGN_PKCS12 and REELPOST_SIGN_PASSWORD",
                      self.stderr)

    def test_entries_are_sorted_with_the_commits_time_and_fixed_modes(self):
        self.assertEqual([i.filename for i in self.infos], sorted(i.filename for i in self.infos))
        for i in self.infos:
            # DOS times have two-second steps.
            self.assertLessEqual(abs(calendar.timegm(i.date_time + (0, 0, 0)) - commit_time()), 1, i.filename)
            mode = 0o755 if i.filename == "reelpost.exe" else 0o644
            self.assertEqual(i.external_attr >> 16, 0o100000 | mode, i.filename)

    def test_bill_of_materials_and_notices_name_what_the_program_holds(self):
        exe = self.members["reelpost.exe"]
        components = self.check_published(self.files, self.archive, exe)
        self.check_notices_list(self.notices, components)
        for name, banner, license, text in WINDOWS_COMPONENTS:
            with self.subTest(name):
                if banner:
                    m = re.search(banner, exe)
                    if not m and name == "zlib":
                        self.assertNotIn(name, components)
                        continue
                    self.assertIsNotNone(m, "the program shows no %s version" % name)
                    version = m.group(1).decode()
                else:
                    version = components[name]["versionInfo"].split("-")[0]
                    self.assertIn(b"\x00" + version.encode() + b"\x00", exe)
                p = components[name]
                self.assertTrue(p["versionInfo"].startswith(version + "-"), (p["versionInfo"], version))
                self.assertEqual(p["licenseDeclared"], license)
                self.assertIn("pkg:deb/debian/%s@%s?arch=source" % (name, p["versionInfo"]),
                              [r["referenceLocator"] for r in p["externalRefs"]])
                self.assertIn("Debian source package %s %s" % (name, p["versionInfo"]), p["sourceInfo"])
                self.assertRegex(p["sourceInfo"], r"\.orig\.tar\.\w+ SHA256 [0-9a-f]{64}")
                self.assertIn(text, self.notices)

    def test_notices_carry_the_runtime_the_suffix_list_and_the_root_certificates(self):
        components = self.check_published(self.files, self.archive, self.members["reelpost.exe"])
        licenses = {p["licenseDeclared"] for p in components.values()}
        self.assertIn("GPL-3.0-or-later WITH GCC-exception-3.1", licenses)
        self.assertIn("ZPL-2.1", licenses)
        self.assertEqual(components["publicsuffix"]["licenseDeclared"], "MPL-2.0")
        self.assertEqual(components["root certificates"]["licenseDeclared"], "MPL-2.0")
        for text in ("GCC RUNTIME LIBRARY EXCEPTION", "mingw-w64", "Mozilla Public License Version 2.0",
                     "npm:ssl-root-cas@1.0.6, 149 certificates"):
            self.assertIn(text, self.notices)
        # No path of the build machine's checkout or cache.
        self.assertNotIn(e2e.ROOT, self.notices)
        self.assertNotIn("/var/cache", self.notices)

    def test_program_names_no_folder_of_the_build_machine(self):
        exe = self.members["reelpost.exe"]
        tree = os.path.realpath(os.path.dirname(e2e.REELPOST))
        for folder in (e2e.ROOT, tree, self.tmp):
            self.assertNotIn(folder.encode(), exe)
        # Nor one of the dependency prefix, its build's work folder included, wherever it is kept.
        self.assertNotRegex(exe, rb"mingw-deps-[0-9a-f]{16}")

    def test_program_carries_its_version_resource(self):
        exe = os.path.join(self.tmp, "reelpost.exe")
        with open(exe, "wb") as f:
            f.write(self.members["reelpost.exe"])
        rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", exe, "-O", "rc"], check=True,
                            capture_output=True, text=True).stdout
        version = re.search(r"reelpost-([\d.]+)-windows", self.archive).group(1)
        fields = (version.split(".") + ["0", "0", "0"])[:4]
        self.assertIn(" FILEVERSION %s\n" % ", ".join(fields), rc)
        self.assertIn(" PRODUCTVERSION %s\n" % ", ".join(fields), rc)
        for key, value in (("ProductName", "Framewick Channel Manager"), ("ProductVersion", version),
                           ("FileVersion", version), ("OriginalFilename", "reelpost.exe")):
            self.assertIn('VALUE "%s", "%s"' % (key, value), rc)
        self.assertRegex(rc, r'VALUE "FileDescription", "Framewick Channel Manager: [^"]+"')

    def test_readme_tells_a_downloader_what_windows_will_ask(self):
        readme = self.members["README.txt"].decode("utf-8")
        for text in ("Unblock-File", '"Unblock"', '"Windows protected your\r\n  PC"', '"More info"',
                     '"Run\r\n  anyway"', "Smart App Control", "HTTPS_PROXY", "NO_PROXY", "%40",
                     "NTLM or Negotiate", "LAN settings", "-1073741510", "0xC000013A", "--continue"):
            self.assertIn(text, readme)


def make_code_signing_pkcs12(folder, password):
    """A CA and a code-signing certificate it issued, in a PKCS#12 file: (p12, ca.pem)."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=reelpost test signing CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Framewick test publisher",
            "-keyout", "sign.key", "-out", "sign.csr")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "sign.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "ext.cnf", "-out", "sign.pem")
    openssl("pkcs12", "-export", "-inkey", "sign.key", "-in", "sign.pem", "-certfile", "ca.pem",
            "-passout", "pass:" + password, "-out", "sign.p12")
    return os.path.join(folder, "sign.p12"), os.path.join(folder, "ca.pem")


def issue_tsa_certificate(folder):
    """A time-stamping certificate from make_code_signing_pkcs12's CA, and the configuration
    `openssl ts -reply` answers with: the configuration's path."""
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=reelpost test time-stamp authority",
                    "-keyout", "tsa.key", "-out", "tsa.csr"], check=True, capture_output=True, cwd=folder)
    with open(os.path.join(folder, "tsa.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=critical,timeStamping\n")
    subprocess.run(["openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-days", "2", "-extfile", "tsa.ext", "-out", "tsa.pem"], check=True, capture_output=True, cwd=folder)
    with open(os.path.join(folder, "tsaserial"), "w") as f:
        f.write("01\n")
    config = os.path.join(folder, "tsa.cnf")
    with open(config, "w") as f:
        f.write("[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\n"
                "serial = {0}/tsaserial\nsigner_cert = {0}/tsa.pem\ncerts = {0}/ca.pem\nsigner_key = {0}/tsa.key\n"
                "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256, sha384, sha512\n"
                "accuracy = secs:1\ness_cert_id_alg = sha256\n".format(folder))
    return config


class TimeStampServer:
    """An RFC 3161 time-stamp server on loopback: `openssl ts -reply` answers each query."""

    def __init__(self, folder, config):
        import http.server
        import threading
        self.queries = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                outer.queries += 1
                with open(os.path.join(folder, "query.tsq"), "wb") as f:
                    f.write(query)
                subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", "query.tsq",
                                "-out", "reply.tsr"], check=True, capture_output=True, cwd=folder)
                with open(os.path.join(folder, "reply.tsr"), "rb") as f:
                    reply = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class WindowsSigningTest(unittest.TestCase):
    PASSWORD = "p4ss word"

    def setUp(self):
        if not e2e.WINDOWS:
            self.skipTest("the Windows package")
        tmp = tempfile.TemporaryDirectory(prefix="reelpost-sign-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.p12, self.ca = make_code_signing_pkcs12(self.tmp, self.PASSWORD)

    def run_osslsigncode(self, command, exe_bytes, *args):
        exe = os.path.join(self.tmp, "check.exe")
        with open(exe, "wb") as f:
            f.write(exe_bytes)
        done = subprocess.run(["osslsigncode", command, *args, "-in", exe] +
                              (["-out", exe + ".out"] if command == "remove-signature" else []),
                              capture_output=True, text=True)
        if command == "remove-signature":
            with open(exe + ".out", "rb") as f:
                return done, f.read()
        return done

    def signed_package(self, out, **env):
        _, files = package(self, os.path.join(self.tmp, out), "--windows", os.path.dirname(e2e.REELPOST),
                           env=dict({"REELPOST_SIGN_PKCS12": self.p12, "REELPOST_SIGN_PASSWORD": self.PASSWORD}, **env))
        archive = one(files, "-windows-x86_64.zip")
        with zipfile.ZipFile(io.BytesIO(files[archive])) as z:
            return files, archive, z.read("reelpost.exe")

    def test_exe_inside_the_zip_carries_a_signature_that_verifies(self):
        files, archive, exe = self.signed_package("dist")
        done = self.run_osslsigncode("verify", exe, "-CAfile", self.ca)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Signature verification: ok", done.stdout)
        self.assertIn("Framewick test publisher", done.stdout)
        # The bill of materials names the signed program.
        doc = json.loads(files[archive + ".spdx.json"])
        (program,) = [p for p in doc["packages"] if p["SPDXID"] == "SPDXRef-Program"]
        self.assertEqual(program["checksums"][0]["checksumValue"], sha256(exe))
        # A changed byte in the code is caught.
        code = exe.index(b"Framewick Channel Manager v")
        tampered = exe[:code] + b"X" + exe[code + 1:]
        self.assertNotEqual(self.run_osslsigncode("verify", tampered, "-CAfile", self.ca).returncode, 0)
        # Without its signature the program is the unsigned build's, byte for byte: what anyone
        # can build from the tree checks a signed release.
        _, unsigned = package(self, os.path.join(self.tmp, "unsigned"), "--windows", os.path.dirname(e2e.REELPOST))
        with zipfile.ZipFile(io.BytesIO(unsigned[archive])) as z:
            unsigned_exe = z.read("reelpost.exe")
        done, stripped = self.run_osslsigncode("remove-signature", exe)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(stripped == unsigned_exe, "the signed program differs from the unsigned one beyond its signature")

    def test_signature_is_time_stamped_by_the_server_named(self):
        config = issue_tsa_certificate(self.tmp)
        server = TimeStampServer(self.tmp, config)
        self.addCleanup(server.stop)
        _, _, exe = self.signed_package("dist", REELPOST_SIGN_TIMESTAMP=server.url, no_proxy="127.0.0.1",
                                        NO_PROXY="127.0.0.1")
        self.assertEqual(server.queries, 1)
        done = self.run_osslsigncode("verify", exe, "-CAfile", self.ca, "-TSA-CAfile", self.ca)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", done.stdout)
        self.assertIn("Signature verification: ok", done.stdout)

    def test_wrong_password_fails_the_package_without_showing_it(self):
        done = subprocess.run([PACKAGE, "--windows", os.path.dirname(e2e.REELPOST), "--out", os.path.join(self.tmp, "d")],
                              capture_output=True, timeout=600,
                              env=dict(os.environ, REELPOST_SIGN_PKCS12=self.p12, REELPOST_SIGN_PASSWORD="not it"))
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"package: signing reelpost.exe failed; check the PKCS#12 file, its password", done.stderr)
        self.assertNotIn(b"not it", done.stdout + done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "d", "reelpost-1.5.sha256")))

    def test_certificate_without_password_is_refused_before_packing(self):
        env = dict(os.environ, REELPOST_SIGN_PKCS12=self.p12)
        env.pop("REELPOST_SIGN_PASSWORD", None)
        done = subprocess.run([PACKAGE, "--windows", os.path.dirname(e2e.REELPOST), "--out", os.path.join(self.tmp, "d")],
                              capture_output=True, timeout=600, env=env)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"package: REELPOST_SIGN_PKCS12 is set but REELPOST_SIGN_PASSWORD is not\n"))


class LinuxPackageTest(ReleaseChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if e2e.WINDOWS:
            raise unittest.SkipTest("the Linux package")
        cls.tmp = tempfile.mkdtemp(prefix="reelpost-release-")
        _, cls.files = package(cls(), os.path.join(cls.tmp, "dist"), "--linux", os.path.dirname(e2e.REELPOST))
        cls.archive = one(cls.files, "-linux-x86_64.tar.gz")
        with tarfile.open(fileobj=io.BytesIO(cls.files[cls.archive])) as t:
            cls.entries = t.getmembers()
            cls.members = {m.name.split("/", 1)[1]: t.extractfile(m).read() for m in cls.entries if m.isfile()}
        cls.top = cls.entries[0].name
        cls.notices = cls.members["NOTICES.txt"].decode("utf-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_entries_are_sorted_under_one_folder_with_fixed_owners_modes_and_time(self):
        self.assertRegex(self.top, r"^reelpost-\d+(\.\d+)+$")
        names = [m.name for m in self.entries]
        self.assertEqual(names, [self.top] + ["%s/%s" % (self.top, n) for n in
                                              ["NOTICES.txt", "README.txt", "credentials.txt.example", "reelpost",
                                               "reelpost.1"]])
        for m in self.entries:
            mode = 0o755 if m.isdir() or m.name.endswith("/reelpost") else 0o644
            self.assertEqual((m.uid, m.gid, m.uname, m.gname, m.mode, m.mtime),
                             (0, 0, "", "", mode, commit_time()), m.name)

    def test_manual_page_renders_without_warnings_and_covers_the_exit_codes_and_proxies(self):
        page = os.path.join(self.tmp, "reelpost.1")
        with open(page, "wb") as f:
            f.write(self.members["reelpost.1"])
        done = subprocess.run(["man", "--warnings=all", "-E", "UTF-8", "-l", page], capture_output=True,
                              env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat"))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        text = done.stdout.decode()
        version = self.top.split("-", 1)[1]
        self.assertIn("reelpost %s" % version, text)
        self.assertIn(time.strftime("%Y-%m-%d", time.gmtime(commit_time())), text)
        for word in ("EXIT STATUS", "130", "143", "Interrupted by Ctrl+C", "https_proxy", "NO_PROXY", "%40",
                     "credentials.txt", "reelpost.db", "--continue", "REELPOST_UPLOAD_URL"):
            self.assertIn(word, text)
        self.assertNotRegex(self.members["reelpost.1"], rb"@[A-Z]+@", "a placeholder left unfilled")

    def test_notices_and_bill_of_materials_name_every_shared_library_with_its_package(self):
        program = self.members["reelpost"]
        components = self.check_published(self.files, self.archive, program)
        self.check_notices_list(self.notices, components)
        path = os.path.join(self.tmp, "reelpost")
        with open(path, "wb") as f:
            f.write(program)
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]",
                            subprocess.run(["readelf", "-d", path], check=True, capture_output=True,
                                           text=True).stdout)
        self.assertIn("libcurl.so.4", needed)
        for soname in needed:
            with self.subTest(soname):
                # The amd64 copy: a 32-bit one (libc6-i386's /lib32) may be installed beside it.
                found = subprocess.run(["sh", "-c", "dpkg-query -S '*/x86_64-linux-gnu/%s' | head -n 1" % soname],
                                       capture_output=True, text=True).stdout
                owner = found.split(":")[0]
                version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", owner], capture_output=True,
                                         text=True).stdout
                self.assertEqual(components[owner]["versionInfo"], version)
                self.assertIn("pkg:deb/debian/%s@%s?arch=amd64" % (owner, version),
                              [r["referenceLocator"] for r in components[owner]["externalRefs"]])
                self.assertRegex(self.notices, r"In it: +a shared library the program loads \([^)]*%s" % re.escape(soname))
        for text in ("COPYRIGHT AND PERMISSION NOTICE", "Apache License", "GCC RUNTIME LIBRARY EXCEPTION",
                     "Mozilla Public License Version 2.0"):
            self.assertIn(text, self.notices)


class SpdxCheckTest(unittest.TestCase):
    """The bill-of-materials check catches the faults a generator could make."""

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("checked once, in the Linux suite")

    VALID = {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT", "name": "a.zip",
        "documentNamespace": "https://reelpost.example.org/spdx/a.zip-1",
        "creationInfo": {"created": "2027-01-04T06:00:00Z", "creators": ["Tool: t"]},
        "documentDescribes": ["SPDXRef-A"],
        "packages": [
            {"SPDXID": "SPDXRef-A", "name": "a", "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
             "checksums": [{"algorithm": "SHA256", "checksumValue": "0" * 64}],
             "licenseDeclared": "Apache-2.0 AND (MIT OR LicenseRef-x)"},
            {"SPDXID": "SPDXRef-B", "name": "b", "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
             "licenseDeclared": "GPL-3.0-or-later WITH GCC-exception-3.1",
             "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                               "referenceLocator": "pkg:deb/debian/b@1.0-1?arch=source"}]},
        ],
        "relationships": [{"spdxElementId": "SPDXRef-B", "relationshipType": "STATIC_LINK",
                           "relatedSpdxElement": "SPDXRef-A"}],
        "hasExtractedLicensingInfos": [{"licenseId": "LicenseRef-x", "extractedText": "x"}],
    }

    def test_valid_document_passes(self):
        self.assertEqual(spdx_check.problems(self.VALID), [])

    def test_each_fault_is_caught(self):
        def pkg(i, **change):
            return lambda d: d["packages"][i].update(change)
        faults = [
            ("version 2.2", lambda d: d.update(spdxVersion="SPDX-2.2")),
            ("no namespace", lambda d: d.pop("documentNamespace")),
            ("namespace with a fragment", lambda d: d.update(documentNamespace="https://example.org/a#b")),
            ("local time", lambda d: d["creationInfo"].update(created="2027-01-04 06:00:00")),
            ("creator without a kind", lambda d: d["creationInfo"].update(creators=["reelpost"])),
            ("identifier with a plus", pkg(1, SPDXID="SPDXRef-g++")),
            ("identifier twice", pkg(1, SPDXID="SPDXRef-A")),
            ("short checksum", pkg(0, checksums=[{"algorithm": "SHA256", "checksumValue": "0" * 40}])),
            ("unknown algorithm", pkg(0, checksums=[{"algorithm": "CRC32", "checksumValue": "00000000"}])),
            ("upper-case checksum", pkg(0, checksums=[{"algorithm": "SHA256", "checksumValue": "A" * 64}])),
            ("files analyzed without a code", pkg(0, filesAnalyzed=True)),
            ("unknown licence", pkg(0, licenseDeclared="Apache-2")),
            ("Debian's short name", pkg(0, licenseDeclared="public-domain")),
            ("licence reference not defined", pkg(0, licenseDeclared="LicenseRef-y")),
            ("unknown exception", pkg(1, licenseDeclared="GPL-3.0-or-later WITH GCC-exception")),
            ("dangling operator", pkg(0, licenseDeclared="MIT AND")),
            ("unbalanced parenthesis", pkg(0, licenseDeclared="(MIT OR Zlib")),
            ("no package URL", pkg(1, externalRefs=[{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                                    "referenceLocator": "deb:b=1.0"}])),
            ("relationship to nothing", lambda d: d["relationships"][0].update(relatedSpdxElement="SPDXRef-C")),
            ("unknown relationship", lambda d: d["relationships"][0].update(relationshipType="LINKS")),
            ("describes nothing there", lambda d: d.update(documentDescribes=["SPDXRef-C"])),
        ]
        for name, fault in faults:
            with self.subTest(name):
                doc = copy.deepcopy(self.VALID)
                fault(doc)
                self.assertNotEqual(spdx_check.problems(doc), [], name)


if __name__ == "__main__":
    e2e.main()
