"""ostrelcard over the driver, the reader library and virtual cards of the test's own."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

BUILD = os.environ["QG_BUILD_DIR"]
TOOL = os.path.join(BUILD, "bin", "ostrelcard")
COMMANDS = ["readers", "personalise", "enrol", "import-cert", "csr", "show", "change-pin", "unblock", "random", "authority"]


class Tool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ostrelcard_")
        self.cards = os.path.join(self.dir, "cards")
        os.mkdir(self.cards)
        self.reader = f"Tool Reader {os.getpid()}"
        self.env = dict(os.environ, QXCOMMAND_BACKEND="virtual", QXCOMMAND_VIRTUAL_DIR=self.cards,
                        QXCOMMAND_VIRTUAL_READERS=self.reader, XDG_DATA_HOME=self.dir)
        subprocess.run([os.path.join(BUILD, "bin", "qg-new-card"), os.path.join(self.cards, self.reader + ".card")],
                       env=self.env, check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_tool(self, *args, pins=None):
        argv = [TOOL, *args] + (["--pin-file", "-"] if pins is not None else [])
        return subprocess.run(argv, input=(pins or "").encode(), env=self.env, capture_output=True, text=False)

    def ok(self, *args, pins=None):
        result = self.run_tool(*args, pins=pins)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode()

    def fails(self, *args, pins=None):
        result = self.run_tool(*args, pins=pins)
        self.assertEqual(result.returncode, 1, result.stdout.decode())
        return result.stderr.decode()

    def personalise(self):
        self.ok("personalise", pins="111111\n22222222\n")

    def enrol(self, *extra, pin="111111"):
        return self.ok("enrol", "--company", "测试公司", "--registration", "9111", *extra, pins=pin + "\n")

    def test_help_for_every_command_and_clear_usage_errors(self):
        usage = subprocess.run([TOOL, "--help"], capture_output=True, text=True)
        self.assertEqual(usage.returncode, 0)
        for command in COMMANDS:
            self.assertIn(command, usage.stdout)
            result = subprocess.run([TOOL, command, "--help"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, command)
            self.assertIn(f"usage: ostrelcard {command}", result.stdout)
        self.assertEqual(subprocess.run([TOOL], capture_output=True).returncode, 2)
        self.assertEqual(subprocess.run([TOOL, "format"], capture_output=True).returncode, 2)
        self.assertIn("unknown option --pin", self.fails("change-pin", "--pin", "111111"))
        self.assertIn("--bytes takes a number from 1 to 4096", self.fails("random", "--bytes", "0"))
        self.assertIn("needs a value", self.fails("show", "--reader"))

    def test_personalise_show_and_random(self):
        self.assertIn(f"{self.reader}\tcard", self.ok("readers"))
        self.assertIn("blank card", self.ok("show"))
        self.assertIn("a PIN has 4 to 32 characters", self.fails("personalise", pins="123\n22222222\n"))
        self.assertIn("no line for the new unblock PIN", self.fails("personalise", pins="111111\n"))
        self.personalise()
        self.assertIn("personalised already", self.fails("personalise", pins="111111\n22222222\n"))
        shown = self.ok("show")
        self.assertIn("user PIN:          5 tries left", shown)
        self.assertIn("unblock PIN:       10 tries left", shown)
        self.assertIn("containers:        0", shown)
        self.assertRegex(self.ok("random", "--bytes", "20").strip(), r"^[0-9a-f]{40}$")

    def test_drawn_pins_are_printed_once_and_work(self):
        out = self.ok("personalise", "--draw-pins", "--user-retries", "3")
        user = next(line.split()[-1] for line in out.splitlines() if line.startswith("user PIN:"))
        self.assertRegex(user, r"^[0-9]{6}$")
        self.assertIn("3 tries left", self.ok("show"))
        self.enrol(pin=user)
        with open(os.path.join(self.cards, self.reader + ".card"), "rb") as f:
            self.assertNotIn(user.encode(), f.read())  # the card keeps digests only

    def test_enrol_and_import(self):
        self.personalise()
        self.assertIn("--company is needed", self.fails("enrol", pins="111111\n"))
        self.assertIn("wrong PIN, 4 tries left", self.fails("enrol", "--company", "x", pins="000000\n"))
        pem = os.path.join(self.dir, "token.pem")
        self.enrol("--cert-out", pem)
        shown = self.ok("show")
        self.assertIn('"LAB_USERCERT_SIG" (container 1)', shown)
        self.assertIn("CN=测试公司", shown)
        self.assertIn("has a token already", self.fails("enrol", "--company", "x", pins="111111\n"))

        authority_dir = os.path.join(self.dir, "quillgate", "demo-authority")
        key = os.path.join(authority_dir, "authority-key.pem")
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(authority_dir).st_mode), 0o700)

        # The authority's own certificate is for another key; the token's own goes back in.
        other = os.path.join(authority_dir, "authority-cert.pem")
        self.assertIn("(-140116)", self.fails("import-cert", "--cert", other, pins="111111\n"))
        self.assertIn("stored the certificate", self.ok("import-cert", "--cert", pem, pins="111111\n"))
        self.assertIn("no key pair", self.fails("import-cert", "--cert", pem, "--label", "OTHER", pins="111111\n"))

        self.enrol("--replace")
        os.chmod(key, 0o644)
        self.assertIn("mode 0600", self.fails("enrol", "--company", "x", "--replace", pins="111111\n"))

    def test_key_only_then_a_request_signed_on_the_card_then_the_cas_certificate(self):
        self.personalise()
        self.ok("enrol", "--key-only", pins="111111\n")
        self.assertIn("certificate:     none", self.ok("show"))
        request = os.path.join(self.dir, "request.pem")
        self.assertIn("--common-name", self.fails("csr", pins="111111\n"))
        # Half of all signatures end in a zero bit, which must not be encoded as an unused one.
        for name in ("A", "B", "C", "D", "外部证书"):
            self.ok("csr", "--common-name", name, "--out", request, pins="111111\n")
            subprocess.run(["openssl", "req", "-in", request, "-verify", "-noout"], check=True, capture_output=True)

        ca_key, ca_cert, issued = (os.path.join(self.dir, n) for n in ("ca.key", "ca.pem", "issued.pem"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_cert,
                        "-subj", "/CN=Test CA", "-days", "2"], check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key, "-out", issued,
                        "-days", "2", "-set_serial", "5"], check=True, capture_output=True)
        self.ok("import-cert", "--cert", issued, pins="111111\n")
        self.assertIn("subject:       CN=外部证书", self.ok("show"))

    def test_change_block_and_unblock(self):
        self.personalise()
        self.assertIn("wrong PIN, 4 tries left", self.fails("change-pin", pins="000000\n333333\n"))
        self.ok("change-pin", pins="111111\n333333\n")
        for _ in range(4):
            self.fails("change-pin", pins="000000\n444444\n")
        self.assertIn("blocked", self.fails("change-pin", pins="000000\n444444\n"))
        self.assertIn("blocked", self.ok("show"))
        self.assertIn("wrong PIN, 9 tries left", self.fails("unblock", pins="99999999\n555555\n"))
        self.ok("unblock", "--retries", "4", pins="22222222\n555555\n")
        self.assertIn("user PIN:          4 tries left", self.ok("show"))
        self.ok("change-pin", "--unblock", pins="22222222\n66666666\n")
        self.enrol(pin="555555")


if __name__ == "__main__":
    unittest.main(verbosity=2)
