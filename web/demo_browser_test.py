"""The demo page in headless Chromium against the running service."""
import asyncio
import os
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "pki"))
from service_process import ServiceProcess, free_port  # noqa: E402
import cdp  # noqa: E402

DEMO_URL = (HERE / "demo.html").as_uri()  # opened from disk, as a person would
SCREENSHOT = os.path.join(os.environ.get("QG_BUILD_DIR", "/tmp"), "demo-page.png")

RESULT_SETTLED = "(() => { const t = document.getElementById('{id}').textContent; " \
                 "return t && !t.startsWith('Working') ? t : ''; })()"


class PageHarness(unittest.TestCase):
    """Opens the demo page in the class's browser and clicks through it."""

    def run_page(self, steps):
        async def go():
            page = await cdp.Page.open(self.browser.page_socket_url())
            try:
                await page.navigate(DEMO_URL)
                return await steps(page)
            finally:
                await page.close()
        return asyncio.run(go())

    async def click_and_wait(self, page, button, output, port):
        await page.evaluate(f"document.getElementById('port').value = '{port}'")
        await page.evaluate(f"document.getElementById('{button}').click()")
        return await page.wait_for(RESULT_SETTLED.replace("{id}", output))


class DemoPage(PageHarness):
    @classmethod
    def setUpClass(cls):
        why = cdp.ensure_chromium()
        if why:
            raise unittest.SkipTest(why)
        cls.service = ServiceProcess(extra_env={"QXCOMMAND_VIRTUAL_READERS": ""})
        cls.service.start()
        cls.browser = cdp.Browser()
        cls.browser.start()

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.service.stop()

    def test_service_not_running_is_said_in_plain_words(self):
        async def steps(page):
            return await self.click_and_wait(page, "serial", "key-result", free_port())
        text = self.run_page(steps)
        self.assertIn("signing service is not running", text)
        self.assertIn("SERVICE_UNAVAILABLE", text)

    def test_client_builds_and_reads_the_tagged_format(self):
        async def steps(page):
            return await page.evaluate("""(() => {
                const q = window.Quillgate;
                const refused = (f) => { try { f(); return ''; } catch (e) { return e.kind; } };
                return {
                  request: q.buildRequest('BLicSign', ['1234', '营业执照 <&>', 2, 4]),
                  tagInValue: refused(() => q.buildRequest('BLicRead', ['12</para1>'])),
                  otherTag: refused(() => q.buildRequest('BLicRead', ['<ocxMethod>x'])),
                  answer: q.parseAnswer('<ocxMethod>BLicSign</ocxMethod><retData>QQ==</retData><cert>Qw==</cert>'
                                        + '<sn>01</sn><errorCode>-140123</errorCode><errorMessage>m</errorMessage>'),
                };
            })()""")
        got = self.run_page(steps)
        self.assertEqual(got["request"], "<ocxMethod>BLicSign</ocxMethod><paraNum>4</paraNum><para1>1234</para1>"
                         "<para2>营业执照 <&></para2><para3>2</para3><para4>4</para4>")
        self.assertEqual(got["tagInValue"], "BAD_VALUE")
        self.assertEqual(got["otherTag"], "BAD_VALUE")
        answer = got["answer"]
        self.assertEqual((answer["name"], answer["retData"], answer["cert"], answer["sn"]), ("BLicSign", "QQ==", "Qw==", "01"))
        self.assertEqual((answer["errorCode"], answer["ok"]), (-140123, False))

    def test_page_reaches_the_service(self):
        async def steps(page):
            text = await self.click_and_wait(page, "serial", "key-result", self.service.port)
            await page.screenshot(SCREENSHOT)
            return text
        text = self.run_page(steps)
        self.assertRegex(text, r"code -?\d+")


class DemoPageOnACard(PageHarness):
    """The same page over an enrolled virtual card: the serial number, and a wrong PIN in plain words."""

    @classmethod
    def setUpClass(cls):
        why = cdp.ensure_chromium()
        if why:
            raise unittest.SkipTest(why)
        from chain_fixture import EnrolledChain
        cls.chain = EnrolledChain("DemoPage")
        cls.service = cls.chain.service
        cls.browser = cdp.Browser()
        cls.browser.start()

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.chain.close()

    def test_serial_number_and_a_wrong_pin(self):
        from chain_fixture import SERIAL

        async def steps(page):
            serial = await self.click_and_wait(page, "serial", "key-result", self.service.port)
            await page.evaluate("document.getElementById('pin').value = '000000'")
            await page.evaluate("document.getElementById('key-result').textContent = ''")
            wrong = await self.click_and_wait(page, "read", "key-result", self.service.port)
            return serial, wrong

        serial, wrong = self.run_page(steps)
        self.assertIn(f"Serial number {SERIAL}", serial)
        self.assertIn("Wrong PIN.", wrong)
        self.assertIn("code 167772196", wrong)
        self.assertIn("BLicRead(pkiLoginEx)", wrong)
        self.assertIn("PIN不正确", wrong)


if __name__ == "__main__":
    unittest.main(verbosity=2)
