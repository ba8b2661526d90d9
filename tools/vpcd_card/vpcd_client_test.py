#!/usr/bin/python3
"""qg-vpcd-card against a stand-in for vpcd on a free 127.0.0.1 port: control codes, APDUs in
pieces, the card leaving on SIGTERM and when its image disappears."""
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile

build = os.environ["QG_BUILD_DIR"]
client_path = os.path.join(build, "bin", "qg-vpcd-card")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def recv_frame(conn):
    head = recv_exact(conn, 2)
    if head is None:
        return None
    return recv_exact(conn, struct.unpack(">H", head)[0])


def frame(payload):
    return struct.pack(">H", len(payload)) + payload


def start(card):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(10)
    proc = subprocess.Popen([client_path, "--port", str(listener.getsockname()[1]), card])
    conn, _ = listener.accept()
    conn.settimeout(10)
    listener.close()
    return proc, conn


def main():
    help_run = subprocess.run([client_path, "--help"], capture_output=True, text=True)
    check(help_run.returncode == 0 and "usage: qg-vpcd-card" in help_run.stdout, "--help")
    check(subprocess.run([client_path], capture_output=True).returncode == 2, "no image is a usage error")

    with tempfile.TemporaryDirectory(prefix="qg_vpcd_") as tmp:
        card = os.path.join(tmp, "card")
        subprocess.run([os.path.join(build, "bin", "qg-new-card"), "--cos", "40", "--serial", "0011223344556677",
                        card], check=True, stdout=subprocess.DEVNULL)
        check(subprocess.run([client_path, "--port", "1", card], capture_output=True).returncode == 2,
              "no vpcd to connect to")

        proc, conn = start(card)
        try:
            conn.sendall(frame(b"\x01") + frame(b"\x04"))  # power on (no answer), then the ATR
            atr = recv_frame(conn)
            check(atr is not None and atr.hex().upper().startswith("3B8A0151472D5643415244014"), "ATR")
            conn.sendall(frame(bytes.fromhex("80CA000E08")))
            check(recv_frame(conn) == bytes.fromhex("00112233445566779000"), "serial number APDU")
            whole = frame(bytes.fromhex("80CA000D02"))
            conn.sendall(whole[:3])  # a message in two pieces is answered once complete
            conn.sendall(whole[3:])
            check(recv_frame(conn) == bytes.fromhex("00209000"), "APDU sent in pieces")
            conn.sendall(frame(b"\x00") + frame(b"\x02") + frame(bytes.fromhex("00A40000023F00")))
            check(recv_frame(conn) == bytes.fromhex("6A82"), "APDU after power off and reset")
            proc.send_signal(signal.SIGTERM)
            check(recv_frame(conn) is None, "SIGTERM closes the connection: card removed")
            check(proc.wait(timeout=10) == 0, "exit status 0 after SIGTERM")
        finally:
            conn.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()

        proc, conn = start(card)
        try:
            os.remove(card)
            conn.sendall(frame(bytes.fromhex("80CA000D02")))
            check(recv_frame(conn) is None, "a vanished image closes the connection")
            check(proc.wait(timeout=10) == 1, "exit status 1 when the image is gone")
        finally:
            conn.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
