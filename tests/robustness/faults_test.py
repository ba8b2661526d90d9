"""Faults under the service: the card gone in the middle of its use, its image unwritable, the
driver file missing, pcscd not running. Each gives a clear code, nothing is torn, and the
service keeps serving."""
import asyncio
import hashlib
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "pki"))
from chain_fixture import SERIAL, USER_PIN, EnrolledChain  # noqa: E402
from service_process import ServiceProcess  # noqa: E402
from ws_client import ask, request  # noqa: E402


def code(answer):
    return int(answer[answer.index("<errorCode>") + 11:answer.index("</errorCode>")])


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class CardFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chain = EnrolledChain("Faults")
        cls.port = cls.chain.service.port

    @classmethod
    def tearDownClass(cls):
        cls.chain.close()

    def ask(self, *params):
        return asyncio.run(ask(self.port, request(*params)))

    def assert_serving(self):
        self.assertIn(f"<retData>{SERIAL}</retData><errorCode>0</errorCode>", self.ask("BLicGetDevSerialNum"))

    def test_card_removed_between_and_during_requests(self):
        self.assert_serving()
        saved = self.chain.image + ".saved"
        shutil.move(self.chain.image, saved)
        try:
            answer = self.ask("BLicGetDevSerialNum")
            self.assertTrue(answer.startswith("<ocxMethod>BLicGetDevSerialNum(pkiInitApp)</ocxMethod>"), answer)
            self.assertIn(code(answer), (-140114, 0x0A000023))
            answer = self.ask("BLicSign", USER_PIN, "text", "1", "0")
            self.assertTrue(answer.startswith("<ocxMethod>BLicSign(pkiInitApp)</ocxMethod>"), answer)
        finally:
            shutil.move(saved, self.chain.image)
        self.assert_serving()

    def test_card_removed_while_signing(self):
        async def sign_while_removing():
            signing = [asyncio.create_task(ask(self.port, request("BLicSign", USER_PIN, f"text {i}", "2", "0")))
                       for i in range(6)]
            await asyncio.sleep(0.05)
            shutil.move(self.chain.image, self.chain.image + ".saved")
            answers = await asyncio.gather(*signing)
            shutil.move(self.chain.image + ".saved", self.chain.image)
            return answers

        for answer in asyncio.run(sign_while_removing()):
            self.assertTrue(answer.startswith("<ocxMethod>BLicSign"), answer)  # answered, success or a code
        self.assert_serving()
        self.assertIn("<errorCode>0</errorCode>", self.ask("BLicSign", USER_PIN, "after", "2", "0"))

    def test_unwritable_image_is_left_whole(self):
        before = digest(self.chain.image)
        # A directory where the card writes its next image: no save can succeed, even as root.
        blocker = self.chain.image + ".tmp"
        os.makedirs(os.path.join(blocker, "keep"))
        try:
            answer = self.ask("BLicRead", "000000")  # a wrong PIN must change the retry counter
            # The card refuses with a memory failure rather than count a try it cannot keep.
            self.assertTrue(answer.startswith("<ocxMethod>BLicRead(pkiLoginEx)</ocxMethod>"), answer)
            self.assertEqual(code(answer), 0x0A000001, answer)
            self.assertEqual(digest(self.chain.image), before)
        finally:
            shutil.rmtree(blocker)
        self.assert_serving()
        self.assertIn("<errorCode>0</errorCode>", self.ask("BLicRead", USER_PIN))


class LibraryFaults(unittest.TestCase):
    def serve(self, env, *params):
        service = ServiceProcess(extra_env=env)
        service.start()
        try:
            answers = [asyncio.run(ask(service.port, request(*params))) for _ in range(2)]
            return answers
        finally:
            self.assertEqual(service.stop(), 0, service.stderr_text())

    def test_driver_file_missing(self):
        answers = self.serve({"EBLPKIAPI_DRIVER": "/nonexistent/libostrelIC.so"}, "BLicInit")
        for answer in answers:
            self.assertEqual(answer, "<ocxMethod>BLicInit</ocxMethod><retData></retData>"
                                     "<errorCode>-140007</errorCode><errorMessage>加载KEY硬件动态库失败</errorMessage>")

    def test_pcscd_not_running(self):
        if subprocess.run(["pgrep", "-x", "pcscd"], capture_output=True).returncode == 0:
            self.skipTest("a pcscd is running on this machine")
        answers = self.serve({"QXCOMMAND_BACKEND": "pcsc"}, "BLicGetDevSerialNum")
        for answer in answers:
            self.assertTrue(answer.startswith("<ocxMethod>BLicGetDevSerialNum(pkiInitApp)</ocxMethod>"), answer)
            self.assertNotEqual(code(answer), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
