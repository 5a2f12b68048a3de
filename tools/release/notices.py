#!/usr/bin/env python3
"""The notices file of a release archive: every component the program carries (components.py),
each with its version, where it comes from and its licence, then the full licence texts as
each source gives them.

    notices.py --components components.json --sbom NAME --out NOTICES.txt

The text has LF line ends; scripts/package turns them into CR LF for the Windows archive.
"""

import argparse
import json
import sys

RULE = "=" * 78
THIN = "-" * 78


def version_line(c):
    if c.get("source_version") and c["source_version"] != c["version"]:
        return "%s (Debian source package %s %s)" % (c["version"], c["source_package"], c["source_version"])
    return c["version"]


def read_text(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    text = text.replace("\r\n", "\n").replace("\r", "\n").expandtabs(8)
    return "\n".join(line.rstrip() for line in text.split("\n")).strip("\n") + "\n"


def section(c, seen):
    out = [RULE, "%s %s" % (c["name"], c["version"]), RULE]
    out.append("Version:  " + version_line(c))
    out.append("Licence:  " + c["license"])
    origin = c.get("origin", "")
    if c.get("files"):
        origin += " (%s)" % ", ".join(c["files"])
    out.append("In it:    " + origin)
    if c.get("patches"):
        out.append("Debian's patches applied: %d (%s)" % (len(c["patches"]), ", ".join(c["patches"])))
    for s in c.get("sources", []):
        if "certificates" in s:
            out.append("Taken from: %s, %d certificates; the package's licence: %s (%s)"
                       % (s["file"], s["certificates"], s["license"], s["note"]))
    out.append("")
    for t in c["license_files"]:
        text = read_text(t["path"])
        out.append("---- %s %s" % (t["title"], "-" * max(3, 72 - len(t["title"]))))
        out.append("")
        # Packages of one source share one copyright file: its text is given once.
        out.append("The same text as %s above.\n" % seen[text] if text in seen else text)
        seen.setdefault(text, "%s (%s)" % (t["title"], c["name"]))
    return "\n".join(out)


def notices(found, sbom_name):
    program = found["program"]
    platform = {"windows": "Windows", "linux": "Linux"}[program["platform"]]
    head = [
        "%s %s for %s: the components it carries and their licences" % (program["name"], program["version"], platform),
        "",
        "%s carries the components listed here. Each is named with its version, how it" % program["file"],
        "came into the program and its licence (an SPDX identifier); the full licence",
        "texts follow, as each component's source gives them. The bill of materials",
        "published beside the archive, %s, names the same components" % sbom_name,
        "with the checksums of their sources.",
        "",
    ]
    # The project's own code is the program's, under no other licence.
    others = [c for c in found["components"] if not c.get("own")]
    width = max(len("%s %s" % (c["name"], c["version"])) for c in others)
    for c in others:
        head.append("  %-*s  %s" % (width, "%s %s" % (c["name"], c["version"]), c["license"]))
    head.append("")
    seen = {}
    return "\n".join(head) + "\n" + "\n".join(section(c, seen) for c in others)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--components", required=True)
    parser.add_argument("--sbom", required=True, help="the file name of the bill of materials")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.components, encoding="utf-8") as f:
        found = json.load(f)
    try:
        text = notices(found, args.sbom)
    except OSError as e:
        print("notices: %s" % e, file=sys.stderr)
        return 1
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
