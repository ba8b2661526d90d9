"""The whole chain from a WebSocket client: the running service, the PKI library, the card driver,
the reader library and a virtual card enrolled with ostrelcard and the demo authority."""
import asyncio
import base64
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from chain_fixture import LICENCE, SERIAL, USER_PIN, EnrolledChain  # noqa: E402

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
        cls.chain = EnrolledChain("Chain")
        cls.service = cls.chain.service
        cls.certificate = cls.chain.certificate

    @classmethod
    def tearDownClass(cls):
        cls.chain.close()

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

    def test_1_reading_serial_certificate_and_licence(self):
        oids = "|".join(LICENCE) + "|0.6.3.1040.244|0.6.3.1040.245|"
        serial, read, by_oid, single = self.ask(
            request("BLicGetDevSerialNum"), request("BLicRead", USER_PIN),
            request("BLicReadInfoByOID", "", oids), request("BLicReadInfoByOID", "", "0.6.3.1040.3", ""))
        self.assertSuccess(serial, "BLicGetDevSerialNum")
        self.assertEqual(element(serial, "retData"), SERIAL)

        self.assertSuccess(read, "BLicRead")
        self.assertEqual(base64.b64decode(element(read, "retData")), self.certificate)

        self.assertSuccess(by_oid, "BLicReadInfoByOID")
        self.assertEqual(element(by_oid, "retData").split("|"), list(LICENCE.values()) + [NOT_FOUND, NOT_FOUND, ""])
        self.assertEqual(base64.b64decode(element(by_oid, "sign")), signature_value(self.certificate))
        self.assertEqual(element(by_oid, "sn"), SERIAL)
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
        self.assertEqual(element(with_serial, "sn"), SERIAL)

        cert = base64.b64encode(self.certificate).decode()
        good, other_text, detached_ok = self.ask(
            request("BLicVerifySign", USER_PIN, "33772", "1", cert, TEXT, element(attached, "retData")),
            request("BLicVerifySign", USER_PIN, "33772", "1", cert, TEXT + "。", element(attached, "retData")),
            request("BLicVerifySign", USER_PIN, "2", "1", cert, TEXT, element(detached, "retData")))
        self.assertSuccess(good, "BLicVerifySign(pkiVerifySignatureForPKCS7)")
        self.assertSuccess(detached_ok, "BLicVerifySign(pkiVerifySignatureForPKCS7)")
        self.assertEqual(element(other_text, "errorCode"), str(0x0A000001))

        for answer, is_detached in ((attached, False), (detached, True)):
            result = self.chain.openssl_verify(base64.b64decode(element(answer, "retData")), TEXT.encode("gbk"),
                                               is_detached)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, TEXT.encode("gbk"))

    def test_3_a_wrong_pin_costs_a_try(self):
        (answer,) = self.ask(request("BLicRead", "000000"))
        self.assertEqual(answer, "<ocxMethod>BLicRead(pkiLoginEx)</ocxMethod><retData></retData>"
                                 "<errorCode>167772196</errorCode><errorMessage>PIN不正确</errorMessage>")
        self.assertIn("user PIN:          4 tries left", self.chain.ostrelcard(["show"]))

    def test_4_a_blocked_pin(self):
        answers = self.ask(*[request("BLicLogin", "1", "000000") for _ in range(4)])
        codes = sorted(element(a, "errorCode") for a in answers)
        self.assertEqual(codes, [str(0x0A000024)] * 3 + [str(0x0A000025)])
        (answer,) = self.ask(request("BLicSign", USER_PIN, TEXT, "1", "0"))
        self.assertEqual(answer, "<ocxMethod>BLicSign(pkiLoginEx)</ocxMethod><retData></retData><cert></cert>"
                                 "<errorCode>167772197</errorCode><errorMessage>PIN被锁死</errorMessage>")

    def test_5_a_missing_card(self):
        away = os.path.join(self.chain.dir, "away.card")
        os.rename(self.chain.image, away)
        try:
            (answer,) = self.ask(request("BLicGetDevSerialNum"))
        finally:
            os.rename(away, self.chain.image)
        self.assertEqual(answer, "<ocxMethod>BLicGetDevSerialNum(pkiInitApp)</ocxMethod><retData></retData>"
                                 "<errorCode>-140114</errorCode><errorMessage>设备未识别错误</errorMessage>")


if __name__ == "__main__":
    unittest.main(verbosity=2)
