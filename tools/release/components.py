#!/usr/bin/env python3
"""What a built reelpost carries, found from the build's own inputs: the linker's map of the
program (every archive member and object it took in), the shared libraries the program names
(ELF DT_NEEDED), the Windows dependency prefix's records (scripts/windows-deps) and the Debian
packages the build machine's files belong to. Written as JSON for notices.py and sbom.py.

    components.py --tree BUILD_DIR --program STRIPPED_PROGRAM --out components.json

Each component: name, version, origin (how it got in), license (an SPDX expression), the files
that hold its licence texts, and what the bill of materials names it by. Nothing is typed in
by hand but the root certificates' sources (tools/trust-store/sources.tsv) and, for the two
copyright files that are not machine-readable (GCC's and the GNU C library's), their licence.
"""

import argparse
import csv
import hashlib
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TRUST_MANIFEST = os.path.join(REPO, "tools", "trust-store", "manifest.tsv")
TRUST_SOURCES = os.path.join(REPO, "tools", "trust-store", "sources.tsv")
COMMON_LICENSES = "/usr/share/common-licenses"

# Source packages whose copyright file is not in the machine-readable format: the licence
# their runtime libraries are under, as the file says in prose.
PROSE_LICENSES = {
    "gcc-12": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "gcc-mingw-w64": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "glibc": "LGPL-2.1-or-later",
}


class ComponentError(Exception):
    pass


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# --- licences ------------------------------------------------------------------------------


def spdx_from_debian(name):
    """A Debian copyright-format short name as an SPDX expression: "GPL-2+" is
    GPL-2.0-or-later, "X with Y exception" is "X WITH Y", names SPDX lacks become LicenseRef-."""
    name = name.strip()
    m = re.fullmatch(r"(.+?) with (.+?) exception", name, re.I)
    if m:
        return "%s WITH %s" % (spdx_from_debian(m.group(1)), m.group(2) + "-exception")
    parts = re.split(r"\s+(or|and)\s+", name, flags=re.I)
    if len(parts) > 1:
        return " ".join(p.upper() if i % 2 else spdx_from_debian(p) for i, p in enumerate(parts))
    m = re.fullmatch(r"(L?GPL|AGPL)-(\d)(\.\d)?(\+)?", name)
    if m:
        return "%s-%s%s-%s" % (m.group(1), m.group(2), m.group(3) or ".0", "or-later" if m.group(4) else "only")
    m = re.fullmatch(r"BSD-(\d)-clause", name, re.I)
    if m:
        return "BSD-%s-Clause" % m.group(1)
    if re.fullmatch(r"[A-Za-z0-9.\-]+", name) and name.lower() not in ("public-domain", "permissive"):
        return name
    return "LicenseRef-" + re.sub(r"[^A-Za-z0-9.\-]+", "-", name)


def copyright_license(path):
    """The licence of the "Files: *" paragraph of a machine-readable copyright file, else None."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if not text.startswith("Format:"):
        return None
    for paragraph in re.split(r"\n[ \t]*\n", text):
        # A field's value runs on over the lines that start with white space; a licence's first
        # line is its name, the rest its text.
        fields = {k: v for k, v in re.findall(r"^([A-Za-z-]+):((?:.*)(?:\n[ \t].*)*)", paragraph, re.M)}
        license = fields.get("License", "").strip().split("\n")[0].strip()
        if fields.get("Files", "").split()[:1] == ["*"] and license:
            return spdx_from_debian(license)
    return None


# --- the linker's map ------------------------------------------------------------------------


def map_inputs(map_path):
    """The archives the linker took members from and the objects it loaded, in map order."""
    with open(map_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    archives, objects = [], []
    # "Archive member included to satisfy reference by file (symbol)": one line per member,
    # "ARCHIVE(MEMBER)" at the start of the line.
    for m in re.finditer(r"^([^\s(]+\.a)\(", text, re.M):
        if m.group(1) not in archives:
            archives.append(m.group(1))
    for m in re.finditer(r"^LOAD (\S+\.o(?:bj)?)$", text, re.M):
        if m.group(1) not in objects:
            objects.append(m.group(1))
    return archives, objects


def needed_libraries(program):
    """The shared libraries an ELF program names (DT_NEEDED), or none for a PE program."""
    with open(program, "rb") as f:
        if f.read(4) != b"\x7fELF":
            return []
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run("readelf", "-d", program))


def resolve_soname(soname):
    for line in run("ldconfig", "-p").splitlines():
        m = re.match(r"\s*(\S+) \((.*?)\) => (\S+)$", line)
        if m and m.group(1) == soname and "x86-64" in m.group(2):
            return m.group(3)
    raise ComponentError("the shared library %s is not known to ldconfig" % soname)


# --- Debian packages on the build machine ----------------------------------------------------


def owning_package(path):
    """The Debian binary package that installed PATH (usr-merged paths tried both ways)."""
    real = os.path.realpath(path)
    tries = [path, real]
    for p in (path, real):
        if p.startswith("/usr/lib/"):
            tries.append(p[len("/usr"):])
        elif p.startswith("/lib/"):
            tries.append("/usr" + p)
    for p in tries:
        done = subprocess.run(["dpkg-query", "-S", p], capture_output=True, text=True)
        if done.returncode == 0:
            return done.stdout.split(":")[0].strip().split(",")[0]
    raise ComponentError("no Debian package owns %s" % path)


def host_package(package):
    fields = run("dpkg-query", "-W", "-f=${Package}\t${Version}\t${source:Package}\t${source:Version}\t${Architecture}",
                 package).split("\t")
    copyright_file = "/usr/share/doc/%s/copyright" % package
    if not os.path.isfile(copyright_file):
        raise ComponentError("%s has no copyright file" % package)
    source = fields[2]
    license = copyright_license(copyright_file) or PROSE_LICENSES.get(source, "NOASSERTION")
    return {
        "name": fields[0],
        "version": fields[1],
        "source_package": source,
        "source_version": fields[3],
        "license": license,
        "license_files": [{"title": "/usr/share/doc/%s/copyright" % package, "path": copyright_file}],
        "purl": "pkg:deb/debian/%s@%s?arch=%s" % (fields[0], fields[1], fields[4]),
        "files": [],
    }


# --- the Windows dependency prefix -----------------------------------------------------------


def dsc_sources(dsc_path):
    """The files of a Debian source package with their SHA-256, from its .dsc."""
    with open(dsc_path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^Checksums-Sha256:\n((?: .+\n?)+)", text, re.M)
    if not m:
        raise ComponentError("%s has no Checksums-Sha256" % dsc_path)
    return [{"file": name, "sha256": digest} for digest, _size, name in
            (line.split() for line in m.group(1).splitlines())]


def prefix_packages(prefix):
    """The source packages scripts/windows-deps recorded, by the libraries each installed."""
    root = os.path.join(prefix, "share", "reelpost-deps")
    if not os.path.isdir(root):
        raise ComponentError("%s has no records of its sources: build it again with scripts/windows-deps" % prefix)
    packages = {}
    for name in sorted(os.listdir(root)):
        d = os.path.join(root, name)
        if not os.path.isfile(os.path.join(d, "source.dsc")):
            continue
        with open(os.path.join(d, "version")) as f:
            version = f.read().strip()
        libraries = []
        if os.path.isfile(os.path.join(d, "libraries")):
            with open(os.path.join(d, "libraries")) as f:
                libraries = [os.path.join(prefix, l.strip()) for l in f if l.strip()]
        patches = []
        if os.path.isfile(os.path.join(d, "patches")):
            with open(os.path.join(d, "patches")) as f:
                patches = [l.strip() for l in f if l.strip()]
        license_dir = os.path.join(d, "licenses")
        texts = [{"title": n, "path": os.path.join(license_dir, n)} for n in sorted(os.listdir(license_dir))]
        texts.append({"title": "debian/copyright", "path": os.path.join(d, "copyright")})
        upstream = re.sub(r"^\d+:", "", version)
        upstream = re.sub(r"-[^-]*$", "", upstream)
        packages[name] = {
            "name": name,
            "version": upstream,
            "source_package": name,
            "source_version": version,
            "license": copyright_license(os.path.join(d, "copyright")) or "NOASSERTION",
            "license_files": texts,
            "purl": "pkg:deb/debian/%s@%s?arch=source" % (name, version),
            "dsc": {"file": "%s_%s.dsc" % (name, re.sub(r"^\d+:", "", version)),
                    "sha256": sha256_file(os.path.join(d, "source.dsc"))},
            "sources": dsc_sources(os.path.join(d, "source.dsc")),
            "patches": patches,
            "libraries": libraries,
            "files": [],
        }
    return packages


def public_suffix_list(prefix):
    d = os.path.join(prefix, "share", "reelpost-deps", "publicsuffix")
    with open(os.path.join(d, "version")) as f:
        version = f.read().strip()
    with open(os.path.join(d, "list.sha256")) as f:
        digest = f.read().strip()
    return {
        "name": "publicsuffix",
        "version": version,
        "source_package": "publicsuffix",
        "source_version": version,
        "license": copyright_license(os.path.join(d, "copyright")) or "NOASSERTION",
        "license_files": [{"title": "/usr/share/doc/publicsuffix/copyright", "path": os.path.join(d, "copyright")}],
        "purl": "pkg:deb/debian/publicsuffix@%s?arch=all" % version,
        "sources": [{"file": "public_suffix_list.dat", "sha256": digest}],
        "origin": "compiled into libpsl as its built-in list",
        "files": [],
    }


# --- the root certificates -------------------------------------------------------------------


def trust_store():
    with open(TRUST_MANIFEST, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    with open(TRUST_SOURCES, newline="", encoding="utf-8") as f:
        sources = {r["package"]: r for r in csv.DictReader(f, delimiter="\t")}
    counts = {}
    for r in rows:
        if r["package"] != "-":
            counts[r["package"]] = counts.get(r["package"], 0) + 1
    missing = sorted(set(counts) - set(sources))
    if missing:
        raise ComponentError("tools/trust-store/sources.tsv names no licence for %s" % ", ".join(missing))
    return {
        "name": "root certificates",
        "version": "%d certificates" % sum(counts.values()),
        "license": "MPL-2.0",
        "license_files": [{"title": "Mozilla Public License 2.0", "path": os.path.join(COMMON_LICENSES, "MPL-2.0")}],
        "origin": "compiled into the program's trust store (vesk/http/trust_store_data.cpp)",
        "sources": [{"file": p, "certificates": n, "license": sources[p]["license"], "note": sources[p]["note"]}
                    for p, n in sorted(counts.items())],
        "sha256": sha256_file(os.path.join(REPO, "vesk", "http", "trust_store_data.cpp")),
        "files": [],
    }


# --- the whole -------------------------------------------------------------------------------


def cache_value(tree, key):
    with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8") as f:
        m = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(key), f.read(), re.M)
    return m.group(1) if m else ""


def vesk_version():
    """vesk's own version, as the top CMakeLists.txt sets it."""
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"^set\(VESK_VERSION ([0-9.]+)\)", f.read(), re.M)
    if not m:
        raise ComponentError("CMakeLists.txt sets no VESK_VERSION")
    return m.group(1)


def collect(tree, program):
    tree = os.path.realpath(tree)
    map_path = os.path.join(tree, "reelpost.map")
    if not os.path.isfile(map_path):
        raise ComponentError("%s has no reelpost.map: build the program again" % tree)
    prefix = cache_value(tree, "WIN_DEPS_PREFIX")
    prefix = os.path.realpath(prefix) if prefix else ""
    by_prefix = prefix_packages(prefix) if prefix else {}
    archives, objects = map_inputs(map_path)

    components, hosts = [], {}
    vesk = {
        "name": "vesk",
        "version": vesk_version(),
        "license": "NOASSERTION",
        "license_files": [],
        "origin": "the project's own library, linked in statically",
        "own": True,
        "files": [],
    }

    def take(pkg, path, linkage):
        pkg["files"].append(path)
        pkg["linkage"] = linkage
        if pkg not in components:
            components.append(pkg)

    for path in archives + objects:
        # The program's own code: the build names it relative to where it links, or inside the
        # build tree; everything else comes by absolute path.
        real = os.path.realpath(path) if os.path.isabs(path) else None
        if real is None or real.startswith(tree + os.sep):
            library = os.path.basename(path)
            if re.fullmatch(r"libvesk_\w+\.a", library):
                take(vesk, library, "static")
            continue
        owner = next((p for p in by_prefix.values() if real in map(os.path.realpath, p["libraries"])), None)
        if owner:
            owner.setdefault("origin", "linked in statically, built from Debian's source package")
            take(owner, os.path.relpath(real, prefix), "static")
            continue
        if prefix and real.startswith(prefix + os.sep):
            raise ComponentError("%s is in the dependency prefix but no recorded package installed it" % real)
        name = owning_package(real)
        pkg = hosts.setdefault(name, host_package(name))
        pkg.setdefault("origin", "linked in statically from the build machine's compiler and C library")
        take(pkg, real, "static")
    for soname in needed_libraries(program):
        name = owning_package(resolve_soname(soname))
        pkg = hosts.setdefault(name, host_package(name))
        pkg["origin"] = "a shared library the program loads"
        take(pkg, soname, "dynamic")
    if "libpsl" in by_prefix and by_prefix["libpsl"] in components:
        components.append(public_suffix_list(prefix))
    components.append(trust_store())
    return {
        "program": {
            "name": "reelpost",
            "version": cache_value(tree, "CMAKE_PROJECT_VERSION"),
            "file": os.path.basename(program),
            "sha256": sha256_file(program),
            "platform": "windows" if prefix else "linux",
        },
        "components": components,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tree", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        found = collect(args.tree, args.program)
    except (ComponentError, OSError, subprocess.CalledProcessError) as e:
        print("components: %s" % e, file=sys.stderr)
        return 1
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(found, f, indent=1, sort_keys=True)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
