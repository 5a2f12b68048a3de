#!/usr/bin/env python3
"""The same bytes from any checkout: two clones of the commit under test, at different paths,
built and packed one after the other (the second with another time zone, umask and, where the
test may set one, host name), give byte-identical archives, notices and bills of materials. The
Windows suite checks the zip, the Linux suite the tarball; each builds only the program, twice.

Started as  python3 test_reproducible.py --reelpost TREE/reelpost[.exe]
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import reelpost_e2e as e2e

# Each clone's build; a build of the program alone takes a minute or two.
BUILD_TIMEOUT = 1500
OTHER_HOST = "reelpost-second-builder"


def cache_value(tree, key):
    with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8") as f:
        m = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(key), f.read(), re.M)
    return m.group(1) if m else ""


class ReproducibleTest(unittest.TestCase):
    ctest_labels = ("slow",)

    def setUp(self):
        if cache_value(os.path.dirname(e2e.REELPOST), "REELPOST_SANITIZE") == "ON":
            # The clones build the release program whatever tree runs the test: the Linux
            # suite's run is the one that counts.
            self.skipTest("a sanitizer build's suite")
        tmp = tempfile.TemporaryDirectory(prefix="reelpost-twice-")
        self.addCleanup(tmp.cleanup)
        self.tmp = os.path.realpath(tmp.name)
        self.jobs = str(min(8, len(os.sched_getaffinity(0))))

    def pack(self, checkout, other_machine):
        """Clones the commit under test into CHECKOUT, builds its program and packs it."""
        subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", e2e.ROOT, checkout], check=True,
                       capture_output=True, timeout=BUILD_TIMEOUT)
        build = os.path.join(checkout, "build")
        configure = ["cmake", "-S", checkout, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DREELPOST_BUILD_TESTS=OFF"]
        if e2e.WINDOWS:
            tree = os.path.dirname(e2e.REELPOST)
            configure += ["-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/mingw-w64-x86_64.cmake" % checkout,
                          "-DWIN_DEPS_PREFIX=" + cache_value(tree, "WIN_DEPS_PREFIX")]
        steps = [configure, ["cmake", "--build", build, "--target", "reelpost", "-j", self.jobs],
                 [os.path.join(checkout, "scripts", "package"), "--windows" if e2e.WINDOWS else "--linux", build,
                  "--out", os.path.join(checkout, "dist")]]
        env = dict(os.environ)
        if other_machine:
            env.update(TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8")
        for step in steps:
            command = step
            if other_machine:
                # Another host name where a UTS namespace may be had (as root), and a tighter umask.
                command = ["sh", "-c", 'umask 077; exec "$@"', "sh"] + step
                if self.can_rename_host:
                    command = ["unshare", "--uts", "sh", "-c", 'hostname %s && exec "$@"' % OTHER_HOST, "sh"] + command
            done = subprocess.run(command, capture_output=True, timeout=BUILD_TIMEOUT, env=env)
            self.assertEqual(done.returncode, 0, b"%s\n%s" % (" ".join(step).encode(), done.stderr[-3000:]))
        dist = os.path.join(checkout, "dist")
        files = {}
        for name in sorted(os.listdir(dist)):
            with open(os.path.join(dist, name), "rb") as f:
                files[name] = f.read()
        program = os.path.join(build, "reelpost.exe" if e2e.WINDOWS else "reelpost")
        with open(program, "rb") as f:
            return files, f.read()

    @property
    def can_rename_host(self):
        return shutil.which("unshare") and subprocess.run(
            ["unshare", "--uts", "hostname", OTHER_HOST], capture_output=True).returncode == 0

    def test_two_clones_at_two_paths_pack_the_same_bytes(self):
        first = os.path.join(self.tmp, "one", "reelpost")
        second = os.path.join(self.tmp, "another-place", "much", "deeper", "checkout")
        files_1, program_1 = self.pack(first, other_machine=False)
        files_2, program_2 = self.pack(second, other_machine=True)
        archive = [n for n in files_1 if n.endswith((".zip", ".tar.gz"))]
        self.assertEqual(len(archive), 1, sorted(files_1))
        self.assertEqual(sorted(files_1), sorted(files_2))
        # The unstripped programs already name neither checkout.
        for checkout, program in ((first, program_1), (second, program_2)):
            self.assertNotIn(checkout.encode(), program)
            self.assertNotIn(self.tmp.encode(), program)
        self.assertNotIn(OTHER_HOST.encode(), program_2)
        for name in sorted(files_1):
            with self.subTest(name):
                self.assertTrue(files_1[name] == files_2[name], "%s differs between the two clones" % name)
        print("\n" + files_1[next(n for n in files_1 if n.endswith(".sha256"))].decode(), end="")


if __name__ == "__main__":
    e2e.main()
