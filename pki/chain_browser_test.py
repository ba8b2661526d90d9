"""The demo page in headless Chromium, signing with an enrolled virtual card through the running
service and having the signature verified by the service and by OpenSSL."""
import asyncio
import base64
import os
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "web"))
from chain_fixture import LICENCE, USER_PIN, EnrolledChain  # noqa: E402
import cdp  # noqa: E402

DEMO_URL = (HERE.parent / "web" / "demo.html").as_uri()
SETTLED = "(() => { const t = document.getElementById('{id}').textContent; " \
          "return t && !t.startsWith('Working') ? t : ''; })()"


class DemoPageOnTheCard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        why = cdp.ensure_chromium()
        if why:
            raise unittest.SkipTest(why)
        cls.chain = EnrolledChain("Browser")
        cls.browser = cdp.Browser()
        cls.browser.start()

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.chain.close()

    def test_page_signs_and_the_signature_verifies(self):
        port = self.chain.service.port

        async def steps():
            page = await cdp.Page.open(self.browser.page_socket_url())
            try:
                await page.navigate(DEMO_URL)
                await page.evaluate(f"document.getElementById('port').value = '{port}'")
                await page.evaluate(f"document.getElementById('pin').value = '{USER_PIN}'")

                async def click(button, output):
                    await page.evaluate(f"document.getElementById('{output}').textContent = ''")
                    await page.evaluate(f"document.getElementById('{button}').click()")
                    return await page.wait_for(SETTLED.replace("{id}", output))

                found = await click("lookup", "oid-result")
                values = await page.evaluate(
                    "[...document.querySelectorAll('#oid-table tbody td:nth-child(2)')].map(c => c.textContent)")
                signed = await click("sign", "sign-result")
                signature = await page.evaluate("document.getElementById('signature').value")
                text = await page.evaluate("document.getElementById('text').value")
                verified = await click("verify", "sign-result")
                return found, values, signed, signature, text, verified
            finally:
                await page.close()

        found, values, signed, signature, text, verified = asyncio.run(steps())
        self.assertIn("4 of 4 found", found)
        self.assertEqual(values, list(LICENCE.values()))
        self.assertIn("Signed.", signed)
        self.assertIn("The signature is valid for this text.", verified)
        # The page signs with the certificate included (type 4), so the content travels inside.
        result = self.chain.openssl_verify(base64.b64decode(signature), b"", detached=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text.encode("gbk"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
