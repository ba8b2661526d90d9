#!/usr/bin/python3
"""The personalise-and-sign flow through pcscd: starts pcscd, attaches a virtual card through
vpcd with qg-vpcd-card, runs pcscd_flow_test against it, and stops every process it started.

pcscd reads a reader configuration written here, on a pair of ports below the kernel's range for
outgoing connections (vpcd listens on one port per slot), so no other test's sockets can hold them.
Only one pcscd can run on a machine: when another one is running (not started here), the test
says so and is skipped (exit code 77)."""
import os
import random
import shutil
import socket
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
VPCD_SLOTS = 2  # vpcd opens one port per slot, from the configured one upwards
PORT_ATTEMPTS = 3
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


def ephemeral_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(v) for v in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


def bindable(port):
    """Whether nothing holds port on any address (no SO_REUSEADDR, so lingering sockets count)."""
    with socket.socket() as s:
        try:
            s.bind(("0.0.0.0", port))
            return True
        except OSError:
            return False


def free_port_pair(tried):
    """A first port whose VPCD_SLOTS ports are free, outside the outgoing-connection range."""
    low, high = ephemeral_range()
    candidates = [p for p in range(20000, 32000) if p + VPCD_SLOTS <= low or p > high]
    random.shuffle(candidates)
    for port in candidates:
        if port not in tried and all(bindable(port + k) for k in range(VPCD_SLOTS)):
            return port
    raise SystemExit("no free pair of ports for vpcd")


def socket_inodes(pid):
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        pass
    return inodes


def listening_by(pid, port):
    """Whether process pid itself listens on port (another program's listener does not count)."""
    inodes = socket_inodes(pid)
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if (int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A"
                            and fields[9] in inodes):
                        return True
        except OSError:
            pass
    return False


def write_reader_conf(folder, port):
    os.makedirs(folder)
    with open(os.path.join(folder, "vpcd"), "w") as f:
        f.write(f'FRIENDLYNAME "Virtual PCD"\nDEVICENAME /dev/null:0x{port:04X}\n'
                f"LIBPATH {VPCD_DRIVER}\nCHANNELID 0x{port:04X}\n")


def wait_for(condition, what, proc=None, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        if proc is not None and proc.poll() is not None:
            raise SystemExit(f"{what}: the process ended with code {proc.returncode}")
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def reader_failed(log_path, offset):
    """Whether pcscd logged, after offset, that the vpcd reader could not start."""
    with open(log_path) as f:
        f.seek(offset)
        return "Could not initialize connection to virtual ICC" in f.read()


def start_pcscd(tmp, log):
    """Starts pcscd with the vpcd reader on free ports; returns the first port."""
    tried = set()
    for attempt in range(PORT_ATTEMPTS):
        port = free_port_pair(tried)
        tried.add(port)
        conf = os.path.join(tmp, f"reader.conf.d.{attempt}")
        write_reader_conf(conf, port)
        log.flush()
        offset = os.path.getsize(log.name)
        pcscd = subprocess.Popen(["pcscd", "--foreground", "--config", conf], stdout=log, stderr=subprocess.STDOUT)
        started.append(("pcscd", pcscd))
        opened = lambda: all(listening_by(pcscd.pid, port + k) for k in range(VPCD_SLOTS))  # noqa: E731
        wait_for(lambda: opened() or reader_failed(log.name, offset), f"pcscd to open the vpcd ports from {port}", pcscd)
        if opened():
            return port
        # Another program took a port between the check and pcscd's bind: try another pair.
        print(f"pcscd could not open the vpcd ports from {port}; trying other ports")
        stop_started()
    raise SystemExit(f"pcscd opened no vpcd ports in {PORT_ATTEMPTS} tries")


def main():
    if not ensure_packages():
        return SKIP
    others = running_pcscd()
    if others:
        print(f"another pcscd is running (pid {others[0]}); only one can run on a machine: skipping")
        return SKIP

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    with tempfile.TemporaryDirectory(prefix="qg_pcscd_") as tmp:
        try:
            log = open(os.path.join(tmp, "pcscd.log"), "w")
            port = start_pcscd(tmp, log)

            card = os.path.join(tmp, "card")
            subprocess.run([os.path.join(build, "bin", "qg-new-card"), "--cos", "41", "--serial", SERIAL,
                            "--response-chaining", card], check=True)
            client = subprocess.Popen([os.path.join(build, "bin", "qg-vpcd-card"), "--port", str(port), card])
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
