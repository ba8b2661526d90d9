"""The service's front door on the wire: handshake, plain page, timeouts, start and stop."""
import asyncio
import os
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests"))
from service_process import ServiceProcess, free_port, opening_request  # noqa: E402

RFC_ANSWER = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n")
FORBIDDEN = b"HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"
PAGE = ("<body style='background:black;color:white;font-size:32px;font-family:微软雅黑;'"
        "onload=\"alert('这个端口是为websocket准备的');\">websocket测试</body>").encode("gbk")


def recv_until_closed(sock, timeout=10):
    sock.settimeout(timeout)
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


def recv_exactly(sock, n, timeout=10):
    sock.settimeout(timeout)
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


class FrontDoor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess()
        cls.service.start()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.service.port), timeout=10)

    def request(self, **kwargs):
        return opening_request(self.service.port, **kwargs)

    def test_host_must_name_this_service(self):
        port = self.service.port
        cases = {
            b"127.0.0.1:%d" % port: RFC_ANSWER, b"localhost:%d" % port: RFC_ANSWER,
            b"LocalHost:%d" % port: RFC_ANSWER, b"[::1]:%d" % port: RFC_ANSWER,
            b"evil.example:%d" % port: FORBIDDEN, b"127.0.0.1": FORBIDDEN,
            b"127.0.0.1:%d" % (port + 1): FORBIDDEN, b"10.0.0.5:%d" % port: FORBIDDEN,
        }
        for host, expected in cases.items():
            with self.subTest(host=host), self.connect() as s:
                s.sendall(self.request(host=host))
                self.assertEqual(recv_until_closed(s) if expected == FORBIDDEN else recv_exactly(s, len(expected)),
                                 expected)
        with self.connect() as s:  # no Host header at all
            s.sendall(self.request().replace(b"Host: 127.0.0.1:%d\r\n" % port, b""))
            self.assertEqual(recv_until_closed(s), FORBIDDEN)

    def test_many_silent_clients_hold_up_nobody(self):
        silent = [self.connect() for _ in range(20)]
        try:
            time.sleep(0.1)
            start = time.monotonic()
            with self.connect() as s:
                s.sendall(self.request())
                self.assertEqual(recv_exactly(s, len(RFC_ANSWER)), RFC_ANSWER)
            self.assertLess(time.monotonic() - start, 2)
        finally:
            for s in silent:
                s.close()

    def test_handshake_answer_is_exact(self):
        with self.connect() as s:
            s.sendall(self.request())
            self.assertEqual(recv_exactly(s, len(RFC_ANSWER)), RFC_ANSWER)
        self.assertEqual(len(RFC_ANSWER), 129)

    def test_plain_requests_get_the_page_and_a_close(self):
        cases = {
            "http request": b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
            "lower-case key header": self.request().replace(b"Sec-WebSocket-Key", b"sec-websocket-key"),
            "key header without 'Key: '": b"GET / HTTP/1.1\r\nSec-WebSocket-Key:abc\r\n\r\n",
        }
        for name, request in cases.items():
            with self.subTest(name), self.connect() as s:
                s.sendall(request)
                self.assertEqual(recv_until_closed(s), PAGE)
        self.assertEqual(len(PAGE), 146)

    def test_client_that_closes_at_once_gets_the_page(self):
        with self.connect() as s:
            s.shutdown(socket.SHUT_WR)
            self.assertEqual(recv_until_closed(s), PAGE)

    def test_split_handshake_is_answered(self):
        with self.connect() as s:
            request = self.request()
            for piece in (request[:10], request[10:70], request[70:]):
                s.sendall(piece)
                time.sleep(0.05)
            self.assertEqual(recv_exactly(s, len(RFC_ANSWER)), RFC_ANSWER)

    def test_silent_client_holds_others_only_until_the_timeout(self):
        silent = self.connect()
        try:
            time.sleep(0.1)
            start = time.monotonic()
            with self.connect() as s:
                s.sendall(self.request())
                self.assertEqual(recv_exactly(s, len(RFC_ANSWER)), RFC_ANSWER)
            self.assertLess(time.monotonic() - start, 8)
            self.assertEqual(recv_until_closed(silent), PAGE)
        finally:
            silent.close()

    def test_client_library_completes_the_handshake(self):
        import websockets

        async def open_and_close():
            async with websockets.connect(f"ws://127.0.0.1:{self.service.port}/", open_timeout=10) as ws:
                return ws.open or True

        self.assertTrue(asyncio.run(open_and_close()))


class OriginAllowList(unittest.TestCase):
    def test_only_listed_origins_are_served(self):
        service = ServiceProcess(extra_env={"QUILLGATE_ALLOWED_ORIGINS": "https://app.example, null"})
        service.start()
        try:
            cases = {b"https://app.example": RFC_ANSWER, b"null": RFC_ANSWER,
                     b"https://evil.example": FORBIDDEN, b"https://app.example.evil": FORBIDDEN, None: FORBIDDEN}
            for origin, expected in cases.items():
                extra = b"Origin: " + origin + b"\r\n" if origin is not None else b""
                with self.subTest(origin=origin), \
                        socket.create_connection(("127.0.0.1", service.port), timeout=10) as s:
                    s.sendall(opening_request(service.port, extra=extra))
                    got = recv_until_closed(s) if expected == FORBIDDEN else recv_exactly(s, len(expected))
                    self.assertEqual(got, expected)
        finally:
            service.stop()


class StartAndStop(unittest.TestCase):
    def test_sigint_and_sigterm_end_with_code_0(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                service = ServiceProcess()
                service.start()
                self.assertEqual(service.stop(sig), 0)

    def test_taken_port_ends_with_code_0_and_says_so(self):
        port = free_port()
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", port))
            holder.listen()
            result = subprocess.run([ServiceProcess.binary()], env=dict(os.environ, QUILLGATE_PORT=str(port)),
                                    capture_output=True, timeout=20)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"cannot listen", result.stderr)

    def test_bad_settings_and_help(self):
        binary = ServiceProcess.binary()
        result = subprocess.run([binary], env=dict(os.environ, QUILLGATE_PORT="70000"), capture_output=True,
                                timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"QUILLGATE_PORT", result.stderr)
        result = subprocess.run([binary, "--help"], capture_output=True, timeout=20)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"QUILLGATE_LISTEN", result.stdout)

    def test_about_box_on_sigusr1(self):
        service = ServiceProcess()
        service.start()
        service.process.send_signal(signal.SIGUSR1)
        time.sleep(0.3)
        self.assertEqual(service.stop(), 0)
        self.assertIn("Quillgate，1.0 版", service.stderr_text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
