#!/usr/bin/env python3
"""Counts the round trips a client spends before the first byte of a file
reaches the server, from the packets on the server's interface.

    capture.py --dev s0 --port 8080 --needle HEX [--timeout 60]

Run inside the server's namespace. Prints "ready" once it listens, then one
JSON line: "round_trips", the times the client sent something (a SYN, or
payload) and waited for the server's answer (a SYN-ACK, or payload) before it
sent the packet that carries the needle, the file's first bytes, TCP
handshakes included; "connections", the SYNs the client sent before it;
"seconds", from the client's first SYN to that packet, as seen here. A lost and
resent packet is seen twice but counts once, since no answer came between.
"""

import argparse
import json
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003
ETH_P_IP = 0x0800
SYN, ACK = 0x02, 0x10


def tcp_segment(frame):
    """(source port, destination port, flags, payload) of an IPv4 TCP frame, or None."""
    if len(frame) < 34 or struct.unpack_from("!H", frame, 12)[0] != ETH_P_IP:
        return None
    ip = frame[14:]
    header = (ip[0] & 0x0F) * 4
    if ip[9] != socket.IPPROTO_TCP or len(ip) < header + 20:
        return None
    total = struct.unpack_from("!H", ip, 2)[0]
    tcp = ip[header:total]
    sport, dport = struct.unpack_from("!HH", tcp, 0)
    offset = (tcp[12] >> 4) * 4
    return sport, dport, tcp[13], bytes(tcp[offset:])


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--dev", required=True)
    p.add_argument("--port", type=int, required=True, help="the server's port")
    p.add_argument("--needle", required=True, help="the file's first bytes, in hex")
    p.add_argument("--timeout", type=float, default=60)
    args = p.parse_args()
    needle = bytes.fromhex(args.needle)

    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    s.bind((args.dev, 0))
    s.settimeout(0.5)
    print("ready", flush=True)

    deadline = time.monotonic() + args.timeout
    round_trips = connections = 0
    first = None
    answered = True  # the first SYN starts a round trip
    tail = {}  # the end of each connection's last client payload, for a needle cut in two
    while time.monotonic() < deadline:
        try:
            frame = s.recv(1 << 16)
        except socket.timeout:
            continue
        now = time.monotonic()
        segment = tcp_segment(frame)
        if segment is None:
            continue
        sport, dport, flags, payload = segment
        if dport == args.port:
            if not (flags & SYN or payload):
                continue
            if first is None:
                if not flags & SYN:
                    continue  # a connection from before the capture
                first = now
            if answered:
                round_trips += 1
                answered = False
            if flags & SYN:
                connections += 1
            seen = tail.get(sport, b"") + payload
            if needle in seen:
                # The flight that carries the file waits for nothing.
                print(json.dumps({"round_trips": round_trips - 1, "connections": connections,
                                  "seconds": round(now - first, 4)}), flush=True)
                return 0
            tail[sport] = seen[-len(needle):]
        elif sport == args.port and first is not None and (flags & SYN or payload):
            answered = True
    print(json.dumps({"error": "no file data within %g s" % args.timeout}), flush=True)
    return 1


if __name__ == "__main__":
    sys.exit(main())
