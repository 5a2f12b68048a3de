"""The registration form of the upload service: how its body is read and
which values it accepts.

Texts keep the bytes sent: what is not UTF-8 (a title in another code page)
stays as surrogates, so that the limits count bytes and the log shows them
escaped rather than replaced.
"""

import re
import urllib.parse

# A registration form is a few kilobytes; anything far larger is not one.
MAX_FORM_BYTES = 1 << 16
FORM_FIELDS = ("description", "filehash", "filename", "filesize", "tags", "title")
MD5_TEXT = re.compile(r"[0-9a-f]{32}")
# Byte limits of the texts the contributor chose.
TEXT_LIMITS = {"title": 100, "description": 5000, "tags": 500}


def parse_form(body):
    """Returns (the body as text, {name: value}); a repeated name keeps its last value."""
    text = body.decode("utf-8", "surrogateescape")
    pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, errors="surrogateescape")
    return text, dict(pairs)


def check_form(fields):
    """Returns the reason the registration form is refused, or None."""
    missing = [f for f in FORM_FIELDS if f not in fields]
    if missing:
        return "missing fields: " + ", ".join(missing)
    if not re.fullmatch(r"[1-9][0-9]*", fields["filesize"]):
        return "filesize is not a positive decimal number"
    if not MD5_TEXT.fullmatch(fields["filehash"]):
        return "filehash is not 32 lower-case hexadecimal digits"
    for name, limit in TEXT_LIMITS.items():
        value = fields[name].encode("utf-8", "surrogateescape")
        if len(value) > limit or b"<" in value or b">" in value:
            return "%s longer than %d bytes or containing < or >" % (name, limit)
    if not fields["filename"]:
        return "empty filename"
    return None
