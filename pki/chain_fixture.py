"""A virtual card enrolled with ostrelcard and the demo authority, in a reader of its own, and
the service started over it."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from service_process import ServiceProcess  # noqa: E402

BUILD = os.environ["QG_BUILD_DIR"]
USER_PIN = "482916"
UNBLOCK_PIN = "73105529"
SERIAL = "1122334455667788"
LICENCE = {"0.6.3.1040.1": "示例科技有限公司", "0.6.3.1040.2": "91110000MA01ABCD2X",
           "0.6.3.1040.3": "张三", "0.6.3.1040.4": "北京市海淀区示例路1号"}


class EnrolledChain:
    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix=f"pki_{name}_")
        cards = os.path.join(self.dir, "cards")
        os.mkdir(cards)
        self.reader = f"{name} Reader {os.getpid()}"
        self.image = os.path.join(cards, self.reader + ".card")
        self.env = dict(os.environ, QXCOMMAND_BACKEND="virtual", QXCOMMAND_VIRTUAL_DIR=cards,
                        QXCOMMAND_VIRTUAL_READERS=self.reader, XDG_DATA_HOME=self.dir)
        self.run([os.path.join(BUILD, "bin", "qg-new-card"), "--serial", SERIAL, self.image])
        self.ostrelcard(["personalise"], f"{USER_PIN}\n{UNBLOCK_PIN}\n")
        pem = os.path.join(self.dir, "token.pem")
        self.ostrelcard(["enrol", "--cert-out", pem, "--company", LICENCE["0.6.3.1040.1"],
                         "--registration", LICENCE["0.6.3.1040.2"], "--legal-rep", LICENCE["0.6.3.1040.3"],
                         "--address", LICENCE["0.6.3.1040.4"]], USER_PIN + "\n")
        self.authority = os.path.join(self.dir, "quillgate", "demo-authority", "authority-cert.pem")
        self.certificate = self.run(["openssl", "x509", "-in", pem, "-outform", "DER"], raw=True)
        self.service = ServiceProcess({k: self.env[k] for k in ("QXCOMMAND_BACKEND", "QXCOMMAND_VIRTUAL_DIR",
                                                                "QXCOMMAND_VIRTUAL_READERS")})
        self.service.start()

    def close(self):
        code = self.service.stop()
        shutil.rmtree(self.dir)
        if code != 0:  # a sanitizer's report ends the service otherwise
            raise AssertionError(f"the service ended with {code}: {self.service.stderr_text()}")

    def run(self, argv, stdin="", raw=False):
        out = subprocess.run(argv, input=stdin.encode(), env=self.env, check=True, capture_output=True).stdout
        return out if raw else out.decode()

    def ostrelcard(self, argv, pins=None):
        extra = ["--pin-file", "-"] if pins is not None else []
        return self.run([os.path.join(BUILD, "bin", "ostrelcard")] + argv + extra, pins or "")

    def openssl_verify(self, signature, content, detached):
        """OpenSSL's verdict on a PKCS#7 signature of `content`, chained to the demo authority."""
        sig = os.path.join(self.dir, "sig.der")
        data = os.path.join(self.dir, "content.bin")
        with open(sig, "wb") as f:
            f.write(signature)
        with open(data, "wb") as f:
            f.write(content)
        argv = ["openssl", "cms", "-verify", "-inform", "DER", "-in", sig, "-binary", "-CAfile", self.authority]
        argv += ["-content", data] if detached else []
        return subprocess.run(argv, capture_output=True)
