#!/usr/bin/env python3
"""The real program (test build) under Xvfb, driven through WebKitWebDriver: window sizes and
title, the page served from app://, the security policy, the invoke bridge and its permissions,
concurrent calls, downloads, and the end of the process when the window closes.

The program's HTTP layer is pointed at a silent loopback listener, so nothing here can reach the
network; every server is started and stopped by the test itself."""
import http.server
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import AppHarness, SilentListener, process_tree, run_program_tests  # noqa: E402

BINARY = None
VERSION = None
CHANNEL_ID = "UCuAXFkgsw1L7xaCfnd5JJOw"
# A bare ID fetches nothing, so its answer names no channel.
NO_NAMES = {"channel_name": None, "channel_handle": None}
BARE_ANSWER = dict(NO_NAMES, channel_id=CHANNEL_ID)


class CountingServer:
    """A plain HTTP server on 127.0.0.1 that counts the requests it gets."""

    def __init__(self):
        outer = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                outer.requests += 1
                body = b"reached"
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=5)




class StartFailure(unittest.TestCase):
    def test_without_a_display_start_up_fails_with_one_line(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stdout, "")
        lines = done.stderr.splitlines()
        self.assertTrue(lines, done.stderr)
        self.assertTrue(lines[-1].startswith("error while running application: "), done.stderr)


class AppTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.listener = SilentListener()
        cls.server = CountingServer()
        cls.app = AppHarness(BINARY, extra_env={
            "VELQOR_TEST_CONNECT_TO": "::127.0.0.1:%d" % cls.listener.port})
        cls.app.start()
        cls.app.set_timeouts(30000)
        # Taken before any test changes the window.
        cls.initial_size = cls.app.invoke("window|inner_size")
        cls.initial_view = cls.app.execute_script("return [innerWidth, innerHeight]")
        # Every host the program could reach leads to the listener: nothing may arrive unasked.
        time.sleep(1.0)
        cls.connections_at_start = cls.listener.pending_connections()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.server.stop()
        cls.listener.stop()

    def test_nothing_is_fetched_at_start_up(self):
        # No update check or any other request runs on the program's own initiative.
        self.assertEqual(self.connections_at_start, 0)

    def test_window_opens_at_720_by_640(self):
        self.assertEqual(self.initial_size, {"ok": {"width": 720, "height": 640}})
        self.assertEqual(self.initial_view, [720, 640])
        self.assertEqual(self.app.invoke("window|scale_factor"), {"ok": 1})

    def test_window_cannot_be_made_smaller_than_520_by_480(self):
        try:
            rect = self.app.set_window_rect(300, 200)
            self.assertEqual((rect["width"], rect["height"]), (520, 480))
            self.app.wait_for("return innerWidth === 520 && innerHeight === 480", timeout=10)
            self.assertEqual(self.app.invoke("window|inner_size"),
                             {"ok": {"width": 520, "height": 480}})
            rect = self.app.set_window_rect(510, 900)
            self.assertEqual((rect["width"], rect["height"]), (520, 900))
            rect = self.app.set_window_rect(900, 700)  # resizable, no maximum
            self.assertEqual((rect["width"], rect["height"]), (900, 700))
        finally:
            self.app.set_window_rect(720, 640)
            self.app.wait_for("return innerWidth === 720 && innerHeight === 640", timeout=10)

    def test_title_is_velqor(self):
        self.assertEqual(self.app.invoke("window|title"), {"ok": "Velqor"})
        self.assertEqual(self.app.execute_script("return document.title"), "Velqor")
        self.assertTrue(self.velqor_windows())

    def test_window_class_is_the_identifier(self):
        # The desktop entry's StartupWMClass is the identifier: the dock groups the window under
        # the installed launcher only when the window's WM_CLASS instance name is the same.
        identifier = self.app.invoke("app|identifier")["ok"]
        self.assertEqual(identifier, "app.velqor.desktop")
        windows = self.velqor_windows()
        self.assertTrue(windows)
        self.assertIn('("%s" ' % identifier, windows[0])

    def velqor_windows(self):
        """The X windows titled Velqor, as xwininfo lists them: id, title, (WM_CLASS), size."""
        if shutil.which("xwininfo") is None:
            self.skipTest("xwininfo (x11-utils) is not installed")
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                              timeout=10, env={"DISPLAY": ":%d" % self.app.display}).stdout
        return [line for line in tree.splitlines() if '"Velqor":' in line]

    def test_page_is_served_from_app_scheme(self):
        where = self.app.execute_script(
            "return [location.href, location.origin, window.isSecureContext]")
        self.assertEqual(where, ["app://main/index.html", "app://main", True])
        result = self.app.execute_async_script(
            "const done = arguments[0];"
            "Promise.all(['/icon.svg', '/nope.html'].map((p) => fetch(p).then("
            "  (r) => r.status + ' ' + r.headers.get('content-type') + ' '"
            "         + r.headers.get('content-security-policy'), (e) => 'failed')))"
            ".then(done);")
        self.assertTrue(result[0].startswith("200 image/svg+xml default-src 'self'; style-src "
                                             "'self' 'unsafe-inline'; connect-src 'self' "
                                             "https://api.velqor.app; script-src 'self' 'sha256-"),
                        result)
        self.assertTrue(result[1].startswith("404"), result)

    def test_inline_script_does_not_run_while_inline_style_applies(self):
        result = self.app.execute_async_script(
            "const done = arguments[0];"
            "window.__inlineRan = false;"
            "const s = document.createElement('script');"
            "s.textContent = 'window.__inlineRan = true;';"
            "document.body.appendChild(s);"
            "const d = document.createElement('div');"
            "d.setAttribute('style', 'color: rgb(1, 2, 3)');"
            "document.body.appendChild(d);"
            "let evaluated = 'ran';"
            "try { (0, eval)('1'); } catch (e) { evaluated = e.name; }"
            "setTimeout(() => { const c = getComputedStyle(d).color; d.remove(); s.remove();"
            "  done([window.__inlineRan, c, evaluated]); }, 300);")
        self.assertEqual(result, [False, "rgb(1, 2, 3)", "EvalError"])

    def test_fetch_to_another_origin_is_blocked(self):
        before = self.server.requests
        result = self.app.execute_async_script(
            "const done = arguments[1];"
            "fetch('http://127.0.0.1:' + arguments[0] + '/x').then("
            "  () => done('loaded'), (e) => done('blocked ' + e.name));",
            self.server.port)
        self.assertEqual(result, "blocked TypeError")
        time.sleep(0.3)
        self.assertEqual(self.server.requests, before)

    def test_navigation_away_and_new_windows_are_refused(self):
        before = self.server.requests
        opened = self.app.execute_script(
            "return window.open('http://127.0.0.1:' + arguments[0] + '/w') === null",
            self.server.port)
        self.assertTrue(opened)
        self.app.execute_script(
            "location.href = 'http://127.0.0.1:' + arguments[0] + '/nav';", self.server.port)
        time.sleep(1.0)
        self.assertEqual(self.app.execute_script("return location.href"),
                         "app://main/index.html")
        self.assertEqual(self.server.requests, before)
        self.assertEqual(self.app.invoke("app|version"), {"ok": VERSION})

    def test_version_query_answers_and_page_shows_it(self):
        self.assertEqual(self.app.invoke("app|version"), {"ok": VERSION})
        self.assertEqual(self.app.invoke("app|name"), {"ok": "Velqor"})
        self.app.wait_for(
            "return document.getElementById('app-version').textContent === 'v%s'" % VERSION,
            timeout=10)

    def test_refused_operation_and_commands_still_work(self):
        refused = self.app.invoke("window|set_title", {"title": "Hacked"})
        self.assertIsInstance(refused.get("error"), str)
        self.assertIn("window|set_title", refused["error"])
        for operation, args in (("window|set_size", {"width": 600, "height": 500}),
                                ("window|close", {})):
            error = self.app.invoke(operation, args).get("error")
            self.assertIsInstance(error, str)
            self.assertIn(operation, error)
        self.assertEqual(self.app.invoke("window|title"), {"ok": "Velqor"})
        self.assertEqual(self.app.invoke("resolve_local", {"url": CHANNEL_ID}),
                         {"ok": BARE_ANSWER})

    def test_resolve_local_through_the_real_bridge(self):
        self.assertEqual(self.app.invoke("resolve_local", {"url": CHANNEL_ID}),
                         {"ok": BARE_ANSWER})
        self.assertEqual(self.app.invoke("resolve_local", {"url": "  %s  " % CHANNEL_ID}),
                         {"ok": BARE_ANSWER})
        bad = self.app.invoke("resolve_local", {"url": "not a channel"})["error"]
        self.assertEqual(sorted(bad), ["code", "message"])
        self.assertEqual(bad["code"], "RESOLVER_BAD_INPUT")
        self.assertTrue(bad["message"].startswith("bad input: "), bad)
        for args in ({}, {"url": 5}, {"url": None}):
            self.assertIsInstance(self.app.invoke("resolve_local", args).get("error"), str)
        self.assertIsInstance(self.app.invoke("Resolve_Local", {"url": CHANNEL_ID}).get("error"),
                              str)
        self.assertIsInstance(self.app.invoke("resolve_local_bulk", {"urls": []})["error"], dict)

    def test_hundred_concurrent_calls_each_answer_once(self):
        result = self.app.execute_async_script(
            "const done = arguments[0];"
            "const ids = [];"
            "const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';"
            "for (let i = 0; i < 100; i++) {"
            "  ids.push('UC' + alphabet[i % 64] + alphabet[(i * 7) % 64] + 'x'.repeat(20)); }"
            "const settled = new Array(100).fill(0); const values = new Array(100);"
            "const calls = ids.map((id, i) => {"
            "  const p = i % 4 === 0 ? window.__VELQOR__.invoke('app|version')"
            "                        : window.__VELQOR__.invoke('resolve_local', {url: id});"
            "  return p.then((v) => { settled[i]++; values[i] = v; },"
            "                (e) => { settled[i]++; values[i] = {error: e}; });"
            "});"
            "Promise.all(calls).then(() => setTimeout(() => done({settled, values, ids}), 300));")
        self.assertEqual(result["settled"], [1] * 100)
        for i, value in enumerate(result["values"]):
            expected = VERSION if i % 4 == 0 else dict(NO_NAMES, channel_id=result["ids"][i])
            self.assertEqual(value, expected, i)

    def _download(self, name, text):
        self.app.execute_script(
            "const url = URL.createObjectURL(new Blob([arguments[1]], {type: 'text/csv'}));"
            "const a = document.createElement('a');"
            "a.href = url; a.download = arguments[0];"
            "document.body.appendChild(a); a.click(); a.remove();", name, text)

    def _wait_for_files(self, folder, expected):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = {}
            for name in (os.listdir(folder) if os.path.isdir(folder) else []):
                with open(os.path.join(folder, name)) as f:
                    found[name] = f.read()
            if found == expected:
                return found
            time.sleep(0.1)
        return found

    def test_page_downloads_go_to_the_download_folder_without_overwriting(self):
        folder = os.path.join(self.app.home(), "Downloads")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "channel-ids.xls"), "w") as f:
            f.write("the user's own file")
        expected = {"channel-ids.xls": "the user's own file"}
        for name, text, saved_as in (("channel-ids.csv", "first", "channel-ids.csv"),
                                     ("channel-ids.csv", "second", "channel-ids (1).csv"),
                                     ("channel-ids.xls", "third", "channel-ids (1).xls"),
                                     ("../escape.csv", "fourth", "escape.csv")):
            self._download(name, text)
            expected[saved_as] = text
            self.assertEqual(self._wait_for_files(folder, expected), expected)
        self.assertFalse(os.path.exists(os.path.join(self.app.home(), "escape.csv")))
        self.assertEqual(self.app.execute_script("return location.href"),
                         "app://main/index.html")

    def test_keyboard_zoom_is_off(self):
        field = self.app.find_element("#resolve-url")
        self.app.click(field)
        # Control held with "+", "=", "-" and "0", then released (WebDriver key codes).
        self.app.send_keys(field, "\ue009+=-0\ue000")
        time.sleep(0.5)
        self.assertEqual(self.app.execute_script("return [devicePixelRatio, innerWidth]"),
                         [1, 720])
        self.app.execute_script("document.getElementById('resolve-url').value = ''")

    def test_dialog_facility_checks_its_arguments(self):
        for operation, args in (("dialog|message", {}), ("dialog|message", {"message": 1}),
                                ("dialog|open", {"multiple": "yes"}),
                                ("dialog|save", {"filters": "csv"})):
            error = self.app.invoke(operation, args).get("error")
            self.assertIsInstance(error, str, operation)
            self.assertIn(operation, error)

    def test_bulk_progress_events_come_in_order_before_the_answer(self):
        result = self.app.execute_async_script(
            "const done = arguments[1]; const log = [];"
            "const stop = window.__VELQOR__.listen('bulk_progress', (p) => log.push(['event', p]));"
            "window.__VELQOR__.invoke('resolve_local_bulk', {urls: arguments[0], run: 'r1'}).then("
            "  (answer) => { log.push(['answer', answer]);"
            "                setTimeout(() => { stop(); done(log); }, 300); },"
            "  (e) => done([['failed', e]]));",
            [CHANNEL_ID, "not a channel", "  %s " % CHANNEL_ID])
        self.assertEqual([entry[0] for entry in result], ["event"] * 3 + ["answer"], result)
        answer = result[-1][1]
        self.assertEqual([entry[1] for entry in result[:3]],
                         [{"run": "r1", "index": i, "item": answer["results"][i]}
                          for i in range(3)])
        self.assertEqual((answer["succeeded"], answer["failed"]), (2, 1))

    def test_a_reload_cancels_the_runs_of_the_page_before_it(self):
        # The first entry's fetch hangs on the silent listener; the page that asked is reloaded.
        self.app.execute_script(
            "window.__VELQOR__.invoke('resolve_local_bulk',"
            "  {urls: ['@hangs', arguments[0]], run: 'old'}).then(() => 0, () => 0);", CHANNEL_ID)
        self.assertTrue(self.listener.hold_next(), "the run's fetch did not start")
        self.app.execute_script("window.__reloadMark = 1; location.reload()")
        # The program gives the fetch up as soon as the page is gone, long before its time-out.
        self.assertTrue(self.listener.wait_held_closed(timeout=5),
                        "the run of the page gone went on fetching")
        self.app.wait_for("return document.readyState === 'complete' && !!window.__VELQOR__"
                          " && window.__reloadMark === undefined")
        # Nothing of the old run reaches the new page; a cancel of it is harmless.
        result = self.app.execute_async_script(
            "const done = arguments[0]; const seen = [];"
            "window.__VELQOR__.listen('bulk_progress', (p) => seen.push(p));"
            "window.__VELQOR__.invoke('cancel_bulk', {run: 'old'}).then((v) =>"
            "  window.__VELQOR__.invoke('app|version').then(() => done({value: v, seen})));")
        self.assertEqual(result, {"value": None, "seen": []})
        self.assertIsInstance(self.app.invoke("cancel_bulk", {}).get("error"), str)
        self.assertEqual(self.app.invoke("resolve_local_bulk", {"urls": [CHANNEL_ID], "run": "old"}),
                         {"ok": {"results": [{"url": CHANNEL_ID, "channel_id": CHANNEL_ID,
                                              "error": None, **NO_NAMES}],
                                 "succeeded": 1, "failed": 0}})


class ProgramCase(unittest.TestCase):
    """A program of the test's own, its HTTP layer led to a silent listener, with every exchange's
    time-out shortened to TIMEOUT_MS when that is set."""

    TIMEOUT_MS = None

    def setUp(self):
        self.listener = SilentListener()
        self.addCleanup(self.listener.stop)
        env = {"VELQOR_TEST_CONNECT_TO": "::127.0.0.1:%d" % self.listener.port}
        if self.TIMEOUT_MS is not None:
            env["VELQOR_TEST_TIMEOUT_MS"] = str(self.TIMEOUT_MS)
        self.app = AppHarness(BINARY, extra_env=env)
        self.app.start()
        self.addCleanup(self.app.stop)
        self.app.set_timeouts(30000)


class ReloadedPageTest(ProgramCase):
    TIMEOUT_MS = 3000

    def test_an_answer_for_a_reloaded_page_is_harmless(self):
        # The lookup's page fetch hangs on the silent listener until its time-out; the page is
        # reloaded meanwhile, so the answer goes to a page that no longer exists.
        self.app.execute_script(
            "window.__VELQOR__.invoke('resolve_local', {url: '@reloaded'}).then(() => 0, () => 0);")
        self.assertTrue(self.listener.hold_next(), "the lookup's fetch did not start")
        self.app.execute_script("window.__reloadMark = 1; location.reload()")
        self.app.wait_for("return document.readyState === 'complete' && !!window.__VELQOR__"
                          " && window.__reloadMark === undefined")
        # The new page's own lookup hangs the same way and started later, so its answer comes
        # after the one for the page gone: the window that gets it has outlived that one.
        answer = self.app.invoke("resolve_local", {"url": "@after-reload"})
        self.assertEqual(answer["error"]["code"], "RESOLVER_NETWORK", answer)
        self.assertEqual(self.app.invoke("app|version"), {"ok": VERSION})
        self.assertEqual(self.app.invoke("resolve_local", {"url": CHANNEL_ID}),
                         {"ok": BARE_ANSWER})


class CloseTest(ProgramCase):
    def test_closing_the_window_ends_the_process_with_a_call_pending(self):
        pid = self.app.app_pid
        self.assertIsNotNone(pid)
        # A lookup whose page fetch hangs on the silent listener stays pending.
        self.app.execute_script(
            "window.__pending = 'waiting';"
            "window.__VELQOR__.invoke('resolve_local', {url: '@somehandle'})"
            ".then(() => window.__pending = 'answered', () => window.__pending = 'failed');")
        self.assertTrue(self.listener.hold_next(), "the lookup's fetch did not start")
        self.assertEqual(self.app.execute_script("return window.__pending"), "waiting")
        started = time.monotonic()
        try:
            self.app.close_window()
        except Exception:  # the driver may report the session as gone
            pass
        while os.path.exists("/proc/%d" % pid) and time.monotonic() - started < 5:
            try:
                with open("/proc/%d/stat" % pid) as f:
                    if f.read().split(") ")[1].startswith("Z"):
                        break
            except OSError:
                break
            time.sleep(0.02)
        self.assertLess(time.monotonic() - started, 5)
        self.app.app_pid = None


if __name__ == "__main__":
    sys.exit(run_program_tests(sys.modules[__name__]))
