"""An emulated network link between two network namespaces, for benchmarks.

    with Link(one_way_ms=25, rate_mbit=100) as link:
        link.set_loss(1.0)
        link.run(link.client_ns, ["curl", ...])

Three namespaces of our own: a client and a server, each with one veth, and a
wire between them. In the wire, each veth's peer is bridged with a tap device;
`vde_switch --hub` serves the client-side tap and `wirefilter` joins it to the
server-side tap, delaying both directions (this kernel has no netem; wirefilter
is never run through dpipe, which damages packets). `tc tbf` on the wire's two
exits limits the rate, with a queue of about one bandwidth-delay product, as a
router has. Loss is an nftables rule on each end's input, so that a lost packet
has crossed the wire and been counted like a real one. Both ends use BBR
where the kernel has it.

The ends get addresses in 127.0.0.0/8 with route_localnet, because reelpost
sends plain http only to loopback addresses; each namespace keeps 127.0.0.1 for
itself alone so that the other end's address routes over the link.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Debian packages and a command each brings.
PACKAGES = {
    "ip": "iproute2",
    "tc": "iproute2",
    "nft": "nftables",
    "vde_switch": "vde-switch",
    "wirefilter": "vde-wirefilter",
    "curl": "curl",
    "openssl": "openssl",
}
SUBNET = "127.42.0"
CLIENT_IP, SERVER_IP = SUBNET + ".1", SUBNET + ".2"
CLIENT_MAC, SERVER_MAC = "02:00:7f:2a:00:01", "02:00:7f:2a:00:02"
# Largest receive buffer TCP may tune itself to at either end.
RMEM_MAX = 32 << 20
# A command that configures the link never takes long; one that does is stuck.
SETUP_TIMEOUT = 30


def install_missing():
    """Installs the Debian packages of the commands that are missing."""
    missing = sorted({pkg for cmd, pkg in PACKAGES.items() if shutil.which(cmd) is None})
    if not missing:
        return
    print("installing %s" % " ".join(missing), flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], check=True, env=env, timeout=600)
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env, timeout=900, stdout=subprocess.DEVNULL)


def sh(*command, check=True):
    return subprocess.run(list(command), check=check, capture_output=True, text=True,
                          timeout=SETUP_TIMEOUT, stdin=subprocess.DEVNULL)


class Link:
    def __init__(self, one_way_ms=25, jitter_ms=0, rate_mbit=100, workdir=None):
        tag = "rpnb%d" % os.getpid()
        self.client_ns, self.server_ns, self.wire_ns = tag + "c", tag + "s", tag + "w"
        self.one_way_ms = one_way_ms
        self.jitter_ms = jitter_ms
        self.rate_mbit = rate_mbit
        self.dir = tempfile.mkdtemp(prefix="link-", dir=workdir)
        self.processes = []
        self.made = []
        self.loss = None

    # ---- set-up and tear-down --------------------------------------------

    def __enter__(self):
        try:
            self.build()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def build(self):
        c, s, w = self.client_ns, self.server_ns, self.wire_ns
        for ns in (c, s, w):
            sh("ip", "netns", "add", ns)
            self.made.append(ns)
        sh("ip", "link", "add", "c0", "netns", c, "type", "veth", "peer", "name", "c1", "netns", w)
        sh("ip", "link", "add", "s0", "netns", s, "type", "veth", "peer", "name", "s1", "netns", w)

        # The wire: client side bridged with tap A, server side with tap B.
        for tap in ("tapa", "tapb"):
            sh("ip", "-n", w, "tuntap", "add", tap, "mode", "tap")
        for bridge, ports in (("brc", ("c1", "tapa")), ("brs", ("s1", "tapb"))):
            sh("ip", "-n", w, "link", "add", bridge, "type", "bridge")
            for port in ports:
                sh("ip", "-n", w, "link", "set", port, "master", bridge)
                sh("ip", "-n", w, "link", "set", port, "up")
            sh("ip", "-n", w, "link", "set", bridge, "up")
        sock = os.path.join(self.dir, "switch")
        self.start(w, ["vde_switch", "--hub", "--tap", "tapa", "--sock", sock], "vde_switch")
        self.wait_for(lambda: os.path.exists(os.path.join(sock, "ctl")), "vde_switch")
        delay = "%g" % self.one_way_ms
        if self.jitter_ms:
            delay += "+%g" % self.jitter_ms
        self.start(w, ["wirefilter", "-v", sock + ":tap://tapb", "-d", delay], "wirefilter")

        # The rate limit sits where a router's would: on the wire's two exits.
        bdp = int(self.rate_mbit * 1e6 / 8 * 2 * self.one_way_ms / 1000)
        for port in ("c1", "s1"):
            sh("ip", "netns", "exec", w, "tc", "qdisc", "add", "dev", port, "root", "tbf",
               "rate", "%gmbit" % self.rate_mbit, "burst", "32kb", "limit", str(max(bdp, 65536)))

        for ns, dev, ip, mac, peer_ip, peer_mac in (
            (c, "c0", CLIENT_IP, CLIENT_MAC, SERVER_IP, SERVER_MAC),
            (s, "s0", SERVER_IP, SERVER_MAC, CLIENT_IP, CLIENT_MAC),
        ):
            sh("ip", "-n", ns, "link", "set", "lo", "up")
            sh("ip", "-n", ns, "addr", "del", "127.0.0.1/8", "dev", "lo")
            sh("ip", "-n", ns, "addr", "add", "127.0.0.1/32", "dev", "lo")
            settings = ["net.ipv4.conf.%s.route_localnet=1" % key for key in ("all", "default", dev)]
            # Room for the receive window to grow past the bandwidth-delay product,
            # whatever the machine's own limit.
            settings.append("net.ipv4.tcp_rmem=4096 131072 %d" % RMEM_MAX)
            sh("ip", "netns", "exec", ns, "sysctl", "-q", "-w", *settings)
            # Where the kernel has it (else its default stays): under loss CUBIC's
            # rate falls to a few Mbit/s at this delay, whichever client sends.
            sh("ip", "netns", "exec", ns, "sysctl", "-q", "-w",
               "net.ipv4.tcp_congestion_control=bbr", check=False)
            sh("ip", "-n", ns, "link", "set", dev, "address", mac)
            sh("ip", "-n", ns, "addr", "add", ip + "/24", "dev", dev)
            sh("ip", "-n", ns, "link", "set", dev, "up")
            # ARP for loopback-range addresses is not to be relied on: fixed entries.
            sh("ip", "-n", ns, "neigh", "replace", peer_ip, "lladdr", peer_mac, "dev", dev,
               "nud", "permanent")
        self.set_loss(0)
        self.wait_for(self.answers, "the link")

    def start(self, ns, command, name):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        # A console on a pipe that stays open: both read commands from standard input.
        p = subprocess.Popen(["ip", "netns", "exec", ns] + command, stdin=subprocess.PIPE,
                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append((p, name))
        return p

    def wait_for(self, ready, what, timeout=10):
        deadline = time.monotonic() + timeout
        while not ready():
            for p, name in self.processes:
                if p.poll() is not None:
                    with open(os.path.join(self.dir, name + ".log"), errors="replace") as f:
                        raise RuntimeError("%s ended: %s" % (name, f.read().strip()))
            if time.monotonic() > deadline:
                raise RuntimeError("%s is not ready after %d s" % (what, timeout))
            time.sleep(0.1)

    def answers(self):
        """A connection attempt to a closed port is refused once the link carries packets."""
        probe = ("import socket,sys\ns=socket.socket()\ns.settimeout(1)\n"
                 "sys.exit(0 if s.connect_ex((%r, 9)) in (0, 111) else 1)" % SERVER_IP)
        return sh("ip", "netns", "exec", self.client_ns, sys.executable, "-c", probe,
                  check=False).returncode == 0

    def close(self):
        for p, _ in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(5)
            if p.stdin:
                p.stdin.close()
        self.processes = []
        for ns in reversed(self.made):
            sh("ip", "netns", "del", ns, check=False)
        self.made = []
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- while it runs ----------------------------------------------------

    def set_loss(self, percent):
        """Drops this share of the packets arriving at either end, each on its own."""
        if percent == self.loss:
            return
        in_ten_thousand = int(round(percent * 100))
        for ns in (self.client_ns, self.server_ns):
            sh("ip", "netns", "exec", ns, "nft", "delete", "table", "inet", "rpnb", check=False)
            rules = ["table inet rpnb {", " chain input {",
                     "  type filter hook input priority 0; policy accept;"]
            if in_ten_thousand:
                rules.append("  meta l4proto tcp numgen random mod 10000 < %d drop"
                             % in_ten_thousand)
            rules += [" }", "}"]
            path = os.path.join(self.dir, "loss.nft")
            with open(path, "w") as f:
                f.write("\n".join(rules) + "\n")
            sh("ip", "netns", "exec", ns, "nft", "-f", path)
        self.loss = percent

    def sent_bytes(self):
        """Bytes the client and the server put on the wire: the taps' counts, where
        every frame is a single segment with its headers, retransmissions included."""
        return (self._counter(self.wire_ns, "tapa", "tx_bytes"),
                self._counter(self.wire_ns, "tapb", "tx_bytes"))

    def _counter(self, ns, dev, name):
        out = sh("ip", "netns", "exec", ns, "cat", "/sys/class/net/%s/statistics/%s" % (dev, name))
        return int(out.stdout)

    def sysctl(self, ns, name):
        return sh("ip", "netns", "exec", ns, "sysctl", "-n", name, check=False).stdout.strip()

    def command(self, ns, command):
        return ["ip", "netns", "exec", ns] + list(command)
