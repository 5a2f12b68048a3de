"""Registered uploads of the upload service and the bytes received for them.

Uploads are keyed by (user, MD5 text). On disk, under the data directory:
  <user>/<md5>.json  the registration (form fields, size, complete flag)
  <user>/<md5>.part  the bytes received so far, from offset 0 without gaps
  <user>/<md5>.bin   the whole file once its MD5 was checked
User names are percent-encoded into directory names. In discard mode no bytes
are written and no digest is checked: only the count received is kept, in
memory (benchmarks, where the service must cost as little as it can).

One transfer at a time works on an upload: a new request for it supersedes the
one running (its connection is shut down), so that a client that died while the
service was paused in a body does not block its own resumption.
"""

import contextlib
import hashlib
import json
import os
import socket
import threading
import urllib.parse


def user_folder(user):
    """The directory name of a user: percent-encoded, and never "", "." or
    "..", which quoting leaves alone but which would leave the data folder."""
    name = urllib.parse.quote(user, safe="", errors="surrogateescape")
    return {"": "%", ".": "%2E", "..": "%2E%2E"}.get(name, name)


class Upload:
    def __init__(self, user, md5, size, fields, complete):
        self.user = user
        self.md5 = md5
        self.size = size
        self.fields = fields
        self.complete = complete
        self.received = 0  # discard mode only
        # Running MD5 of the first `hashed` bytes, so that an upload sent in
        # order is checked without reading the file back.
        self.hash = hashlib.md5()
        self.hashed = 0
        self.lock = threading.Lock()
        self.holder = None  # (cancel event, socket) of the running request


class UploadStore:
    def __init__(self, root, discard=False):
        self.root = root
        self.discard = discard
        self._uploads = {}
        self._lock = threading.Lock()
        os.makedirs(root, exist_ok=True)

    def _base(self, user, md5):
        return os.path.join(self.root, user_folder(user), md5)

    def part_path(self, upload):
        return self._base(upload.user, upload.md5) + ".part"

    def file_path(self, upload):
        return self._base(upload.user, upload.md5) + ".bin"

    def _save(self, upload):
        base = self._base(upload.user, upload.md5)
        os.makedirs(os.path.dirname(base), exist_ok=True)
        record = {
            "user": upload.user,
            "md5": upload.md5,
            "size": upload.size,
            "fields": upload.fields,
            "complete": upload.complete,
        }
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, sort_keys=True)
        os.replace(base + ".json.tmp", base + ".json")

    def register(self, user, md5, size, fields):
        """Records a registration; a known upload of the same size keeps its bytes."""
        with self._lock:
            upload = self._find_locked(user, md5)
            if upload is not None and upload.size == size:
                upload.fields = fields
            else:
                upload = Upload(user, md5, size, fields, False)
                self._uploads[(user, md5)] = upload
                if not self.discard:
                    for path in (self.part_path(upload), self.file_path(upload)):
                        with contextlib.suppress(FileNotFoundError):
                            os.remove(path)
            self._save(upload)
            return upload

    def find(self, user, md5):
        with self._lock:
            return self._find_locked(user, md5)

    def _find_locked(self, user, md5):
        upload = self._uploads.get((user, md5))
        if upload is None and not self.discard:
            try:
                with open(self._base(user, md5) + ".json", encoding="utf-8") as f:
                    r = json.load(f)
            except (FileNotFoundError, ValueError):
                return None
            upload = Upload(user, md5, int(r["size"]), r.get("fields", {}), bool(r["complete"]))
            self._uploads[(user, md5)] = upload
        return upload

    def received(self, upload):
        """Bytes held from offset 0 (the size when complete)."""
        if upload.complete:
            return upload.size
        if self.discard:
            return upload.received
        try:
            return os.path.getsize(self.part_path(upload))
        except FileNotFoundError:
            return 0

    @contextlib.contextmanager
    def exclusive(self, upload, connection):
        """Runs a request alone on the upload; yields its cancel event."""
        cancel = threading.Event()
        with self._lock:
            if upload.holder is not None:
                old_cancel, old_socket = upload.holder
                old_cancel.set()
                with contextlib.suppress(OSError):
                    old_socket.shutdown(socket.SHUT_RDWR)
        with upload.lock:
            with self._lock:
                upload.holder = (cancel, connection)
            try:
                yield cancel
            finally:
                with self._lock:
                    upload.holder = None

    def open_writer(self, upload, offset):
        return _Writer(self, upload, offset)

    def finish(self, upload):
        """Checks the MD5 of a fully received upload.

        Returns True when it matches (the upload is then complete); otherwise
        the received bytes are dropped and False is returned.
        """
        if self.discard:
            digest = upload.md5  # nothing kept to check against
        elif upload.hashed == upload.size:
            digest = upload.hash.hexdigest()
        else:
            h = hashlib.md5()
            with open(self.part_path(upload), "rb") as f:
                for block in iter(lambda: f.read(1 << 22), b""):
                    h.update(block)
            digest = h.hexdigest()
        if digest != upload.md5:
            self.reset(upload)
            return False
        upload.complete = True
        if not self.discard:
            os.replace(self.part_path(upload), self.file_path(upload))
        with self._lock:
            self._save(upload)
        return True

    def reset(self, upload):
        upload.received = 0
        upload.hash = hashlib.md5()
        upload.hashed = 0
        if not self.discard:
            with contextlib.suppress(FileNotFoundError):
                os.remove(self.part_path(upload))


class _Writer:
    """Writes one request body into an upload from its start offset."""

    def __init__(self, store, upload, offset):
        self.store = store
        self.upload = upload
        self.position = offset
        self.fd = None
        if not store.discard:
            self.fd = os.open(store.part_path(upload), os.O_WRONLY | os.O_CREAT, 0o600)
        if upload.hashed != offset:
            # Out of order: the running digest no longer describes the data.
            upload.hash = hashlib.md5()
            upload.hashed = 0 if offset == 0 else -1

    def write(self, view):
        if self.fd is not None:
            done = 0
            while done < len(view):
                done += os.pwrite(self.fd, view[done:], self.position + done)
        if self.upload.hashed == self.position and not self.store.discard:
            self.upload.hash.update(view)
            self.upload.hashed += len(view)
        self.position += len(view)
        if self.store.discard:
            self.upload.received = max(self.upload.received, self.position)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
