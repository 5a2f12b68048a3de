#!/usr/bin/env python3
"""The bill of materials of a release archive, an SPDX 2.3 JSON document: the archive with its
SHA-256, the program in it, and every component the program carries (components.py) with its
version (a Debian source package's own version), licence, package URL and the checksums of
the sources it was built from.

    sbom.py --components components.json --archive ARCHIVE --commit COMMIT --time EPOCH --out FILE

The document depends only on its inputs (the time is the commit's), so that two packagers of
one commit publish the same bytes.
"""

import argparse
import datetime
import json
import os
import re
import sys

from components import sha256_file

# Names in this document are a reserved example domain: the namespace must be a unique URI
# and needs to resolve nowhere.
NAMESPACE = "https://reelpost.example.org/spdx/"


def spdx_id(name):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", name)


def license_refs(expression):
    return re.findall(r"LicenseRef-[A-Za-z0-9.\-]+", expression)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def component_package(c):
    pkg = {
        "SPDXID": spdx_id("Package-" + c["name"]),
        "name": c["name"],
        # A source package built here goes by its Debian source version; a package of the build
        # machine by its own (binary) version, as its package URL.
        "versionInfo": c["source_version"] if c.get("dsc") else c["version"],
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": c["license"],
        "licenseDeclared": c["license"],
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "LIBRARY",
    }
    if c.get("own"):
        pkg["supplier"] = "Organization: Framewick"
    elif c.get("source_package"):
        pkg["supplier"] = "Organization: Debian"
    if c.get("dsc"):
        pkg["packageFileName"] = c["dsc"]["file"]
        pkg["checksums"] = [{"algorithm": "SHA256", "checksumValue": c["dsc"]["sha256"]}]
    if c.get("purl"):
        pkg["externalRefs"] = [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                "referenceLocator": c["purl"]}]
    info = []
    if c.get("own"):
        info.append("the vesk/ folder of the reelpost tree the program is built from")
    if c.get("source_package") and c.get("dsc"):
        info.append("Debian source package %s %s" % (c["source_package"], c["source_version"]))
    elif c.get("source_package"):
        info.append("Debian package %s %s of the build machine, from source package %s %s"
                    % (c["name"], c["version"], c["source_package"], c["source_version"]))
    for s in c.get("sources", []):
        if "sha256" in s:
            info.append("%s SHA256 %s" % (s["file"], s["sha256"]))
        else:
            info.append("%d certificates from %s (%s)" % (s["certificates"], s["file"], s["license"]))
    if c.get("patches"):
        info.append("Debian's patches applied: " + ", ".join(c["patches"]))
    if c.get("sha256"):
        info.append("compiled from a table with SHA256 %s" % c["sha256"])
    pkg["sourceInfo"] = "; ".join(info)
    if c.get("origin"):
        pkg["comment"] = c["origin"] + (" (%s)" % ", ".join(c["files"]) if c.get("files") else "")
    return pkg


def document(found, archive, commit, epoch):
    program = found["program"]
    name = os.path.basename(archive)
    digest = sha256_file(archive)
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    archive_pkg = {
        "SPDXID": "SPDXRef-Archive",
        "name": name,
        "versionInfo": program["version"],
        "packageFileName": name,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "supplier": "Organization: Framewick",
        "primaryPackagePurpose": "ARCHIVE",
    }
    program_pkg = {
        "SPDXID": "SPDXRef-Program",
        "name": program["name"],
        "versionInfo": program["version"],
        "packageFileName": program["file"],
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": program["sha256"]}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "supplier": "Organization: Framewick",
        "sourceInfo": "built from the reelpost tree at commit %s" % commit,
        "primaryPackagePurpose": "APPLICATION",
    }
    packages = [archive_pkg, program_pkg]
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES", "relatedSpdxElement": "SPDXRef-Archive"},
        {"spdxElementId": "SPDXRef-Archive", "relationshipType": "CONTAINS", "relatedSpdxElement": "SPDXRef-Program"},
    ]
    extracted = {}
    for c in found["components"]:
        pkg = component_package(c)
        packages.append(pkg)
        # How the program holds it: linked in, loaded at run time, or compiled in as data.
        kind = {"static": "STATIC_LINK", "dynamic": "DYNAMIC_LINK"}.get(c.get("linkage"), "CONTAINS")
        if kind == "CONTAINS":
            relationships.append({"spdxElementId": "SPDXRef-Program", "relationshipType": "CONTAINS",
                                  "relatedSpdxElement": pkg["SPDXID"]})
        else:
            relationships.append({"spdxElementId": pkg["SPDXID"], "relationshipType": kind,
                                  "relatedSpdxElement": "SPDXRef-Program"})
        for ref in license_refs(c["license"]):
            extracted.setdefault(ref, {
                "licenseId": ref,
                "name": ref[len("LicenseRef-"):],
                "extractedText": read_text(c["license_files"][-1]["path"]),
                "comment": "the licence as %s gives it" % c["license_files"][-1]["title"],
            })
    doc = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        "documentNamespace": NAMESPACE + "%s-%s" % (name, digest),
        "creationInfo": {"created": created, "creators": ["Organization: Framewick", "Tool: reelpost-scripts-package"]},
        "documentDescribes": ["SPDXRef-Archive"],
        "packages": packages,
        "relationships": relationships,
    }
    if extracted:
        doc["hasExtractedLicensingInfos"] = [extracted[k] for k in sorted(extracted)]
    return doc


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--components", required=True)
    parser.add_argument("--archive", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--time", required=True, type=int, help="seconds since the epoch")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        with open(args.components, encoding="utf-8") as f:
            found = json.load(f)
        doc = document(found, args.archive, args.commit, args.time)
    except OSError as e:
        print("sbom: %s" % e, file=sys.stderr)
        return 1
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(doc, f, indent=2, ensure_ascii=False)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
