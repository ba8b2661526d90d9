"""Load on the wire, bounded and on loopback only: 1,000 connections at once and 100,000 requests
in all, every one answered exactly once; afterwards the service's descriptors and memory are back
near where they started."""
import asyncio
import collections
import os
import resource
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from service_process import ServiceProcess  # noqa: E402
from ws_client import ask, open_descriptors, request, resident_kib  # noqa: E402

TOTAL = int(os.environ.get("QG_LOAD_REQUESTS", "100000"))
AT_ONCE = 1000
CONCURRENCY = 200
# Cheap requests that still go through dispatch and the PKI library (no card: no reader listed).
MIX = [(request("BLicNothing"), "<ocxMethod></ocxMethod>"),
       (request("BLicEnd"), "<ocxMethod>BLicEnd</ocxMethod>"),
       (request("BLicLogout"), "<ocxMethod>BLicLogout</ocxMethod>"),
       (request("BLicInit", "extra"), "<ocxMethod></ocxMethod>")]


def raise_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = min(hard, 16384)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))


class Load(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raise_descriptor_limit()
        asan = os.environ.get("ASAN_OPTIONS", "")
        # A small quarantine, so that freed memory shows up as freed in the resident size.
        cls.service = ServiceProcess(extra_env={"QXCOMMAND_VIRTUAL_READERS": "",
                                                "ASAN_OPTIONS": (asan + ":" if asan else "") + "quarantine_size_mb=16"})
        cls.service.start()
        cls.pid = cls.service.process.pid

    @classmethod
    def tearDownClass(cls):
        code = cls.service.stop()
        assert code == 0, cls.service.stderr_text()

    def run_requests(self, count, concurrency):
        answers = collections.Counter()
        wrong = []

        async def one(i, gate):
            text, expected = MIX[i % len(MIX)]
            async with gate:
                answer = await ask(self.service.port, text, timeout=60)
            if answer is None or not answer.startswith(expected):
                wrong.append((text, answer))
            answers[expected] += 1

        async def all_of():
            gate = asyncio.Semaphore(concurrency)
            await asyncio.gather(*(one(i, gate) for i in range(count)))

        asyncio.run(all_of())
        return answers, wrong

    def settle(self, baseline_fds):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and open_descriptors(self.pid) > baseline_fds + 2:
            time.sleep(0.2)
        return open_descriptors(self.pid)

    def served_beside_silent_connections(self, count, fds):
        """count requests at CONCURRENCY while 100 connections stay silent; every one answered."""
        silent = [socket.create_connection(("127.0.0.1", self.service.port)) for _ in range(100)]
        answers, wrong = self.run_requests(count, CONCURRENCY)
        for s in silent:
            s.close()
        self.assertEqual(wrong[:5], [])
        self.assertEqual(sum(answers.values()), count)
        return self.settle(fds)

    def test_load_is_held_and_nothing_is_kept(self):
        fds = open_descriptors(self.pid)
        start = time.monotonic()
        answers, wrong = self.run_requests(AT_ONCE, AT_ONCE)
        self.assertEqual(wrong, [])
        self.assertEqual(sum(answers.values()), AT_ONCE)
        self.settle(fds)
        # Memory is compared from after the burst and a first tenth of the rest: by then the
        # allocator holds what this load keeps in place (per-thread caches of a thousand threads,
        # and under ASan its quarantine), which is not what this test looks for.
        warm = (TOTAL - AT_ONCE) // 10
        self.served_beside_silent_connections(warm, fds)
        rss = resident_kib(self.pid)
        after_fds = self.served_beside_silent_connections(TOTAL - AT_ONCE - warm, fds)
        elapsed = time.monotonic() - start
        after_rss = resident_kib(self.pid)
        print(f"\n{TOTAL} requests in {elapsed:.1f}s ({TOTAL / elapsed:.0f}/s); descriptors {fds} -> {after_fds}; "
              f"resident {rss // 1024} MiB -> {after_rss // 1024} MiB", file=sys.stderr)
        self.assertLessEqual(after_fds, fds + 2)
        self.assertLess(after_rss, rss + 96 * 1024)


if __name__ == "__main__":
    unittest.main(verbosity=2)
