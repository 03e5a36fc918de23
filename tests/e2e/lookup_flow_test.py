#!/usr/bin/env python3
"""Passes through the real program (test build) as a user makes them, with clicks and typing
through WebKitWebDriver under Xvfb: a single lookup, a bulk run with one failed entry, and the
CSV file that lands in the download folder; and a bulk run whose rows appear as entries finish,
stopped with Esc while one entry waits for a page that never comes.

The inputs are bare channel IDs, unrecognised text and one handle; the program's HTTP layer leads
to a loopback listener of this test that accepts connections and never answers, so the handle's
fetch stays pending. VELQOR_SCREENSHOT_DIR keeps pictures of the whole screen (imagemagick's
import) in the running and cancelled states."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from app_harness import AppHarness, HarnessError, SilentListener, run_program_tests  # noqa: E402

BINARY = None
VERSION = None
FIRST_ID = "UCuAXFkgsw1L7xaCfnd5JJOw"
SECOND_ID = "UC_x5XG1OV2P6uZZ5FSM9Ttw"
NOT_A_CHANNEL = "not a channel"
BAD_INPUT_TEXT = "bad input: not a valid URL or known YouTube id: not a channel"
WAIT = 20.0
ENTER = "\ue007"
ESCAPE = "\ue00c"
SLOW_HANDLE = "@velqor-never-answered"




class ProgramCase(unittest.TestCase):
    """The program under Xvfb with a download folder of its own and its HTTP layer led to a
    silent listener; TIMEOUT_MS, when set, shortens every exchange's time-out (test build)."""

    TIMEOUT_MS = None

    def setUp(self):
        self.started = time.monotonic()
        self.listener = SilentListener()
        # The program finds its download folder the desktop's way, through user-dirs.dirs in
        # its configuration folder; this test gives it a folder of its own.
        self.tmp = tempfile.mkdtemp(prefix="velqor-e2e-")
        config = os.path.join(self.tmp, "config")
        self.downloads = os.path.join(self.tmp, "saved files")
        os.makedirs(config)
        os.makedirs(self.downloads)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % self.downloads)
        env = {"XDG_CONFIG_HOME": config,
               "VELQOR_TEST_CONNECT_TO": "::127.0.0.1:%d" % self.listener.port}
        if self.TIMEOUT_MS is not None:
            env["VELQOR_TEST_TIMEOUT_MS"] = str(self.TIMEOUT_MS)
        self.app = AppHarness(BINARY, extra_env=env)
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.listener.stop)
        self.app.start()
        self.addCleanup(self.app.stop)
        self.app.set_timeouts(int(WAIT * 1000))

    # -- what the user sees -------------------------------------------------------------------

    def text(self, css):
        return self.app.element_text(self.app.find_element(css))

    def shown(self, css):
        return self.app.execute_script(
            "const e = document.querySelector(arguments[0]);"
            "return !!e && !e.classList.contains('hidden') && e.getClientRects().length > 0;",
            css)

    def wait_until(self, what, condition, timeout=WAIT):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = condition()
                if last:
                    return last
            except HarnessError as e:
                last = e
            time.sleep(0.1)
        self.fail("timed out after %.0f s waiting for %s (last: %r)" % (timeout, what, last))

    def program_alive(self):
        try:
            with open("/proc/%d/stat" % self.app.app_pid) as f:
                return not f.read().split(") ")[1].startswith("Z")
        except OSError:
            return False

    def type_into(self, css, text):
        field = self.app.find_element(css)
        self.app.click(field)
        self.app.send_keys(field, text)

    def press(self, css):
        self.app.click(self.app.find_element(css))

    def saved_files(self):
        found = {}
        for name in os.listdir(self.downloads):
            with open(os.path.join(self.downloads, name), "rb") as f:
                found[name] = f.read()
        return found


class LookupFlowTest(ProgramCase):
    # -- the pass -----------------------------------------------------------------------------

    def test_single_lookup_then_bulk_run_then_csv_export(self):
        self.wait_until("the single lookup view", lambda: self.shown("#resolve-view"))
        self.assertFalse(self.shown("#bulk-view"))
        self.assertFalse(self.shown("#resolve-result"))

        # Single lookup of a bare channel ID.
        self.type_into("#resolve-url", FIRST_ID)
        self.press("#resolve-btn")
        self.wait_until("the lookup result", lambda: self.shown("#resolve-result"))
        self.assertEqual(self.text("#channel-id"), FIRST_ID)
        self.wait_until("the button to come back",
                        lambda: self.text("#resolve-btn") == "Get Channel ID")
        self.assertFalse(self.shown("#resolve-error"))

        # The bulk view, three typed lines, one of them not a channel at all.
        self.press("#bulk-nav-btn")
        self.wait_until("the bulk view", lambda: self.shown("#bulk-view"))
        self.assertFalse(self.shown("#resolve-view"))
        self.assertEqual(self.text("#bulk-counter"), "0 URLs")
        # The user ends each line with the Enter key (WebDriver's key code for it).
        self.type_into("#bulk-input", ENTER.join((FIRST_ID, NOT_A_CHANNEL, SECOND_ID)))
        self.assertEqual(
            self.app.execute_script("return document.getElementById('bulk-input').value"),
            "%s\n%s\n%s" % (FIRST_ID, NOT_A_CHANNEL, SECOND_ID))
        self.wait_until("the counter", lambda: self.text("#bulk-counter") == "3 URLs")
        self.assertFalse(self.app.execute_script(
            "return document.getElementById('bulk-csv-btn').disabled === false"))

        self.press("#bulk-submit-btn")
        self.wait_until("the summary", lambda: self.shown(".bulk-summary"))
        self.assertEqual(self.text(".bulk-summary"), "Resolved 2 of 3 \u00b7 1 failed")
        self.assertTrue(self.app.execute_script(
            "return document.querySelector('.bulk-summary').classList.contains('has-errors')"))
        rows = self.app.execute_script(
            "return [...document.querySelectorAll('.bulk-results-table tbody tr')].map((r) =>"
            "  [...r.cells].map((c) => [c.className, c.textContent]));")
        self.assertEqual(rows, [
            [["url", FIRST_ID], ["cid", FIRST_ID]],
            [["url", NOT_A_CHANNEL], ["cid error", BAD_INPUT_TEXT]],
            [["url", SECOND_ID], ["cid", SECOND_ID]],
        ])
        self.wait_until("the submit button to come back",
                        lambda: self.text("#bulk-submit-btn") == "Resolve all")
        self.assertFalse(self.shown("#bulk-error"))

        # The CSV export, saved by the program in the download folder.
        self.wait_until("the CSV button", lambda: self.app.execute_script(
            "return document.getElementById('bulk-csv-btn').disabled === false"))
        self.assertEqual(self.saved_files(), {})
        self.press("#bulk-csv-btn")
        # The toast fades in, and the driver reads no text while it is still transparent.
        self.wait_until("the toast", lambda: self.shown("#bulk-toast")
                        and self.text("#bulk-toast") == "\u2713 CSV file downloaded", timeout=2)
        expected = {"channel-ids.csv": (
            'url,channel_id,error,channel_name,channel_handle\n'
            '"%s","%s","","",""\n'
            '"%s","","%s","",""\n'
            '"%s","%s","","",""' % (FIRST_ID, FIRST_ID, NOT_A_CHANNEL, BAD_INPUT_TEXT,
                              SECOND_ID, SECOND_ID)).encode("utf-8")}
        self.wait_until("the saved CSV file", lambda: self.saved_files() == expected)
        # Settled: nothing else arrives and the file stays as it is.
        time.sleep(0.5)
        self.assertEqual(self.saved_files(), expected)
        self.assertEqual(self.app.execute_script("return location.href"),
                         "app://main/index.html")

        # Only the single answer's name was asked of the network (the channel page, which never
        # came, so the card shows the ID alone); the bulk run needed none.
        self.assertEqual(self.listener.pending_connections(), 1)
        print("\nthe pass took %.1f s (start-up included)" % (time.monotonic() - self.started),
              file=sys.stderr)

    def screen_shot(self, name):
        folder = os.environ.get("VELQOR_SCREENSHOT_DIR")
        if folder and shutil.which("import"):
            subprocess.run(["import", "-display", ":%d" % self.app.display, "-window", "root",
                            os.path.join(folder, name)], check=True, timeout=30)

    def rows(self):
        return self.app.execute_script(
            "return [...document.querySelectorAll('.bulk-results-table tbody tr')].map((r) =>"
            "  [...r.cells].map((c) => [c.className, c.textContent]));")

    def test_bulk_rows_appear_while_the_run_goes_on_and_esc_ends_it(self):
        self.wait_until("the single lookup view", lambda: self.shown("#resolve-view"))
        self.press("#bulk-nav-btn")
        self.wait_until("the bulk view", lambda: self.shown("#bulk-view"))
        # The list has the focus: typing goes straight into it.
        list_field = self.app.find_element("#bulk-input")
        self.assertTrue(self.app.execute_script(
            "return document.activeElement === document.getElementById('bulk-input')"))
        self.app.send_keys(list_field, ENTER.join((FIRST_ID, SLOW_HANDLE, SECOND_ID)))
        self.wait_until("the counter", lambda: self.text("#bulk-counter") == "3 URLs")

        self.press("#bulk-submit-btn")
        # The first entry needs no fetch: its row shows while the second waits for its page.
        self.wait_until("the first row", lambda: len(self.rows()) == 1)
        self.assertEqual(self.rows(), [[["url", FIRST_ID], ["cid", FIRST_ID]]])
        self.assertEqual(self.text("#bulk-submit-btn"), "Resolving 2 of 3\u2026")
        self.assertTrue(self.shown("#bulk-cancel-btn"))
        self.assertFalse(self.shown(".bulk-summary"))
        self.screen_shot("app-bulk-running.png")

        started = time.monotonic()
        self.app.send_keys(list_field, ESCAPE)
        self.wait_until("the answer after Esc", lambda: self.shown(".bulk-summary"), timeout=5)
        print("\nEsc to summary: %.2f s" % (time.monotonic() - started), file=sys.stderr)
        # The ID after the cancelled entry needs no fetch: it is answered all the same.
        self.assertEqual(self.text(".bulk-summary"), "Resolved 2 of 3 \u00b7 1 cancelled")
        self.assertEqual(self.rows(), [
            [["url", FIRST_ID], ["cid", FIRST_ID]],
            [["url", SLOW_HANDLE], ["cid error", "cancelled"]],
            [["url", SECOND_ID], ["cid", SECOND_ID]],
        ])
        self.assertEqual(self.text("#bulk-submit-btn"), "Resolve all")
        self.assertFalse(self.shown("#bulk-cancel-btn"))
        self.screen_shot("app-bulk-cancelled.png")

        # Nothing was left behind: a new run starts at once and its first entry answers.
        self.app.execute_script(
            "const f = document.getElementById('bulk-input');"
            "f.value = arguments[0]; f.dispatchEvent(new Event('input'));", SECOND_ID)
        self.press("#bulk-submit-btn")
        self.wait_until("the second run", lambda: self.text(".bulk-summary") == "Resolved 1 of 1")
        # The only connection ever made was the cancelled fetch's.
        self.assertEqual(self.listener.pending_connections(), 1)


class StalledNetworkTest(ProgramCase):
    # The page fetch, then the service, each wait on the silent listener until the time-out. At
    # 12 s each the answer comes 24 s after the click, long after WebKit has replaced the script
    # context that carried the call (it does so after 10 s without use): the reply must still be
    # made, and the window must live on.
    TIMEOUT_MS = 12000

    def test_lookup_answers_when_page_and_service_both_stall(self):
        self.wait_until("the single lookup view", lambda: self.shown("#resolve-view"))
        self.type_into("#resolve-url", "@GoogleDevelopers")
        self.press("#resolve-btn")
        self.assertTrue(self.listener.hold_next(), "the page fetch did not start")
        self.assertTrue(self.listener.hold_next(timeout=30), "the service was not asked")

        def answered():
            if not self.program_alive():
                self.fail("the program ended while the lookup waited")
            return self.shown("#resolve-error") and self.text("#resolve-error")

        self.assertEqual(self.wait_until("the error message", answered, timeout=45),
                         "Network error. Check your connection.")
        self.assertEqual(self.text("#resolve-btn"), "Get Channel ID")
        self.assertFalse(self.shown("#resolve-result"))
        # The window lives on and answers the next call.
        self.assertEqual(self.app.invoke("resolve_local", {"url": FIRST_ID}),
                         {"ok": {"channel_id": FIRST_ID, "channel_name": None,
                                 "channel_handle": None}})
        self.assertTrue(self.program_alive())


if __name__ == "__main__":
    sys.exit(run_program_tests(sys.modules[__name__]))
