#!/usr/bin/env python3
"""Resident memory of a relay before, during and after a flood of idle connections that never
join a room (each says its hello and waits), closed all at once: whether the relay gives back what
the connections held. Prints the relay's VmRSS at each step; asserts nothing.

Usage: connection-flood-memory.py PORT PID [CONNECTIONS [ROUNDS]]   (defaults: 8000, 2)
The connections come from 127.0.3.1 on, 120 per address (under the relay's 128 per address), so
raise this shell's descriptor limit first (ulimit -n 20000).
"""
import json
import socket
import struct
import sys
import time


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS"):
                return int(line.split()[1]) / 1024
    return 0.0


def masked_text_frame(text):
    payload = text.encode()
    length = bytes([0x80 | len(payload)]) if len(payload) < 126 else bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    return b"\x81" + length + b"\0\0\0\0" + payload  # a key of zeros: the payload goes as it is


def flood(port, count):
    hello = masked_text_frame(json.dumps({"op": "hello", "protocol": 3, "app_id": "wickspin", "app_version": "1",
                                          "nickname": "flood", "user_id": ""}))
    upgrade = (b"GET /relay HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    sockets = []
    for i in range(count):
        address = i // 120
        s = socket.socket()
        s.bind((f"127.0.{3 + address // 250}.{1 + address % 250}", 0))
        s.connect(("127.0.0.1", port))
        s.sendall(upgrade + hello)
        sockets.append(s)
    for s in sockets:  # every one welcomed
        seen = b""
        while b"welcome" not in seen:
            chunk = s.recv(4096)
            if not chunk:
                break
            seen += chunk
    return sockets


def main():
    port, pid = int(sys.argv[1]), int(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 8000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    for round_number in range(1, rounds + 1):
        line = f"round {round_number}: before {rss_mib(pid):.1f} MiB"
        sockets = flood(port, count)
        line += f", {count} held {rss_mib(pid):.1f} MiB"
        for s in sockets:
            s.close()
        time.sleep(5)
        line += f", 5 s after closing {rss_mib(pid):.1f} MiB"
        time.sleep(37)
        print(line + f", 42 s after {rss_mib(pid):.1f} MiB", flush=True)


if __name__ == "__main__":
    main()
