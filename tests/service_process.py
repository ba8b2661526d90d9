"""Starts the built service on a free loopback port for a test and stops it again."""
import os
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServiceProcess:
    def __init__(self, extra_env=None):
        self.port = free_port()
        self.extra_env = extra_env or {}
        self.process = None
        self._stderr = tempfile.TemporaryFile()
        self._stderr_text = None

    @staticmethod
    def binary():
        return os.path.join(os.environ["QG_BUILD_DIR"], "bin", "quillgate")

    def start(self):
        env = dict(os.environ, QUILLGATE_PORT=str(self.port), **self.extra_env)
        self.process = subprocess.Popen([self.binary()], env=env, stdout=subprocess.DEVNULL, stderr=self._stderr)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("service exited at start: " + self.stderr_text())
            try:
                # A bare connect that closes at once costs the accept loop one page, nothing more.
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("service did not start listening")

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        finally:
            self._stderr_text = self.stderr_text()
            self._stderr.close()

    def stderr_text(self):
        if self._stderr_text is not None:
            return self._stderr_text
        self._stderr.seek(0)
        return self._stderr.read().decode("utf-8", "replace")


def opening_request(port, key=b"dGhlIHNhbXBsZSBub25jZQ==", host=None, extra=b""):
    """A WebSocket opening request as a browser on this machine sends it."""
    host = host if host is not None else b"127.0.0.1:%d" % port
    return (b"GET / HTTP/1.1\r\nHost: " + host + b"\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            b"Sec-WebSocket-Key: " + key + b"\r\nSec-WebSocket-Version: 13\r\n" + extra + b"\r\n")
