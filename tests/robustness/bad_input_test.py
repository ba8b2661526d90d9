"""Bad input on the wire, through the whole chain: every case is answered clearly (or the
connection closed without an answer where no request could be read), and the service keeps
serving."""
import asyncio
import base64
import os
import socket
import sys
import unittest

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "pki"))
from chain_fixture import SERIAL, USER_PIN, EnrolledChain  # noqa: E402
from ws_client import ask, client_frame, exchange, request  # noqa: E402

NO_ANSWER = None
INVALID = "<errorCode>-140002</errorCode><errorMessage>输入参数无效</errorMessage>"
BAD_BASE64 = "<errorCode>-140107</errorCode><errorMessage>base64解码错误</errorMessage>"
NO_METHOD = ("<ocxMethod></ocxMethod><retData></retData><errorCode>-140124</errorCode>"
             "<errorMessage>输入的参数错误</errorMessage>")
LONG_PIN = "1" * 64


def oid_list(items, item="0.6.3.1040.1"):
    return "".join(f"{item}|" for _ in range(items))


class BadInput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chain = EnrolledChain("BadInput")
        cls.port = cls.chain.service.port
        cls.cert = base64.b64encode(cls.chain.certificate).decode()

    @classmethod
    def tearDownClass(cls):
        cls.chain.close()

    def still_serving(self):
        answer = asyncio.run(ask(self.port, request("BLicGetDevSerialNum")))
        self.assertIn(f"<retData>{SERIAL}</retData><errorCode>0</errorCode>", answer)

    def test_frames_that_carry_no_request(self):
        cases = {
            "FIN clear": client_frame(b"<ocxMethod>BLicEnd</ocxMethod>", fin=False),
            "not masked": client_frame(request("BLicEnd").encode(), masked=False),
            "16-bit length past the buffer": client_frame(b"x" * 9000),
            "huge 64-bit length": client_frame(b"abc", declared=1 << 40),
            "a 70 KB frame": client_frame(b"A" * 70_000),
            "declared length longer than sent": client_frame(b"abc", declared=100),
            "binary garbage": bytes(range(256)) * 4,
        }
        for name, frame in cases.items():
            with self.subTest(name):
                self.assertIs(asyncio.run(exchange(self.port, frame, timeout=30)), NO_ANSWER)
        self.still_serving()

    def test_garbage_instead_of_a_handshake_gets_the_page(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(os.urandom(4000))
            data = b""
            while chunk := s.recv(4096):
                data += chunk
        self.assertTrue(data.startswith(b"<body style="), data[:40])
        self.still_serving()

    def test_requests_answered_with_a_clear_code(self):
        long_item = "0.6.3.1040." + "1" * 21  # 32 characters
        cases = [
            ("ill-formed UTF-8", b"<ocxMethod>BLicEnd\xff\xc0</ocxMethod><paraNum>0</paraNum>", NO_METHOD),
            ("NUL cuts the text", b"<ocxMethod>BLicEnd</ocxMethod>\0<paraNum>0</paraNum>", NO_METHOD),
            ("close frame as request", None, NO_METHOD),
            ("OID list of 1024 bytes", request("BLicReadInfoByOID", "", oid_list(78) + "0.6.3.123|"), INVALID),
            ("101 OIDs", request("BLicReadInfoByOID", "", oid_list(101, "1.2")), INVALID),
            ("an OID of 32 characters", request("BLicReadInfoByOID", "", long_item + "|"), INVALID),
            ("certificate not base64", request("BLicReadInfoByOID", "@@@", "0.6.3.1040.1|"), BAD_BASE64),
            ("certificate not DER", request("BLicReadInfoByOID", base64.b64encode(b"hello").decode(),
                                            "0.6.3.1040.1|"), "(pkiGetXMLCertInfo)"),
            ("verify: certificate not base64",
             request("BLicVerifySign", USER_PIN, "1", "1", "%%%", "text", "AAAA"), BAD_BASE64),
            ("verify: signature not base64",
             request("BLicVerifySign", USER_PIN, "1", "1", self.cert, "text", "A"), BAD_BASE64),
            ("verify: certificate not DER",
             request("BLicVerifySign", USER_PIN, "1", "1", base64.b64encode(b"x" * 40).decode(), "text", "AAAA"),
             "(pkiVerifySignatureForPKCS7)"),
            ("login with a 64-byte PIN", request("BLicLogin", "1", LONG_PIN), INVALID),
            ("read with a 64-byte PIN", request("BLicRead", LONG_PIN), INVALID),
            ("sign with a 64-byte PIN", request("BLicSign", LONG_PIN, "text", "1", "0"), INVALID),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                if text is None:
                    frame = client_frame(b"\x03\xe8bye", opcode=0x8)
                else:
                    frame = client_frame(text if isinstance(text, bytes) else text.encode("utf-8"))
                answer = asyncio.run(exchange(self.port, frame))
                self.assertIsNotNone(answer)
                self.assertIn(expected, answer)
                if "(" in expected:  # a step failure carries a non-zero code
                    self.assertNotIn("<errorCode>0</errorCode>", answer)
        self.still_serving()

    def test_oid_lists_at_their_bounds_are_served(self):
        at_length = oid_list(78) + "0.6.3.12|"  # 1023 bytes
        self.assertEqual(len(at_length), 1023)
        for oids in (at_length, oid_list(100, "1.2"), "0.6.3.1040." + "1" * 20 + "|"):
            with self.subTest(length=len(oids)):
                answer = asyncio.run(ask(self.port, request("BLicReadInfoByOID", "", oids)))
                self.assertIn("<errorCode>0</errorCode>", answer)


if __name__ == "__main__":
    unittest.main(verbosity=2)
