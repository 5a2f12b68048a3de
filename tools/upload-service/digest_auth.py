"""HTTP digest authentication (MD5, qop=auth) for the upload service.

Users come from a users file; nonces are issued by the service, expire after a
lifetime, and each nonce count may be used once and only in rising order.
"""

import hashlib
import hmac
import re
import secrets
import threading
import time


def md5_hex(text):
    # Texts carry the bytes as received (see wire_text), so the digest is
    # taken over exactly the bytes the client hashed.
    return hashlib.md5(text.encode("utf-8", "surrogateescape")).hexdigest()


def wire_text(value):
    """The bytes of a header value as http.server received them (it decodes
    ISO-8859-1), read as UTF-8 where they are UTF-8; other bytes stay as
    surrogates. A user name in UTF-8 then matches the users file's."""
    return value.encode("latin-1", "replace").decode("utf-8", "surrogateescape")


def load_users(path, realm):
    """Reads "user:password" or htdigest "user:realm:ha1" lines.

    Returns {user: ha1}. Blank lines and lines starting with "#" are skipped;
    htdigest lines of another realm are ignored.
    """
    users = {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split(":")
            if len(parts) == 3 and re.fullmatch(r"[0-9a-fA-F]{32}", parts[2]):
                if parts[1] == realm:
                    users[parts[0]] = parts[2].lower()
                continue
            user, sep, password = line.partition(":")
            if not sep:
                raise ValueError("users file line without ':': %r" % line)
            users[user] = md5_hex("%s:%s:%s" % (user, realm, password))
    return users


_PARAM = re.compile(r'\s*([A-Za-z0-9_-]+)\s*=\s*("(?:[^"\\]|\\.)*"|[^,\s]*)\s*(?:,|$)')


def parse_authorization(value):
    """Splits a "Digest k=v, k="v"" header into a dict, or None if not Digest."""
    scheme, _, rest = value.strip().partition(" ")
    if scheme.lower() != "digest":
        return None
    params = {}
    pos = 0
    rest = rest.strip()
    while pos < len(rest):
        m = _PARAM.match(rest, pos)
        if not m or m.end() == pos:
            return None
        key, val = m.group(1).lower(), m.group(2)
        if val.startswith('"'):
            val = re.sub(r"\\(.)", r"\1", val[1:-1])
        if key in params:
            return None  # a repeated parameter is ambiguous
        params[key] = val
        pos = m.end()
    return params


class DigestAuthenticator:
    """Issues challenges and checks Authorization headers; thread-safe."""

    # Requests per nonce are few (libcurl starts over after each reset), so a
    # short lifetime keeps the table small without troubling clients.
    DEFAULT_NONCE_LIFETIME = 300.0

    def __init__(self, users, realm, nonce_lifetime=DEFAULT_NONCE_LIFETIME, clock=time.monotonic):
        self.users = users
        self.realm = realm
        self.nonce_lifetime = nonce_lifetime
        self.clock = clock
        self.opaque = secrets.token_hex(16)
        self._nonces = {}  # nonce -> [issued_at, highest nonce count used]
        self._lock = threading.Lock()

    def challenge(self, stale=False):
        """Returns the WWW-Authenticate value with a fresh nonce."""
        nonce = secrets.token_hex(16)
        now = self.clock()
        with self._lock:
            self._prune(now)
            self._nonces[nonce] = [now, 0]
        value = 'Digest realm="%s", qop="auth", algorithm=MD5, nonce="%s", opaque="%s"' % (
            self.realm,
            nonce,
            self.opaque,
        )
        if stale:
            value += ", stale=true"
        return value

    def _prune(self, now):
        for nonce in [n for n, (t, _) in self._nonces.items() if now - t > self.nonce_lifetime]:
            del self._nonces[nonce]

    def check(self, method, uri, header):
        """Checks one Authorization header value.

        Returns (user, None) on success, (None, reason) on failure, where
        reason "stale" means a good answer to an expired nonce.
        """
        if header is None:
            return None, "no credentials"
        uri = wire_text(uri)
        p = parse_authorization(wire_text(header))
        if p is None:
            return None, "not a digest authorization"
        for key in ("username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"):
            if key not in p:
                return None, "missing %s" % key
        if p.get("algorithm", "MD5").upper() != "MD5":
            return None, "algorithm %s" % p["algorithm"]
        if p["qop"] != "auth":
            return None, "qop %s" % p["qop"]
        if p["realm"] != self.realm:
            return None, "realm %s" % p["realm"]
        if p.get("opaque", self.opaque) != self.opaque:
            return None, "opaque mismatch"
        if p["uri"] != uri:
            return None, "uri %s does not match the request %s" % (p["uri"], uri)
        if not re.fullmatch(r"[0-9a-fA-F]{8}", p["nc"]):
            return None, "bad nc %s" % p["nc"]
        ha1 = self.users.get(p["username"])
        if ha1 is None:
            return None, "unknown user %s" % p["username"]
        ha2 = md5_hex("%s:%s" % (method, p["uri"]))
        expected = md5_hex(
            "%s:%s:%s:%s:%s:%s" % (ha1, p["nonce"], p["nc"], p["cnonce"], p["qop"], ha2)
        )
        answer = p["response"].lower().encode("utf-8", "surrogateescape")
        if not hmac.compare_digest(expected.encode("ascii"), answer):
            return None, "wrong response for user %s" % p["username"]
        nc = int(p["nc"], 16)
        now = self.clock()
        with self._lock:
            entry = self._nonces.get(p["nonce"])
            # The password was right: an expired or forgotten nonce only
            # needs a new challenge marked stale.
            if entry is None or now - entry[0] > self.nonce_lifetime:
                return None, "stale"
            if nc <= entry[1]:
                return None, "nonce count %d reused (last %d)" % (nc, entry[1])
            entry[1] = nc
        return p["username"], None
