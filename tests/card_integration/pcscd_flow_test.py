#!/usr/bin/python3
"""The personalise-and-sign flow through pcscd: starts pcscd, attaches a virtual card through
vpcd with qg-vpcd-card, runs pcscd_flow_test against it, and stops every process it started.

Only one pcscd can run on a machine: when another one is running (not started here), the test
says so and is skipped (exit code 77)."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
VPCD_PORT = 35963
VPCD_DRIVER = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so"
PACKAGES = ["pcscd", "libpcsclite-dev", "vsmartcard-vpcd"]
SERIAL = "5147505353430001"

build = os.environ["QG_BUILD_DIR"]
started = []  # (name, Popen) of every process this script started


def stop_started():
    for name, proc in reversed(started):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    started.clear()


def on_signal(signum, _frame):
    stop_started()
    sys.exit(128 + signum)


def ensure_packages():
    if shutil.which("pcscd") and os.path.exists(VPCD_DRIVER):
        return True
    if os.geteuid() != 0:
        print("pcscd or vsmartcard-vpcd is missing and this user cannot install them: skipping")
        return False
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + PACKAGES, check=True, env=env)
    return True


def running_pcscd():
    """PIDs of live pcscd processes (zombies do not count)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state = stat[stat.rindex(")") + 2]
        if name == "pcscd" and state != "Z":
            pids.append(int(entry))
    return pids


def port_listening(port):
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A":
                        return True
        except OSError:
            pass
    return False


def wait_for(condition, what, proc=None, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        if proc is not None and proc.poll() is not None:
            raise SystemExit(f"{what}: the process ended with code {proc.returncode}")
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def main():
    if not ensure_packages():
        return SKIP
    others = running_pcscd()
    if others:
        print(f"another pcscd is running (pid {others[0]}); only one can run on a machine: skipping")
        return SKIP
    if port_listening(VPCD_PORT):
        print(f"port {VPCD_PORT} is taken by another program: skipping")
        return SKIP

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    with tempfile.TemporaryDirectory(prefix="qg_pcscd_") as tmp:
        try:
            log = open(os.path.join(tmp, "pcscd.log"), "w")
            pcscd = subprocess.Popen(["pcscd", "--foreground"], stdout=log, stderr=subprocess.STDOUT)
            started.append(("pcscd", pcscd))
            wait_for(lambda: port_listening(VPCD_PORT), f"pcscd to open the vpcd port {VPCD_PORT}", pcscd)

            card = os.path.join(tmp, "card")
            subprocess.run([os.path.join(build, "bin", "qg-new-card"), "--cos", "41", "--serial", SERIAL,
                            "--response-chaining", card], check=True)
            client = subprocess.Popen([os.path.join(build, "bin", "qg-vpcd-card"), card])
            started.append(("qg-vpcd-card", client))

            env = dict(os.environ, QXCOMMAND_BACKEND="pcsc", QG_PCSCD_FLOW="1", QG_CARD_SERIAL=SERIAL,
                       QG_VPCD_CLIENT_PID=str(client.pid))
            program = os.path.join(build, "tests", "pcscd_flow_test")
            first = subprocess.run([program, "--gtest_filter=-PcscdFlow.CardRemoval"], env=env)
            second = subprocess.run([program, "--gtest_filter=PcscdFlow.CardRemoval"], env=env)
            failed = first.returncode != 0 or second.returncode != 0
            try:
                # The card leaves the reader when the socket closes, a moment before the exit.
                client_code = client.wait(timeout=10)
            except subprocess.TimeoutExpired:
                client_code = None
            if client_code != 0:
                print(f"qg-vpcd-card did not stop cleanly on SIGTERM ({client_code})")
                failed = True
            if failed:
                log.flush()
                with open(log.name) as f:
                    print("pcscd log:\n" + f.read())
            return 1 if failed else 0
        finally:
            stop_started()


if __name__ == "__main__":
    sys.exit(main())
