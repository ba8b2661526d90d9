"""A soak through the whole chain: mixed requests for QG_SOAK_SECONDS (60 by default; an hour
when run by hand), every one answered correctly, and the service's memory flat."""
import asyncio
import base64
import os
import sys
import time
import unittest

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "pki"))
from chain_fixture import LICENCE, SERIAL, USER_PIN, EnrolledChain  # noqa: E402
from ws_client import ask, open_descriptors, request, resident_kib  # noqa: E402

SECONDS = float(os.environ.get("QG_SOAK_SECONDS", "60"))
CLIENTS = 8


def element(answer, tag):
    start = answer.index(f"<{tag}>") + len(tag) + 2
    return answer[start:answer.index(f"</{tag}>", start)]


class Soak(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        asan = os.environ.get("ASAN_OPTIONS", "")
        os.environ["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=16"
        cls.chain = EnrolledChain("Soak")
        cls.port = cls.chain.service.port
        cls.pid = cls.chain.service.process.pid
        cls.cert = base64.b64encode(cls.chain.certificate).decode()

    @classmethod
    def tearDownClass(cls):
        cls.chain.close()

    async def one_round(self, i):
        """One page's work: a few calls, each checked."""
        kind = i % 5
        if kind == 0:
            answer = await ask(self.port, request("BLicGetDevSerialNum"))
            return element(answer, "retData") == SERIAL
        if kind == 1:
            answer = await ask(self.port, request("BLicRead", USER_PIN))
            return base64.b64decode(element(answer, "retData")) == self.chain.certificate
        if kind == 2:
            answer = await ask(self.port, request("BLicReadInfoByOID", "", "|".join(LICENCE) + "|"))
            return element(answer, "retData") == "|".join(LICENCE.values()) + "|"
        if kind == 3:
            text = f"第{i}号 soak"
            signed = await ask(self.port, request("BLicSign", USER_PIN, text, "2", "0"))
            verified = await ask(self.port, request("BLicVerifySign", USER_PIN, "2", "1", self.cert, text,
                                                    element(signed, "retData")))
            return element(verified, "errorCode") == "0"
        answer = await ask(self.port, request("BLicNothing"))
        return element(answer, "errorCode") == "-140124"

    def test_mixed_requests_keep_memory_flat(self):
        samples = []
        counts = {"rounds": 0, "wrong": 0}

        async def client(c, deadline):
            i = c
            while time.monotonic() < deadline:
                ok = await self.one_round(i)
                counts["rounds"] += 1
                counts["wrong"] += 0 if ok else 1
                i += CLIENTS

        async def sampler(deadline):
            while time.monotonic() < deadline:
                samples.append(resident_kib(self.pid))
                await asyncio.sleep(max(SECONDS / 40, 0.5))

        async def run():
            deadline = time.monotonic() + SECONDS
            await asyncio.gather(sampler(deadline), *(client(c, deadline) for c in range(CLIENTS)))

        fds = open_descriptors(self.pid)
        asyncio.run(run())
        early = max(samples[len(samples) // 5:len(samples) // 5 + 3])
        late = samples[-1]
        print(f"\nsoak {SECONDS:.0f}s: {counts['rounds']} rounds, {counts['wrong']} wrong; resident "
              f"{samples[0] // 1024} MiB at start, {early // 1024} MiB after a fifth, {late // 1024} MiB at the end, "
              f"peak {max(samples) // 1024} MiB; descriptors {fds} -> {open_descriptors(self.pid)}", file=sys.stderr)
        self.assertEqual(counts["wrong"], 0)
        self.assertGreater(counts["rounds"], 0)
        self.assertLess(late, early + 32 * 1024)


if __name__ == "__main__":
    unittest.main(verbosity=2)
