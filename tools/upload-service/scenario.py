"""Fault injection for the upload service: rules read from a JSON file.

A scenario is {"rules": [rule, ...]} (or the bare list). Each rule has a
"match" object and actions; see README.md for every key. Rules count the
authenticated requests that meet their conditions, and the first rule in file
order whose turn it is fires; a request fires at most one rule. A challenge
rule sees the digest challenges (401) instead and can only add headers to them.
"""

import json
import threading

MATCH_KEYS = {"request", "kind", "method", "path", "md5", "nth"}
RULE_KEYS = {
    "match",
    "times",
    "delay",
    "reply",
    "redirect",
    "status",
    "accept_body",
    "set_cookies",
    "headers",
    "drop_after",
    "pause_after",
    "pause",
    "rate",
    "answer_delay",
    "challenge",
    "comment",
}
# What a rule for the digest challenges may hold: it adds to the 401, nothing else.
CHALLENGE_RULE_KEYS = {"match", "times", "challenge", "headers", "set_cookies", "comment"}
REPLY_KEYS = {"status", "headers", "body", "repeat"}
KINDS = {"register", "status", "upload", "other"}


class ScenarioError(ValueError):
    pass


def header_pairs(value, where):
    """Accepts {"Name": "v"} or [["Name", "v"], ...] (the list allows repeats)."""
    if value is None:
        return []
    if isinstance(value, dict):
        return [(str(k), str(v)) for k, v in value.items()]
    if isinstance(value, list) and all(isinstance(p, list) and len(p) == 2 for p in value):
        return [(str(k), str(v)) for k, v in value]
    raise ScenarioError("%s: headers must be an object or a list of [name, value]" % where)


class Rule:
    def __init__(self, index, fields):
        where = "rule %d" % index
        if not isinstance(fields, dict):
            raise ScenarioError("%s: not an object" % where)
        unknown = set(fields) - RULE_KEYS
        if unknown:
            raise ScenarioError("%s: unknown keys %s" % (where, sorted(unknown)))
        self.index = index
        self.challenge = bool(fields.get("challenge", False))
        if self.challenge and set(fields) - CHALLENGE_RULE_KEYS:
            raise ScenarioError("%s: a challenge rule may hold only %s" % (where, sorted(CHALLENGE_RULE_KEYS)))
        self.match = fields.get("match", {})
        if not isinstance(self.match, dict) or set(self.match) - MATCH_KEYS:
            raise ScenarioError("%s: match keys must be among %s" % (where, sorted(MATCH_KEYS)))
        if "kind" in self.match and self.match["kind"] not in KINDS:
            raise ScenarioError("%s: kind must be one of %s" % (where, sorted(KINDS)))
        if self.challenge and "request" in self.match:
            raise ScenarioError("%s: a challenge has no authenticated request number" % where)
        self.nth = int(self.match.get("nth", 1))
        self.times = int(fields.get("times", 1))
        self.delay = float(fields.get("delay", 0))
        self.reply = None
        if "reply" in fields:
            reply = fields["reply"]
            if not isinstance(reply, dict) or set(reply) - REPLY_KEYS or "status" not in reply:
                raise ScenarioError("%s: reply needs status and may have headers, body" % where)
            self.reply = (
                int(reply["status"]),
                header_pairs(reply.get("headers"), where),
                str(reply.get("body", "")).encode("utf-8"),
            )
            self.repeat = int(reply.get("repeat", 1))
            if self.repeat < 1:
                raise ScenarioError("%s: repeat must be at least 1" % where)
        if "redirect" in fields:
            if self.reply is not None:
                raise ScenarioError("%s: reply and redirect exclude each other" % where)
            self.reply = (int(fields.get("status", 302)), [("Location", str(fields["redirect"]))], b"")
        if not hasattr(self, "repeat"):
            self.repeat = 1
        self.accept_body = bool(fields.get("accept_body", False))
        self.set_cookies = [str(c) for c in fields.get("set_cookies", [])]
        self.headers = header_pairs(fields.get("headers"), where)
        self.drop_after = fields.get("drop_after")
        self.pause_after = fields.get("pause_after")
        self.pause = float(fields.get("pause", 0))
        self.rate = fields.get("rate")
        self.answer_delay = float(fields.get("answer_delay", 0))
        if self.pause_after is not None and self.pause <= 0:
            raise ScenarioError("%s: pause_after needs a pause in seconds" % where)
        self.seen = 0
        self.fired = 0

    def conditions_hold(self, request_number, kind, method, path, md5):
        m = self.match
        return (
            m.get("request", request_number) == request_number
            and m.get("kind", kind) == kind
            and m.get("method", method) == method
            and m.get("path", path) == path
            and m.get("md5", md5) == md5
        )

    def take_turn(self):
        """Called for a request meeting the conditions; True when the rule fires."""
        self.seen += 1
        if self.seen < self.nth:
            return False
        if self.times and self.fired >= self.times:
            return False
        return True


class Scenario:
    def __init__(self, rules=()):
        self.rules = [Rule(i, r) for i, r in enumerate(rules)]
        self._lock = threading.Lock()

    @classmethod
    def load(cls, path):
        if not path:
            return cls()
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        if isinstance(data, dict):
            if set(data) - {"rules", "comment"}:
                raise ScenarioError("scenario: only rules and comment at the top")
            data = data.get("rules", [])
        if not isinstance(data, list):
            raise ScenarioError("scenario: rules must be a list")
        return cls(data)

    def pick(self, request_number, kind, method, path, md5, challenge=False):
        """Returns the rule that fires for this authenticated request (or, with challenge, for
        this request's digest challenge), or None."""
        chosen = None
        with self._lock:
            for rule in self.rules:
                if rule.challenge == challenge and rule.conditions_hold(request_number, kind, method, path, md5):
                    if rule.take_turn() and chosen is None:
                        chosen = rule
            if chosen is not None:
                chosen.fired += 1
        return chosen
