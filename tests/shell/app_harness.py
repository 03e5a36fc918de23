"""Runs the real desktop program (test build) under Xvfb and drives it through WebKitWebDriver.

Everything it starts (Xvfb, WebKitWebDriver, the program the driver launches) is stopped by PID
in stop(); every request to the driver has a time-out. Standard library only.

    with AppHarness("/path/to/velqor") as app:
        app.execute_async_script("window.__VELQOR__.invoke('app|version').then(arguments[0])")
"""
import base64
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class HarnessError(RuntimeError):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return found


def process_tree(pid):
    """pid and all its descendants that are alive now."""
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        if os.path.exists("/proc/%d" % p):
            tree.append(p)
            todo += _children(p)
    return tree



class SilentListener:
    """Accepts TCP connections on 127.0.0.1 and never answers: a fetch through it stays pending."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []

    def pending_connections(self):
        """Accepts whatever connected so far, without waiting."""
        count = 0
        self.sock.setblocking(False)
        try:
            while True:
                conn, _ = self.sock.accept()
                conn.close()
                count += 1
        except BlockingIOError:
            pass
        finally:
            self.sock.setblocking(True)
        return count

    def hold_next(self, timeout=20.0):
        """Waits up to `timeout` seconds for the next connection and keeps it open, unanswered.
        True when one came."""
        if not select.select([self.sock], [], [], timeout)[0]:
            return False
        conn, _ = self.sock.accept()
        self.held.append(conn)
        return True

    def wait_held_closed(self, timeout=20.0):
        """Waits up to `timeout` seconds for the program to close the connection held last: the
        sign that it gave up the exchange. True when it did."""
        conn = self.held[-1]
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([conn], [], [], left)[0]:
                return False
            try:
                if not conn.recv(4096):
                    return True
            except ConnectionError:
                return True

    def stop(self):
        for conn in self.held:
            conn.close()
        self.held = []
        self.sock.close()

class AppHarness:
    def __init__(self, binary, timeout=30.0, screen="1280x1024x24", extra_env=None):
        self.binary = os.path.abspath(binary)
        self.extra_env = dict(extra_env or {})
        self.timeout = timeout
        self.screen = screen
        self.tmp = None
        self.xvfb = None
        self.driver = None
        self.session = None
        self.base = None
        self.app_pid = None
        self.env = None
        self.display = None

    # -- life cycle ---------------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="velqor-app-")
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700)
        self.display = self._start_xvfb()
        env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(key, None)
        env.update({
            "DISPLAY": ":%d" % self.display,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_STATE_HOME": os.path.join(self.tmp, "state"),
            "XDG_RUNTIME_DIR": runtime,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        })
        env.update(self.extra_env)
        self.env = env
        port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", "--port=%d" % port, "--host=127.0.0.1"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.base = "http://127.0.0.1:%d" % port
        deadline = time.monotonic() + self.timeout
        while True:
            try:
                self._request("GET", "/status", timeout=2)
                break
            except (OSError, HarnessError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    raise HarnessError("WebKitWebDriver did not start")
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.binary, "args": []}}}}
        value = self._request("POST", "/session", caps)
        self.session = value["sessionId"]
        apps = [p for p in process_tree(self.driver.pid) if self._exe(p) == self.binary]
        self.app_pid = apps[0] if apps else None
        self.wait_for("return document.readyState === 'complete' && !!window.__VELQOR__")

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            os.close(write_end)
            write_end = None
            text = b""
            deadline = time.monotonic() + self.timeout
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise HarnessError("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise HarnessError("Xvfb exited")
                text += chunk
            return int(text.strip())
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    @staticmethod
    def _exe(pid):
        try:
            return os.readlink("/proc/%d/exe" % pid)
        except OSError:
            return None

    def stop(self):
        if self.session and self.driver and self.driver.poll() is None:
            try:
                self._request("DELETE", "/session/%s" % self.session, timeout=10)
            except (OSError, HarnessError):
                pass
        self.session = None
        # The program and its web processes, if the driver left them: only our own tree.
        if self.app_pid:
            for pid in reversed(process_tree(self.app_pid)):
                self._kill(pid)
            self.app_pid = None
        for proc in (self.driver, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self.driver = self.xvfb = None
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    @staticmethod
    def _kill(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            return
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid):
            time.sleep(0.05)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass

    # -- WebDriver ----------------------------------------------------------------------------

    def _request(self, method, path, body=None, timeout=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout or self.timeout) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            try:
                payload = json.loads(e.read() or b"{}")
            except ValueError:
                payload = {}
            raise HarnessError("%s %s: %s" % (method, path, payload.get("value", payload)))
        return payload.get("value")

    def _session(self, method, path, body=None, timeout=None):
        return self._request(method, "/session/%s%s" % (self.session, path), body, timeout)

    def execute_script(self, script, *args):
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async_script(self, script, *args):
        """The script's last argument is the callback that ends it."""
        return self._session("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """Calls the bridge from the page; returns {"ok": value} or {"error": reason}."""
        return self.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.__VELQOR__.invoke(arguments[0], arguments[1])"
            ".then((v) => done({ok: v === undefined ? null : v}), (e) => done({error: e}));",
            command, args if args is not None else {})

    def set_timeouts(self, script_ms):
        self._session("POST", "/timeouts", {"script": script_ms})

    def wait_for(self, script, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            try:
                value = self.execute_script(script)
                if value:
                    return value
            except HarnessError:
                pass
            if time.monotonic() > deadline:
                raise HarnessError("timed out waiting for: " + script)
            time.sleep(0.1)

    def find_element(self, css):
        value = self._session("POST", "/element", {"using": "css selector", "value": css})
        return value[ELEMENT_KEY]

    def click(self, element):
        self._session("POST", "/element/%s/click" % element, {})

    def send_keys(self, element, text):
        self._session("POST", "/element/%s/value" % element, {"text": text})

    def element_text(self, element):
        return self._session("GET", "/element/%s/text" % element)

    def screenshot(self, path=None):
        png = base64.b64decode(self._session("GET", "/screenshot"))
        if path:
            with open(path, "wb") as f:
                f.write(png)
        return png

    def window_rect(self):
        return self._session("GET", "/window/rect")

    def set_window_rect(self, width, height):
        return self._session("POST", "/window/rect", {"width": width, "height": height})

    def home(self):
        """The program's home folder (downloads land in its Downloads folder)."""
        return self.env["HOME"]

    def close_window(self):
        return self._session("DELETE", "/window")

    def url(self):
        return self._session("GET", "/url")


def run_program_tests(module):
    """The entry point of a program test script: takes --binary PATH into the script's BINARY and
    --expected-version (the project version the build was made with) into its VERSION, skips with a message when Xvfb or WebKitWebDriver is missing, then runs its unittest cases."""
    import argparse
    import sys
    import unittest

    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--expected-version", required=True)
    args, rest = parser.parse_known_args()
    module.BINARY = args.binary
    module.VERSION = args.expected_version
    for tool in ("Xvfb", "WebKitWebDriver"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return 0
    result = unittest.main(module=module, argv=[sys.argv[0]] + rest, exit=False,
                           verbosity=2).result
    return 0 if result.wasSuccessful() else 1

