"""The whole chain from a WebSocket client: the running service, the PKI library, the card driver,
the reader library and a virtual card enrolled with ostrelcard and the demo authority."""
import asyncio
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from service_process import ServiceProcess  # noqa: E402

BUILD = os.environ["QG_BUILD_DIR"]
USER_PIN = "482916"
UNBLOCK_PIN = "73105529"
LICENCE = {"0.6.3.1040.1": "示例科技有限公司", "0.6.3.1040.2": "91110000MA01ABCD2X",
           "0.6.3.1040.3": "张三", "0.6.3.1040.4": "北京市海淀区示例路1号"}
TEXT = "合同编号 2026-001: 同意"  # signed over its GBK bytes
NOT_FOUND = "-------------"


def request(method, *params):
    text = f"<ocxMethod>{method}</ocxMethod><paraNum>{len(params)}</paraNum>"
    for i, p in enumerate(params, 1):
        text += f"<para{i}>{p}</para{i}>"
    return text


def element(answer, tag):
    start = answer.index(f"<{tag}>") + len(tag) + 2
    return answer[start:answer.index(f"</{tag}>", start)]


def der_elements(der, start, end):
    """(tag, content start, content end) of each DER element between start and end."""
    out = []
    while start < end:
        tag, length, at = der[start], der[start + 1], start + 2
        if length & 0x80:
            count = length & 0x7F
            length, at = int.from_bytes(der[at:at + count], "big"), at + count
        out.append((tag, at, at + length))
        start = at + length
    return out


def signature_value(certificate):
    """The bits of a certificate's signature BIT STRING (after its unused-bits byte)."""
    _, body, end = der_elements(certificate, 0, len(certificate))[0]
    tag, start, stop = der_elements(certificate, body, end)[2]
    assert tag == 0x03
    return certificate[start + 1:stop]


class Chain(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="pki_chain_")
        cards = os.path.join(cls.dir, "cards")
        os.mkdir(cards)
        cls.reader = f"Chain Reader {os.getpid()}"
        cls.image = os.path.join(cards, cls.reader + ".card")
        cls.env = dict(os.environ, QXCOMMAND_BACKEND="virtual", QXCOMMAND_VIRTUAL_DIR=cards,
                       QXCOMMAND_VIRTUAL_READERS=cls.reader, XDG_DATA_HOME=cls.dir)
        cls.tool([os.path.join(BUILD, "bin", "qg-new-card"), "--serial", "1122334455667788", cls.image])
        cls.ostrelcard(["personalise"], f"{USER_PIN}\n{UNBLOCK_PIN}\n")
        cls.certificate_pem = os.path.join(cls.dir, "token.pem")
        cls.ostrelcard(["enrol", "--cert-out", cls.certificate_pem, "--company", LICENCE["0.6.3.1040.1"],
                        "--registration", LICENCE["0.6.3.1040.2"], "--legal-rep", LICENCE["0.6.3.1040.3"],
                        "--address", LICENCE["0.6.3.1040.4"]], USER_PIN + "\n")
        cls.authority = os.path.join(cls.dir, "quillgate", "demo-authority", "authority-cert.pem")
        cls.certificate = subprocess.run(["openssl", "x509", "-in", cls.certificate_pem, "-outform", "DER"],
                                         check=True, capture_output=True).stdout
        cls.service = ServiceProcess({k: cls.env[k] for k in ("QXCOMMAND_BACKEND", "QXCOMMAND_VIRTUAL_DIR",
                                                               "QXCOMMAND_VIRTUAL_READERS")})
        cls.service.start()

    @classmethod
    def tearDownClass(cls):
        code = cls.service.stop()
        shutil.rmtree(cls.dir)
        if code != 0:  # a sanitizer's report ends the service otherwise
            raise AssertionError(f"the service ended with {code}: {cls.service.stderr_text()}")

    @classmethod
    def tool(cls, argv, stdin=""):
        return subprocess.run(argv, input=stdin.encode(), env=cls.env, check=True, capture_output=True).stdout.decode()

    @classmethod
    def ostrelcard(cls, argv, pins=None):
        extra = ["--pin-file", "-"] if pins is not None else []
        return cls.tool([os.path.join(BUILD, "bin", "ostrelcard")] + argv + extra, pins or "")

    def ask(self, *requests):
        """The answers to requests sent at once, each on its own connection."""
        import websockets

        async def one(text):
            async with websockets.connect(f"ws://127.0.0.1:{self.service.port}/", open_timeout=20,
                                          close_timeout=10) as ws:
                await ws.send(text)
                return await asyncio.wait_for(ws.recv(), 60)

        async def all_of():
            return await asyncio.gather(*(one(r) for r in requests))

        return asyncio.run(all_of())

    def assertSuccess(self, answer, name):
        self.assertTrue(answer.startswith(f"<ocxMethod>{name}</ocxMethod>"), answer)
        self.assertEqual(element(answer, "errorCode"), "0", answer)
        self.assertEqual(element(answer, "errorMessage"), "成功")

    def openssl_verify(self, signature, detached):
        """OpenSSL's verdict on a signature of TEXT's GBK bytes, chained to the demo authority."""
        sig = os.path.join(self.dir, "sig.der")
        content = os.path.join(self.dir, "content.txt")
        with open(sig, "wb") as f:
            f.write(signature)
        with open(content, "wb") as f:
            f.write(TEXT.encode("gbk"))
        argv = ["openssl", "cms", "-verify", "-inform", "DER", "-in", sig, "-binary", "-CAfile", self.authority]
        argv += ["-content", content] if detached else []
        return subprocess.run(argv, capture_output=True)

    def test_1_reading_serial_certificate_and_licence(self):
        oids = "|".join(LICENCE) + "|0.6.3.1040.244|0.6.3.1040.245|"
        serial, read, by_oid, single = self.ask(
            request("BLicGetDevSerialNum"), request("BLicRead", USER_PIN),
            request("BLicReadInfoByOID", "", oids), request("BLicReadInfoByOID", "", "0.6.3.1040.3", ""))
        self.assertSuccess(serial, "BLicGetDevSerialNum")
        self.assertEqual(element(serial, "retData"), "1122334455667788")

        self.assertSuccess(read, "BLicRead")
        self.assertEqual(base64.b64decode(element(read, "retData")), self.certificate)

        self.assertSuccess(by_oid, "BLicReadInfoByOID")
        self.assertEqual(element(by_oid, "retData").split("|"), list(LICENCE.values()) + [NOT_FOUND, NOT_FOUND, ""])
        self.assertEqual(base64.b64decode(element(by_oid, "sign")), signature_value(self.certificate))
        self.assertEqual(element(by_oid, "sn"), "1122334455667788")
        self.assertSuccess(single, "BLicReadInfoByOID")
        self.assertEqual(element(single, "retData"), LICENCE["0.6.3.1040.3"])

        # The same lookup with the certificate given by the page instead of read from the card.
        given = base64.b64encode(self.certificate).decode()
        (answer,) = self.ask(request("BLicReadInfoByOID", given, "0.6.3.1040.4|"))
        self.assertEqual(element(answer, "retData"), LICENCE["0.6.3.1040.4"] + "|")

    def test_2_signing_and_verifying(self):
        attached, detached, with_serial = self.ask(
            request("BLicSign", USER_PIN, TEXT, "33772", "0"), request("BLicSign", USER_PIN, TEXT, "2", "1"),
            request("BLicSign", USER_PIN, TEXT, "1", "5"))
        for answer in (attached, detached, with_serial):
            self.assertSuccess(answer, "BLicSign")
        self.assertEqual(base64.b64decode(element(with_serial, "cert")), self.certificate)
        self.assertEqual(element(with_serial, "sn"), "1122334455667788")

        cert = base64.b64encode(self.certificate).decode()
        good, other_text, detached_ok = self.ask(
            request("BLicVerifySign", USER_PIN, "33772", "1", cert, TEXT, element(attached, "retData")),
            request("BLicVerifySign", USER_PIN, "33772", "1", cert, TEXT + "。", element(attached, "retData")),
            request("BLicVerifySign", USER_PIN, "2", "1", cert, TEXT, element(detached, "retData")))
        self.assertSuccess(good, "BLicVerifySign(pkiVerifySignatureForPKCS7)")
        self.assertSuccess(detached_ok, "BLicVerifySign(pkiVerifySignatureForPKCS7)")
        self.assertEqual(element(other_text, "errorCode"), str(0x0A000001))

        for answer, is_detached in ((attached, False), (detached, True)):
            result = self.openssl_verify(base64.b64decode(element(answer, "retData")), is_detached)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, TEXT.encode("gbk"))

    def test_3_a_wrong_pin_costs_a_try(self):
        (answer,) = self.ask(request("BLicRead", "000000"))
        self.assertEqual(answer, "<ocxMethod>BLicRead(pkiLoginEx)</ocxMethod><retData></retData>"
                                 "<errorCode>167772196</errorCode><errorMessage>PIN不正确</errorMessage>")
        self.assertIn("user PIN:          4 tries left", self.ostrelcard(["show"]))

    def test_4_a_blocked_pin(self):
        answers = self.ask(*[request("BLicLogin", "1", "000000") for _ in range(4)])
        codes = sorted(element(a, "errorCode") for a in answers)
        self.assertEqual(codes, [str(0x0A000024)] * 3 + [str(0x0A000025)])
        (answer,) = self.ask(request("BLicSign", USER_PIN, TEXT, "1", "0"))
        self.assertEqual(answer, "<ocxMethod>BLicSign(pkiLoginEx)</ocxMethod><retData></retData><cert></cert>"
                                 "<errorCode>167772197</errorCode><errorMessage>PIN被锁死</errorMessage>")

    def test_5_a_missing_card(self):
        away = os.path.join(self.dir, "away.card")
        os.rename(self.image, away)
        try:
            (answer,) = self.ask(request("BLicGetDevSerialNum"))
        finally:
            os.rename(away, self.image)
        self.assertEqual(answer, "<ocxMethod>BLicGetDevSerialNum(pkiInitApp)</ocxMethod><retData></retData>"
                                 "<errorCode>-140114</errorCode><errorMessage>设备未识别错误</errorMessage>")


if __name__ == "__main__":
    unittest.main(verbosity=2)
