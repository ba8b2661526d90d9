#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets: real frames, handshakes, requests, identifiers,
APDUs, card images, replays and certificates, one file per input, into OUT/<target>/.

    fuzz/make_seeds.py [--build BUILD-DIR] OUT [TARGET...]

Seeds are where a fuzzing run starts; what is kept in fuzz/corpus/<target>/ is the merged result
(docs/fuzzing.md). Certificates and signatures are made with the openssl command; card images
and the driver's replays with the programs of a build without QG_FUZZ (default build/dev).
"""
import base64
import os
import struct
import subprocess
import sys
import tempfile

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def masked(payload, opcode=0x1, fin=True, key=b"\x37\xfa\x21\x3d", length_form=None):
    """A client frame (RFC 6455 section 5.2); length_form forces the 16- or 64-bit length."""
    n = len(payload)
    head = bytes([(0x80 if fin else 0) | opcode])
    if length_form == 64 or (length_form is None and n > 0xFFFF):
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    elif length_form == 16 or (length_form is None and n >= 126):
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | n])
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


def request(method, *params):
    text = f"<ocxMethod>{method}</ocxMethod><paraNum>{len(params)}</paraNum>"
    for i, value in enumerate(params, 1):
        text += f"<para{i}>{value}</para{i}>"
    return text.encode("utf-8")


# ---- certificates -------------------------------------------------------------------------

LICENCE = {
    "0.6.3.1040.1": "示例科技有限公司",
    "0.6.3.1040.2": "91110000000000000X",
    "0.6.3.1040.3": "张三",
    "0.6.3.1040.4": "北京市海淀区示例路1号",
}


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


class Pki:
    """A demo authority's certificates and signatures, made once per run in a scratch folder."""

    def __init__(self, folder):
        self.folder = folder
        self.key = self.path("key.pem")
        openssl("genrsa", "-out", self.key, "1024")
        config = self.path("ext.cnf")
        with open(config, "w", encoding="utf-8") as f:
            f.write("[ext]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
                    "subjectAltName=email:licence@example.com,DNS:example.com\n"
                    "0.6.3.1040.244=ASN1:OCTETSTRING:0102\n")
            for oid, text in LICENCE.items():
                f.write(f"{oid}=ASN1:UTF8String:{text}\n")
        self.certificate = openssl("req", "-x509", "-new", "-key", self.key, "-days", "730", "-utf8", "-subj",
                                   "/C=CN/O=示例科技有限公司/CN=示例科技有限公司", "-config", config, "-extensions", "ext",
                                   "-outform", "DER")
        self.certificate_pem = self.path("cert.pem")
        with open(self.certificate_pem, "wb") as f:
            f.write(openssl("x509", "-inform", "DER", data=self.certificate))

    def path(self, name):
        return os.path.join(self.folder, name)

    def sign(self, content, detached=False, digest="sha1"):
        source = self.path("content")
        with open(source, "wb") as f:
            f.write(content)
        args = ["cms", "-sign", "-binary", "-nosmimecap", "-md", digest, "-in", source, "-signer",
                self.certificate_pem, "-inkey", self.key, "-outform", "DER"]
        return openssl(*args, *([] if detached else ["-nodetach"]))

    def other_certificates(self):
        """Certificates of other shapes: EC, RSA-2048, version 1, a long chain of names."""
        out = {}
        ec_key = self.path("ec.pem")
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", ec_key)
        out["ec-p256"] = openssl("req", "-x509", "-new", "-key", ec_key, "-days", "1", "-subj", "/CN=ec",
                                 "-outform", "DER")
        big_key = self.path("rsa2048.pem")
        openssl("genrsa", "-out", big_key, "2048")
        out["rsa2048-names"] = openssl("req", "-x509", "-new", "-key", big_key, "-days", "3650", "-utf8", "-subj",
                                       "/C=CN/ST=北京/L=海淀/O=A&B <Ltd>/OU=\"quoted\"/CN=name,with,commas"
                                       "/emailAddress=a@b.c", "-outform", "DER")
        csr = self.path("v1.csr")
        openssl("req", "-new", "-key", self.key, "-subj", "/CN=v1", "-out", csr)
        out["rsa1024-v1"] = openssl("x509", "-req", "-in", csr, "-signkey", self.key, "-days", "1",
                                    "-outform", "DER")
        return out


# ---- the service --------------------------------------------------------------------------

def frame_seeds():
    hello = b"Hello"
    close = struct.pack(">H", 1000) + "再见".encode()
    return {
        # RFC 6455 section 5.7
        "rfc6455-masked-hello": masked(hello),
        "rfc6455-unmasked-hello": b"\x81\x05" + hello,
        "rfc6455-fragment-first": b"\x01\x03Hel",
        "rfc6455-fragment-last": b"\x80\x02lo",
        "rfc6455-unmasked-ping": b"\x89\x05" + hello,
        "rfc6455-masked-pong": masked(hello, opcode=0xA),
        "rfc6455-binary-256-header": b"\x82\x7e\x01\x00" + bytes(16),
        "rfc6455-binary-64k-header": b"\x82\x7f" + struct.pack(">Q", 65536) + bytes(16),
        "close-1000-reason": masked(close, opcode=0x8),
        "continuation-final": masked(hello, opcode=0x0),
        "request-16bit-length": masked(request("BLicSign", "12345678", "签名原文" * 20, "33772", "4")),
        "request-64bit-length": masked(request("BLicInit"), length_form=64),
        "longest-payload": masked(b"a" * 8191),
        "too-long-payload": masked(b"a" * 8192),
        "two-frames": masked(request("BLicEnd")) + masked(b"", opcode=0x8),
        "ill-formed-utf8": masked(b"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe4\xb8" + "中".encode()),
        "truncated-payload": masked(hello)[:-2],
    }


def handshake_seeds():
    rfc = ("GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://example.com\r\n"
           "Sec-WebSocket-Protocol: chat, superchat\r\nSec-WebSocket-Version: 13\r\n\r\n")
    browser = ("GET / HTTP/1.1\r\nHost: 127.0.0.1:6980\r\nConnection: Upgrade\r\nPragma: no-cache\r\n"
               "Cache-Control: no-cache\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nUpgrade: websocket\r\n"
               "Origin: http://localhost:8000\r\nSec-WebSocket-Version: 13\r\nAccept-Encoding: gzip, deflate, br\r\n"
               "Accept-Language: zh-CN,zh;q=0.9\r\nSec-WebSocket-Key: x3JJHMbDL1EzLkh9GBhXDw==\r\n"
               "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n")
    return {
        "rfc6455-sample": rfc,
        "browser": browser,
        "plain-get": "GET / HTTP/1.1\r\nHost: 127.0.0.1:6980\r\n\r\n",
        "two-blanks": rfc.replace("Key: ", "Key:  "),
        "other-key-first": "GET / HTTP/1.1\r\nX-Api-Key: abcdefghijklmnopqrstuvwx\r\n" + rfc[16:],
        "no-key-marker": rfc.replace("Key: ", "Key:"),
        "short-key-at-end": "GET / HTTP/1.1\r\nSec-WebSocket-Key: abc",
        "sha1-two-blocks": "x" * 55 + "Key: " + "y" * 70,
        "zero-inside": rfc[:40] + "\0" + rfc[40:],
    }


def xml_of(certificate_exts):
    """The certificate XML as the PKI library writes it, with the given (oid, value bytes)."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<certinfo>", "<version>3</version>",
             "<subject>CN=示例科技有限公司</subject>", "<extensions>"]
    for oid, value in certificate_exts:
        lines.append(f"<extension><ext_oid>{oid_hex(oid)}</ext_oid><ext_value>{value.hex()}</ext_value>"
                     f"<ext_name>{oid}</ext_name><ext_critical>false</ext_critical></extension>")
    lines += ["</extensions>", "</certinfo>"]
    return "\n".join(lines).encode()


def oid_hex(oid):
    arcs = [int(a) for a in oid.split(".")]
    out = bytearray()
    for value in [40 * arcs[0] + arcs[1]] + arcs[2:]:
        groups = [value & 0x7F]
        value >>= 7
        while value:
            groups.append(0x80 | (value & 0x7F))
            value >>= 7
        out += bytes(reversed(groups))
    return out.hex()


# Function and result numbers of the request target's PKI script (see fuzz/request.cpp).
FUNCTIONS = ["pkiInitApp", "pkiSoftInitApp", "pkiEnd", "pkiLogout", "pkiLoginEx", "pkiReadLabel",
             "pkiGetDevSerialNumber", "pkiGetCertInfoEx", "pkiGetXMLCertInfo", "pkiGetSignatureForPKCS7",
             "pkiVerifySignatureForPKCS7", "pkiBase64Encode", "pkiBase64Decode"]
RESULTS = [0, 1, -1, 0x0A000001, 0x0A00000E, 0x0A000024, 0x0A000025, 0x0A000027, -140107, -140108]


def results(function, *codes):
    return bytes([0, FUNCTIONS.index(function), len(codes) - 1]) + bytes(RESULTS.index(c) for c in codes)


def data(function, payload):
    return bytes([1, FUNCTIONS.index(function)]) + struct.pack(">H", len(payload)) + payload


def reported(function, length):
    return bytes([2, FUNCTIONS.index(function), 2]) + struct.pack(">H", length)


def huge(function):
    return bytes([2, FUNCTIONS.index(function), 0])


def handles(function, device, application):
    return bytes([3, FUNCTIONS.index(function)]) + struct.pack(">II", device, application)


def request_seeds(pki):
    cert64 = base64.b64encode(pki.certificate).decode()
    text = "营业执照签名原文 2024"
    signature64 = base64.b64encode(pki.sign(text.encode("gbk"))).decode()
    xml = xml_of([(oid, value.encode()) for oid, value in LICENCE.items()] +
                 [("2.5.29.15", bytes.fromhex("030206c0")), ("0.6.3.1040.244", b"\x01\x02")])
    oid_list = "0.6.3.1040.1|0.6.3.1040.2|0.6.3.1040.3|0.6.3.1040.4|0.6.3.1040.244|0.6.3.1040.245|"
    end = b"\xfd"
    return {
        "init": request("BLicInit"),
        "init-fails": request("BLicInit") + end + results("pkiInitApp", 0x0A000001),
        "soft-init": request("BLicSoftInit", "2") + end + handles("pkiSoftInitApp", 7, 0x1001),
        "end": request("BLicEnd"),
        "login": request("BLicLogin", "1", "12345678"),
        "login-wrong-pin": request("BLicLogin", "1", "1234") + end + results("pkiLoginEx", 0x0A000024),
        "login-long-pin": request("BLicLogin", "1", "9" * 40),
        "logout": request("BLicLogout"),
        "read": request("BLicRead", "12345678") + end + data("pkiReadLabel", pki.certificate),
        "read-label-fails": request("BLicRead", "12345678") + end + results("pkiReadLabel", 0, 0x0A00000E),
        "read-lies-about-length": request("BLicRead", "12345678") + end + data("pkiReadLabel", b"abc") +
                                  reported("pkiReadLabel", 40000),
        "serial": request("BLicGetDevSerialNum") + end + data("pkiGetDevSerialNumber", b"5147000000000001"),
        "serial-128-bytes": request("BLicGetDevSerialNum") + end + data("pkiGetDevSerialNumber", b"7" * 200),
        "oid-list": request("BLicReadInfoByOID", cert64, oid_list) + end + data("pkiGetXMLCertInfo", xml) +
                    data("pkiGetCertInfoEx", bytes(range(128))) + data("pkiGetDevSerialNumber", b"5147000000000001"),
        "oid-single-from-key": request("BLicReadInfoByOID", "", "0.6.3.1040.1", "x") + end +
                               data("pkiReadLabel", pki.certificate) + data("pkiGetXMLCertInfo", xml),
        "oid-bad-base64": request("BLicReadInfoByOID", "!!!!", "2.5.29.15|"),
        "oid-xml-huge": request("BLicReadInfoByOID", cert64, "2.5.29.15") + end + huge("pkiGetXMLCertInfo"),
        "oid-list-too-long": request("BLicReadInfoByOID", cert64, "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16|"),
        "sign": request("BLicSign", "12345678", text, "33772", "0") + end + data("pkiGetSignatureForPKCS7", b"\x30\x80"),
        "sign-with-cert-and-serial": request("BLicSign", "12345678", text, "1", "5") + end +
                                     data("pkiReadLabel", pki.certificate) +
                                     data("pkiGetDevSerialNumber", b"5147000000000001"),
        "sign-empty-pin": request("BLicSign", "", text, "1", "4"),
        "verify": request("BLicVerifySign", "12345678", "1", "1", cert64, text, signature64),
        "verify-fails": request("BLicVerifySign", "12345678", "33772", "1", cert64, text, signature64) + end +
                        results("pkiVerifySignatureForPKCS7", 0x0A000001),
        "unknown-method": request("BLicFormat", "x"),
        "tags-out-of-order": "xx</ocxMethod><paraNum>0</paraNum><ocxMethod>BLicEnd".encode(),
        "gbk-and-escapes": request("BLicSign", " 1&<2>", "中文\u20ac\U0001F600", "+33772", " 4"),
    }


def oid_lookup_seeds(pki):
    xml = xml_of([(oid, value.encode()) for oid, value in LICENCE.items()] +
                 [("2.5.29.15", bytes.fromhex("030206c0")), ("1.2.840.113549.1.9.1", b"a@b.c\x00tail")])
    seeds = {
        "licence-company": b"0.6.3.1040.1\n" + xml,
        "licence-address": b"0.6.3.1040.4\n" + xml,
        "key-usage": b"2.5.29.15\n" + xml,
        "zero-in-value": b"1.2.840.113549.1.9.1\n" + xml,
        "not-there": b"0.6.3.1040.245\n" + xml,
        "no-value-after-key": b"0.6.3.1040.1\n<ext_oid>0603881001</ext_oid>",
        "close-before-open": b"0.6.3.1040.1\n<ext_oid>0603881001</ext_oid></ext_value>e4b8ad<ext_value>",
        "uppercase-hex": b"0.6.3.1040.1\n<ext_oid>0603881001</ext_oid><ext_value>E4B8AD</ext_value>",
        "odd-digits": b"0.6.3.1040.1\n<ext_oid>0603881001</ext_oid><ext_value>e4b8a</ext_value>",
        "empty-fields": b"0..6.3...1040.1.\n" + xml,
        "letters-in-arcs": b"0.6x.3.1040abc.1\n" + xml,
        "large-arcs": b"2.999.18446744073709551615.16384\n",
        "33-arcs": (".".join(["1"] * 33) + "\n").encode(),
        "list": b"0.6.3.1040.244|0.6.3.1040.245|2.5.29.15||x|\n" + xml,
        "large-value": b"0.6.3.1040.1\n<ext_oid>0603881001</ext_oid><ext_value>" + b"e4b8ad" * 6000 + b"</ext_value>",
    }
    return seeds


# ---- the virtual card ---------------------------------------------------------------------

USER_PIN = "11" * 16
UNBLOCK_PIN = "22" * 16
KEY = "0123456789ABCDEFFEDCBA9876543210"
PLAIN = KEY


def apdus(start, *hex_commands):
    """A card_commands input: the starting card, then each command as a length byte and its bytes."""
    out = bytes([start])
    for command in hex_commands:
        raw = bytes.fromhex(command.replace(" ", ""))
        out += bytes([len(raw)]) + raw
    return out


BLANK, PERSONALISED, APPLICATION, APPLICATION_40_CHAINING = range(4)


def card_seeds():
    key_file = ["80E0000008 00FE 09 00 0F 0F 0800", "80D4000016 F1 0A 13 55 0F 13 " + UNBLOCK_PIN,
                "80D4000016 F2 0A 11 33 0F 13 " + USER_PIN]
    return {
        "personalise-mf": apdus(BLANK, "80E000001A 3F00 38 00 0F 13 " + "00" * 16 + " 02040108", *key_file,
                                "80E0000008 00F7 00 00 0F 0F 0010", "0044000000"),
        "card-data": apdus(BLANK, "80CA000C28", "80CA000E08", "80CA000202", "80CA000D02", "80CA000C00",
                           "0084000008", "0084000100"),
        "application": apdus(PERSONALISED, "00A4000002 3F00",
                             "80E0000016 1002 38 00 0F 0F 41505000000000000000000000000000", *key_file,
                             "0020 00F2 10 " + USER_PIN, "0020 00F2", "805E01F221 " + USER_PIN + "FF" + "33" * 16,
                             "00A4000002 3F00", "00E4000002 1002"),
        "wrong-pins": apdus(PERSONALISED, "0020 00F2 10 " + "00" * 16, "0020 00F2 10 " + "00" * 16, "002000F2",
                            "0020 00F1 10 " + UNBLOCK_PIN, "80CAF20001"),
        "files": apdus(PERSONALISED, "00A4000002 00F4", "00B0000010", "00D6000A02 BBCC", "00B0000904",
                       "00B0000000", "00B0800001", "00A4000002 00F7", "00D6000064 " + "AB" * 100, "00E4000002 00F7"),
        "rsa": apdus(APPLICATION, "80C6001380 " + "01" * 128, "80C4000280 " + "02" * 128,
                     "00A4000002 0002", "00B0000092", "00A4000002 0013", "00B0000001",
                     "80E0000008 0014 0B 00 11 11 02D0", "80E0000008 0003 0A 00 0F 0F 012C", "8046000004 0014 0003"),
        "ssf33": apdus(APPLICATION, "90F4012410 " + PLAIN, "90F4812410 " + PLAIN, "90F2030000",
                       "90F4000010 " + PLAIN, "90F2040084 00010001" + "C3" * 128, "90F2011380 " + "01" * 128,
                       "90F0000001 24"),
        "scb2": apdus(APPLICATION, "90F6014610 " + PLAIN, "90F6814610 " + PLAIN, "90FC020020 " + KEY + "E" * 32,
                      "90F6010010 " + PLAIN, "90EC000001 46", "90FA014620 " + PLAIN + PLAIN,
                      "90FA024610 " + PLAIN, "90FA814620 " + PLAIN + PLAIN, "90FA824610 " + PLAIN,
                      "90FC030000", "90FC0A0002 1300", "90FC0B0003 1300 46", "90FC0C0083 " + "01" * 128 + "1300 47"),
        "response-chaining": apdus(APPLICATION_40_CHAINING, "00A4000002 0091", "00C0000010", "00C0000004",
                                   "90FA014620 " + PLAIN + PLAIN + "10", "00C0000010", "90F6014610 " + PLAIN,
                                   "00C0000020"),
        "clear-and-delete": apdus(APPLICATION, "00EA000000", "80C6001380 " + "01" * 128, "00A4000002 0091",
                                  "00E4000002 0091", "00A4000002 3F00", "00E4000002 1001", "00FF000000",
                                  "A0A4000000", "00A4"),
    }


def card_image_seeds(pki, build):
    """Image files as qg-new-card and ostrelcard make them: blank, personalised, enrolled."""
    seeds = {}
    with tempfile.TemporaryDirectory() as cards:
        env = dict(os.environ, QXCOMMAND_BACKEND="virtual", QXCOMMAND_VIRTUAL_DIR=cards,
                   QXCOMMAND_VIRTUAL_READERS="Seed Reader", XDG_DATA_HOME=cards)
        image = os.path.join(cards, "Seed Reader.card")

        def run(*args, pin_input=None):
            subprocess.run(args, env=env, input=pin_input, check=True, capture_output=True)

        def keep(name):
            with open(image, "rb") as f:
                seeds[name] = f.read()

        run(os.path.join(build, "bin", "qg-new-card"), "--cos", "40", "--response-chaining", "--size-kb", "8", image)
        keep("blank-cos40-chaining")
        run(os.path.join(build, "bin", "qg-new-card"), "--force", image)
        keep("blank")
        pins = b"123456\n87654321\n"
        run(os.path.join(build, "bin", "ostrelcard"), "personalise", "--reader", "Seed Reader", "--pin-file", "-",
            pin_input=pins)
        keep("personalised")
        run(os.path.join(build, "bin", "ostrelcard"), "enrol", "--reader", "Seed Reader", "--pin-file", "-",
            "--company", LICENCE["0.6.3.1040.1"], "--registration", LICENCE["0.6.3.1040.2"],
            "--legal-rep", LICENCE["0.6.3.1040.3"], "--address", LICENCE["0.6.3.1040.4"], pin_input=b"123456\n")
        keep("enrolled")
    body = seeds["enrolled"][:seeds["enrolled"].rfind(b"checksum ")]
    seeds["enrolled-without-checksum"] = body
    seeds["enrolled-bad-checksum"] = body + b"checksum " + b"0" * 64 + b"\n"
    return seeds


def driver_seeds(pki, build):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([os.path.join(build, "fuzz", "fuzz_driver_seeds"), folder], check=True, capture_output=True)
        seeds = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                seeds[name[len("seed-"):]] = f.read()
    return seeds


def pki_base64_seeds(pki):
    signature = pki.sign("原文".encode("gbk"))
    return {
        "certificate": base64.b64encode(pki.certificate),
        "signature": base64.b64encode(signature),
        "one-pad": b"YWI=",
        "two-pads": b"YQ==",
        "bits-under-pad": b"YR==",
        "line-break": base64.encodebytes(pki.certificate[:60]),
        "url-alphabet": base64.urlsafe_b64encode(bytes(range(250, 256)) * 3),
        "pad-inside": b"YQ==YQ==",
        "empty": b"",
        "binary": bytes(range(256)),
    }


def pki_certificate_seeds(pki):
    seeds = {"licence": pki.certificate}
    seeds.update(pki.other_certificates())
    seeds["trailing-byte"] = pki.certificate + b"\x00"
    seeds["truncated"] = pki.certificate[:-10]
    seeds["pkcs7-not-a-certificate"] = pki.sign(b"x")
    return seeds


TARGETS = {
    "frame": lambda pki: frame_seeds(),
    "handshake": lambda pki: handshake_seeds(),
    "request": request_seeds,
    "oid_lookup": oid_lookup_seeds,
    "card_commands": lambda pki: card_seeds(),
    "card_image": card_image_seeds,
    "driver_answers": driver_seeds,
    "pki_base64": pki_base64_seeds,
    "pki_certificate": pki_certificate_seeds,
}
NEEDS_BUILD = {"card_image", "driver_answers"}


def main():
    args = sys.argv[1:]
    build = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "dev")
    if args[:1] == ["--build"] and len(args) >= 2:
        build, args = args[1], args[2:]
    if not args or args[0] in ("-h", "--help"):
        print(__doc__.strip())
        print("targets:", " ".join(TARGETS))
        return 0 if args else 2
    out = args[0]
    chosen = args[1:] or list(TARGETS)
    unknown = [t for t in chosen if t not in TARGETS]
    if unknown:
        print("unknown target:", " ".join(unknown), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        pki = Pki(scratch)
        for target in chosen:
            folder = os.path.join(out, target)
            os.makedirs(folder, exist_ok=True)
            seeds = TARGETS[target](pki, build) if target in NEEDS_BUILD else TARGETS[target](pki)
            for name, content in seeds.items():
                with open(os.path.join(folder, "seed-" + name), "wb") as f:
                    f.write(content.encode() if isinstance(content, str) else content)
            print(f"{target}: {len(seeds)} seeds in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
