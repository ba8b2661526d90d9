"""Request handling on the wire: the running service, pointed at the scripted PKI library."""
import asyncio
import os
import socket
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests"))
from service_process import ServiceProcess, opening_request  # noqa: E402

HANDSHAKE_ANSWER_LENGTH = 129
INIT_REQUEST = "<ocxMethod>BLicInit</ocxMethod><paraNum>0</paraNum>"
INIT_ANSWER = "<ocxMethod>BLicInit</ocxMethod><retData></retData><errorCode>0</errorCode><errorMessage>成功</errorMessage>"


def client_frame(payload, first=0x81):
    key = b"\x12\x34\x56\x78"
    header = bytes([first])
    header += bytes([0x80 | len(payload)]) if len(payload) < 126 else bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    return header + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


def recv_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def read_frame(sock):
    """(first byte, payload) of the next server frame, or None at the end of the stream."""
    head = recv_exactly(sock, 2)
    if len(head) < 2:
        return None
    length = head[1] & 0x7F
    if length == 126:
        length = struct.unpack(">H", recv_exactly(sock, 2))[0]
    elif length == 127:
        length = struct.unpack(">Q", recv_exactly(sock, 8))[0]
    return head[0], recv_exactly(sock, length)


def read_log(path):
    """The scripted library's call log: one (function, {name: value}) per call."""
    calls = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split()
                calls.append((words[0], dict(w.split("=", 1) for w in words[1:])))
    return calls


class ScriptedService:
    """The service on a free port with the scripted PKI library and the debug channel on."""

    def __init__(self, script=""):
        self.dir = tempfile.TemporaryDirectory()
        self.script = os.path.join(self.dir.name, "script")
        self.log = os.path.join(self.dir.name, "log")
        with open(self.script, "w") as f:
            f.write(script)
        lib = os.path.join(os.environ["QG_BUILD_DIR"], "lib", "scripted")
        self.process = ServiceProcess({"LD_LIBRARY_PATH": lib, "QG_PKI_SCRIPT": self.script,
                                       "QG_PKI_LOG": self.log, "QUILLGATE_DEBUG": "1"})

    def __enter__(self):
        self.process.start()
        return self

    def __exit__(self, *exc):
        self.process.stop()
        self.dir.cleanup()

    def stop(self):
        """Stops the service and returns what it wrote on stderr."""
        self.process.stop()
        return self.process.stderr_text()

    def calls(self):
        return read_log(self.log)

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.process.port), timeout=10)
        s.sendall(opening_request(self.process.port))
        assert len(recv_exactly(s, HANDSHAKE_ANSWER_LENGTH)) == HANDSHAKE_ANSWER_LENGTH
        return s

    def ask(self, request):
        """One request on a connection of its own, closed properly; the answer as text."""
        with self.connect() as s:
            s.sendall(client_frame(request.encode("utf-8")))
            frame = read_frame(s)
            s.sendall(client_frame(b"\x03\xe8", 0x88))
            read_frame(s)
        return frame[1].decode("utf-8") if frame else None


class Connection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = ScriptedService()
        cls.service.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.service.__exit__(None, None, None)

    def test_request_split_over_segments_is_answered(self):
        frame = client_frame((INIT_REQUEST + " " * 200).encode())
        with self.service.connect() as s:
            for piece in (frame[:1], frame[1:3], frame[3:60], frame[60:]):
                s.sendall(piece)
                time.sleep(0.05)
            self.assertEqual(read_frame(s), (0x81, INIT_ANSWER.encode()))

    def test_second_frame_gets_no_answer_and_the_close_is_answered(self):
        with self.service.connect() as s:
            s.sendall(client_frame(INIT_REQUEST.encode()) + client_frame(INIT_REQUEST.encode()))
            self.assertEqual(read_frame(s), (0x81, INIT_ANSWER.encode()))
            s.sendall(client_frame(INIT_REQUEST.encode()))
            s.sendall(client_frame(b"\x03\xe8bye", 0x88))
            self.assertEqual(read_frame(s), (0x88, b"\x03\xe8"))
            self.assertEqual(s.recv(1), b"")  # the service closed its side

    def test_client_library_gets_answer_and_clean_close(self):
        import websockets

        async def call():
            async with websockets.connect(f"ws://127.0.0.1:{self.service.process.port}/", open_timeout=10,
                                          close_timeout=10) as ws:
                await ws.send(INIT_REQUEST)
                answer = await ws.recv()
                start = time.monotonic()
                await ws.close()
                return answer, ws.close_code, time.monotonic() - start

        answer, code, closing = asyncio.run(call())
        self.assertEqual(answer, INIT_ANSWER)
        self.assertEqual(code, 1000)
        self.assertLess(closing, 2)  # answered at once, not after a timeout

    def test_unknown_method_is_answered(self):
        self.assertEqual(self.service.ask("<ocxMethod>BLicInit</ocxMethod><paraNum>1</paraNum>"),
                         "<ocxMethod></ocxMethod><retData></retData><errorCode>-140124</errorCode>"
                         "<errorMessage>输入的参数错误</errorMessage>")


class ScriptAndDisplay(unittest.TestCase):
    def test_scripted_results_reach_the_answer_and_the_pin_stays_hidden(self):
        with ScriptedService("pkiLoginEx results=0x0A000024\n") as service:
            answer = service.ask("<ocxMethod>BLicLogin</ocxMethod><paraNum>2</paraNum>"
                                 "<para1>1</para1><para2>s3cret-pin</para2>")
            stderr = service.stop()
            calls = service.calls()
        self.assertEqual(answer, "<ocxMethod>BLicLogin</ocxMethod><retData></retData>"
                                 "<errorCode>167772196</errorCode><errorMessage>PIN不正确</errorMessage>")
        self.assertEqual([c[0] for c in calls], ["pkiLoginEx"])
        self.assertEqual(bytes.fromhex(calls[0][1]["pin"]), b"s3cret-pin")
        self.assertIn("quillgate: receive area: <ocxMethod>BLicLogin</ocxMethod><paraNum>2</paraNum>"
                      "<para1>1</para1><para2>******</para2>", stderr)
        self.assertNotIn("s3cret", stderr)

    def test_sign_text_reaches_the_library_as_gbk_bytes(self):
        with ScriptedService("pkiGetSignatureForPKCS7 text=p7\n") as service:
            answer = service.ask("<ocxMethod>BLicSign</ocxMethod><paraNum>4</paraNum><para1>pin-7731</para1>"
                                 "<para2>签名原文：营业执照</para2><para3>33772</para3><para4>0</para4>")
            stderr = service.stop()
            calls = service.calls()
        self.assertEqual(answer, "<ocxMethod>BLicSign</ocxMethod><retData>cDc=</retData><cert></cert><sn></sn>"
                                 "<errorCode>0</errorCode><errorMessage>成功</errorMessage>")
        sign = [args for name, args in calls if name == "pkiGetSignatureForPKCS7"][-1]
        self.assertEqual(bytes.fromhex(sign["data"]), "签名原文：营业执照".encode("gbk"))
        self.assertEqual(sign["alg"], "1")
        self.assertIn("<para1>******</para1><para2>签名原文：营业执照</para2>", stderr)
        self.assertNotIn("pin-7731", stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
