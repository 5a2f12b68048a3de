"""Starts the reference upload service as a child process on a free loopback
port, for tests, the demo and benchmarks:

    with ServiceProcess(workdir, users={"alice": "s3cret"}, scenario=rules) as svc:
        svc.url          # http://127.0.0.1:PORT/secure/upload.exe
        svc.requests()   # the request log entries so far
"""

import json
import os
import subprocess
import sys
import time

from request_log import read_log
from upload_store import user_folder

HERE = os.path.dirname(os.path.abspath(__file__))
# The service writes its port within a fraction of a second; allow a slow machine.
START_TIMEOUT = 20.0


class ServiceProcess:
    def __init__(self, workdir, users=None, scenario=None, tls=None, discard=False, extra=()):
        self.workdir = workdir
        self.users = users if users is not None else {"alice": "s3cret"}
        self.scenario = scenario
        self.tls = tls  # (certificate path, key path) or None
        self.discard = discard
        self.extra = list(extra)
        self.data = os.path.join(workdir, "service-data")
        self.log_path = os.path.join(workdir, "service-log.jsonl")
        self.process = None
        self.port = None

    def start(self):
        os.makedirs(self.workdir, exist_ok=True)
        users_path = os.path.join(self.workdir, "service-users")
        with open(users_path, "w", encoding="utf-8") as f:
            for user, password in self.users.items():
                f.write("%s:%s\n" % (user, password))
        os.chmod(users_path, 0o600)
        port_file = os.path.join(self.workdir, "service-port")
        if os.path.exists(port_file):
            os.remove(port_file)
        command = [sys.executable, os.path.join(HERE, "serve.py"), "--port", "0"]
        command += ["--port-file", port_file, "--data", self.data, "--users", users_path]
        command += ["--log", self.log_path]
        if self.scenario is not None:
            scenario_path = os.path.join(self.workdir, "service-scenario.json")
            with open(scenario_path, "w", encoding="utf-8") as f:
                json.dump({"rules": self.scenario}, f, indent=1)
            command += ["--scenario", scenario_path]
        if self.tls:
            command += ["--tls-cert", self.tls[0], "--tls-key", self.tls[1]]
        if self.discard:
            command.append("--discard")
        command += self.extra
        self.stderr = open(os.path.join(self.workdir, "service-stderr"), "wb")
        self.process = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr
        )
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                with open(self.stderr.name, encoding="utf-8", errors="replace") as f:
                    raise RuntimeError("upload service did not start: " + f.read())
            time.sleep(0.02)
        with open(port_file) as f:
            self.port = int(f.read())
        return self

    @property
    def url(self):
        scheme = "https" if self.tls else "http"
        return "%s://127.0.0.1:%d/secure/upload.exe" % (scheme, self.port)

    def requests(self):
        """Request entries of the log (connection events left out)."""
        return [e for e in read_log(self.log_path) if "event" not in e]

    def events(self):
        return [e for e in read_log(self.log_path) if "event" in e]

    def stored_file(self, md5, user="alice"):
        return os.path.join(self.data, user_folder(user), md5 + ".bin")

    def partial_file(self, md5, user="alice"):
        return os.path.join(self.data, user_folder(user), md5 + ".part")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process is not None:
            self.stderr.close()
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
