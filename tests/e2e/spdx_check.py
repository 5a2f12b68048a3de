"""Checks an SPDX 2.3 JSON document against the format's rules: a JSON schema of the document,
its packages, checksums, references and relationships as SPDX 2.3 defines them, then what a
schema cannot say: SPDX identifiers unique and every reference naming one, licence expressions
made of identifiers of the SPDX licence list (Debian's node-spdx-license-ids and
node-spdx-exceptions) or of licences the document itself defines.

    problems(document) -> list of texts, empty when the document is valid
"""

import json
import re

import jsonschema

LICENSE_IDS = "/usr/share/nodejs/spdx-license-ids/index.json"
DEPRECATED_IDS = "/usr/share/nodejs/spdx-license-ids/deprecated.json"
EXCEPTION_IDS = "/usr/share/nodejs/spdx-exceptions/index.json"

SPDX_ID = r"^SPDXRef-[A-Za-z0-9.\-]+$"
# The lengths in hex digits of the checksums SPDX 2.3 names.
CHECKSUM_DIGITS = {"SHA1": 40, "SHA224": 56, "SHA256": 64, "SHA384": 96, "SHA512": 128, "MD5": 32,
                   "SHA3-256": 64, "SHA3-384": 96, "SHA3-512": 128, "BLAKE2b-256": 64,
                   "BLAKE2b-384": 96, "BLAKE2b-512": 128, "BLAKE3": 64, "MD2": 32, "MD4": 32, "MD6": None,
                   "ADLER32": 8}
RELATIONSHIP_TYPES = [
    "DESCRIBES", "DESCRIBED_BY", "CONTAINS", "CONTAINED_BY", "DEPENDS_ON", "DEPENDENCY_OF",
    "DEPENDENCY_MANIFEST_OF", "BUILD_DEPENDENCY_OF", "DEV_DEPENDENCY_OF", "OPTIONAL_DEPENDENCY_OF",
    "PROVIDED_DEPENDENCY_OF", "TEST_DEPENDENCY_OF", "RUNTIME_DEPENDENCY_OF", "EXAMPLE_OF", "GENERATES",
    "GENERATED_FROM", "ANCESTOR_OF", "DESCENDANT_OF", "VARIANT_OF", "DISTRIBUTION_ARTIFACT", "PATCH_FOR",
    "PATCH_APPLIED", "COPY_OF", "FILE_ADDED", "FILE_DELETED", "FILE_MODIFIED", "EXPANDED_FROM_ARCHIVE",
    "DYNAMIC_LINK", "STATIC_LINK", "DATA_FILE_OF", "TEST_CASE_OF", "BUILD_TOOL_OF", "DEV_TOOL_OF", "TEST_OF",
    "TEST_TOOL_OF", "DOCUMENTATION_OF", "OPTIONAL_COMPONENT_OF", "METAFILE_OF", "PACKAGE_OF", "AMENDS",
    "PREREQUISITE_FOR", "HAS_PREREQUISITE", "REQUIREMENT_DESCRIPTION_FOR", "SPECIFICATION_FOR", "OTHER",
]
PURPOSES = ["APPLICATION", "FRAMEWORK", "LIBRARY", "CONTAINER", "OPERATING-SYSTEM", "DEVICE", "FIRMWARE",
            "SOURCE", "ARCHIVE", "FILE", "INSTALL", "OTHER"]
NO_VALUE = ["NOASSERTION", "NONE"]

SCHEMA = {
    "type": "object",
    "required": ["spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo"],
    "properties": {
        "spdxVersion": {"const": "SPDX-2.3"},
        "dataLicense": {"const": "CC0-1.0"},
        "SPDXID": {"const": "SPDXRef-DOCUMENT"},
        "name": {"type": "string", "minLength": 1},
        # An absolute URI without a fragment.
        "documentNamespace": {"type": "string", "pattern": r"^[a-z][a-z0-9+.\-]*://[^#\s]+$"},
        "creationInfo": {
            "type": "object",
            "required": ["created", "creators"],
            "properties": {
                "created": {"type": "string", "pattern": r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$"},
                "creators": {"type": "array", "minItems": 1,
                             "items": {"type": "string", "pattern": r"^(Person|Organization|Tool): \S"}},
            },
        },
        "documentDescribes": {"type": "array", "items": {"type": "string", "pattern": SPDX_ID}},
        "packages": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["SPDXID", "name", "downloadLocation"],
                "properties": {
                    "SPDXID": {"type": "string", "pattern": SPDX_ID},
                    "name": {"type": "string", "minLength": 1},
                    "versionInfo": {"type": "string"},
                    "packageFileName": {"type": "string"},
                    "downloadLocation": {"type": "string", "pattern": r"^(NOASSERTION|NONE|[a-z+]+:\S+)$"},
                    "filesAnalyzed": {"type": "boolean"},
                    "supplier": {"type": "string", "pattern": r"^(NOASSERTION|(Person|Organization): \S.*)$"},
                    "checksums": {
                        "type": "array",
                        "items": {
                            "type": "object",
                            "required": ["algorithm", "checksumValue"],
                            "properties": {
                                "algorithm": {"enum": sorted(CHECKSUM_DIGITS)},
                                "checksumValue": {"type": "string", "pattern": "^[0-9a-f]+$"},
                            },
                        },
                    },
                    "licenseConcluded": {"type": "string", "minLength": 1},
                    "licenseDeclared": {"type": "string", "minLength": 1},
                    "copyrightText": {"type": "string"},
                    "sourceInfo": {"type": "string"},
                    "comment": {"type": "string"},
                    "primaryPackagePurpose": {"enum": PURPOSES},
                    "externalRefs": {
                        "type": "array",
                        "items": {
                            "type": "object",
                            "required": ["referenceCategory", "referenceType", "referenceLocator"],
                            "properties": {
                                "referenceCategory": {"enum": ["SECURITY", "PACKAGE-MANAGER", "PERSISTENT-ID",
                                                               "OTHER", "PACKAGE_MANAGER", "PERSISTENT_ID"]},
                                "referenceType": {"type": "string", "minLength": 1},
                                "referenceLocator": {"type": "string", "pattern": r"^\S+$"},
                            },
                        },
                    },
                },
            },
        },
        "relationships": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["spdxElementId", "relationshipType", "relatedSpdxElement"],
                "properties": {
                    "spdxElementId": {"type": "string", "pattern": SPDX_ID},
                    "relationshipType": {"enum": RELATIONSHIP_TYPES},
                    "relatedSpdxElement": {"type": "string",
                                           "pattern": r"^(SPDXRef-[A-Za-z0-9.\-]+|NOASSERTION|NONE)$"},
                },
            },
        },
        "hasExtractedLicensingInfos": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["licenseId", "extractedText"],
                "properties": {
                    "licenseId": {"type": "string", "pattern": r"^LicenseRef-[A-Za-z0-9.\-]+$"},
                    "extractedText": {"type": "string", "minLength": 1},
                },
            },
        },
    },
}


def _load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def expression_problems(expression, defined):
    """What is wrong with a licence expression: unknown identifiers, a misplaced operator."""
    if expression in NO_VALUE:
        return []
    licenses = {i.lower() for i in _load(LICENSE_IDS) + _load(DEPRECATED_IDS)}
    exceptions = {i.lower() for i in _load(EXCEPTION_IDS)}
    tokens = re.findall(r"\(|\)|[^\s()]+", expression)
    found, depth, want_operand, after_with = [], 0, True, False
    for t in tokens:
        if t == "(":
            if not want_operand:
                found.append("%r: '(' after an operand" % expression)
            depth += 1
        elif t == ")":
            depth -= 1
            if want_operand or depth < 0:
                found.append("%r: misplaced ')'" % expression)
        elif t in ("AND", "OR", "WITH"):
            if want_operand:
                found.append("%r: %s without an operand before it" % (expression, t))
            want_operand, after_with = True, t == "WITH"
            continue
        else:
            if not want_operand:
                found.append("%r: two operands without an operator" % expression)
            name = t[:-1] if t.endswith("+") else t
            if after_with:
                if name.lower() not in exceptions:
                    found.append("%r: %s is not an SPDX licence exception" % (expression, name))
            elif name.startswith("LicenseRef-"):
                if name not in defined:
                    found.append("%r: %s is not defined in the document" % (expression, name))
            elif name.lower() not in licenses:
                found.append("%r: %s is not an SPDX licence identifier" % (expression, name))
            want_operand, after_with = False, False
    if want_operand or depth:
        found.append("%r: incomplete" % expression)
    return found


def problems(doc):
    found = ["%s: %s" % ("/".join(map(str, e.absolute_path)) or "document", e.message)
             for e in jsonschema.Draft7Validator(SCHEMA).iter_errors(doc)]
    if found:
        return found
    ids = [doc["SPDXID"]] + [p["SPDXID"] for p in doc.get("packages", [])]
    for i in sorted({i for i in ids if ids.count(i) > 1}):
        found.append("SPDX identifier %s is used twice" % i)
    known = set(ids)
    for i in doc.get("documentDescribes", []):
        if i not in known:
            found.append("documentDescribes names %s, which is nowhere" % i)
    for r in doc.get("relationships", []):
        for end in (r["spdxElementId"], r["relatedSpdxElement"]):
            if end not in known and end not in NO_VALUE:
                found.append("relationship %s names %s, which is nowhere" % (r["relationshipType"], end))
    if not doc.get("documentDescribes") and not any(
            r["spdxElementId"] == "SPDXRef-DOCUMENT" and r["relationshipType"] == "DESCRIBES"
            for r in doc.get("relationships", [])):
        found.append("the document describes nothing")
    defined = {e["licenseId"] for e in doc.get("hasExtractedLicensingInfos", [])}
    for p in doc.get("packages", []):
        for c in p.get("checksums", []):
            digits = CHECKSUM_DIGITS[c["algorithm"]]
            if digits and len(c["checksumValue"]) != digits:
                found.append("%s: a %s checksum of %d digits" % (p["SPDXID"], c["algorithm"], len(c["checksumValue"])))
        if p.get("filesAnalyzed", True) and "packageVerificationCode" not in p:
            found.append("%s: files analyzed but no packageVerificationCode" % p["SPDXID"])
        for key in ("licenseConcluded", "licenseDeclared"):
            if key in p:
                found += ["%s %s: %s" % (p["SPDXID"], key, e) for e in expression_problems(p[key], defined)]
        for ref in p.get("externalRefs", []):
            if ref["referenceType"] == "purl" and not re.match(r"^pkg:[a-z.+\-]+/\S+@\S+$", ref["referenceLocator"]):
                found.append("%s: %r is no package URL" % (p["SPDXID"], ref["referenceLocator"]))
    return found
