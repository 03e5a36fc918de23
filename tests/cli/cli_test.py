#!/usr/bin/env python3
"""velqor-cli as a subprocess against a loopback HTTPS server that stands in for the video site and
the vendor service (the test build of velqor-cli reads the loopback seam from its environment).

usage: cli_test.py VELQOR_CLI MAKE_TEST_CERTS_SCRIPT CERT_DIR VERSION (the project version)
"""
import csv
import io
import json
import os
import pty
import ssl
import subprocess
import sys
import threading
import time
import tty
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CLI, CERT_SCRIPT, CERT_DIR, VERSION = sys.argv[1:5]
del sys.argv[1:5]

ID_PAGE = "UC" + "P" * 20 + "-1"
ID_JSON = "UC" + "J" * 20 + "_2"
ID_DIRECT = "UC" + "d" * 22
ID_SERVICE = "UC" + "S" * 22


class Site(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackSite"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with self.server.lock:
            self.server.connections += 1

    def _send(self, status, body, content_type="text/html; charset=utf-8"):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        srv = self.server
        with srv.lock:
            srv.requests.append((time.monotonic(), "GET", self.headers.get("Host"), self.path))
        if self.path == "/@hold":
            srv.release_hold.wait(20)
        if self.path in ("/@good", "/@hold", "/user/good"):
            self._send(200, f'<html><head><link rel="canonical" '
                            f'href="https://www.youtube.com/channel/{ID_PAGE}"></head></html>')
        elif self.path.startswith("/watch"):
            self._send(200, '<script>var d={"videoDetails":{"channelId":"%s"}}</script>' % ID_JSON)
        elif self.path == "/@gone":
            self._send(404, "gone")
        elif self.path == "/@busy":
            self._send(503, "busy")
        else:
            self._send(200, "<html><body>no id here</body></html>")

    def do_POST(self):
        srv = self.server
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with srv.lock:
            srv.requests.append((time.monotonic(), "POST", self.headers.get("Host"), self.path))
            srv.posted.append(body)
        if srv.service_answers:
            self._send(200, json.dumps({"channel_id": ID_SERVICE}), "application/json")
        else:
            self._send(404, '{"error":"NOT_FOUND","detail":"nothing"}', "application/json")


class CliTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["bash", CERT_SCRIPT, CERT_DIR], check=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(CERT_DIR, "leaf.pem"), os.path.join(CERT_DIR, "leaf.key"))
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), Site)
        cls.server.daemon_threads = True
        cls.server.socket = context.wrap_socket(cls.server.socket, server_side=True)
        cls.server.lock = threading.Lock()
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()
        port = cls.server.server_address[1]
        cls.env = dict(os.environ)
        cls.env["VELQOR_TEST_CONNECT_TO"] = f"::127.0.0.1:{port}"
        cls.env["VELQOR_TEST_CA_FILE"] = os.path.join(CERT_DIR, "ca.pem")
        for name in ("HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"):
            cls.env.pop(name, None)

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.thread.join(10)

    def setUp(self):
        self.server.requests = []
        self.server.connections = 0
        self.server.posted = []
        self.server.service_answers = True
        self.server.release_hold = threading.Event()
        self.server.release_hold.set()

    def run_cli(self, *args, stdin=""):
        return subprocess.run([CLI, *args], input=stdin.encode(), env=self.env,
                              capture_output=True, timeout=120)

    def run_on_terminal(self, *args, terminal):
        """Runs velqor-cli with `terminal` ("stdout" or "stderr") on a pseudo-terminal in raw mode
        and the other stream on a pipe; returns (terminal bytes, pipe bytes, exit status)."""
        controller, device = pty.openpty()
        tty.setraw(device)
        streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, terminal: device}
        try:
            process = subprocess.Popen([CLI, *args], stdin=subprocess.DEVNULL, env=self.env,
                                       **streams)
        finally:
            os.close(device)
        seen = b""
        try:
            while True:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:  # EIO once the program has closed its end
                    break
                if not chunk:
                    break
                seen += chunk
        finally:
            os.close(controller)
        pipe = process.stderr if terminal == "stdout" else process.stdout
        other = pipe.read()
        pipe.close()
        return seen, other, process.wait(timeout=60)

    # --- formats -------------------------------------------------------------------------

    def test_text_single_input_prints_the_id_alone(self):
        for given, expected in ((ID_DIRECT, ID_DIRECT), ("@good", ID_PAGE),
                                ("https://www.youtube.com/watch?v=abcdefghijk", ID_JSON)):
            with self.subTest(given=given):
                result = self.run_cli(given)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), expected + "\n")
                self.assertEqual(result.stderr, b"")

    def test_text_single_failure_goes_to_stderr(self):
        result = self.run_cli("@gone")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(),
                         "not found: https://www.youtube.com/@gone returned HTTP 404 Not Found\n")
        result = self.run_cli("hello")
        self.assertEqual(result.stderr.decode(),
                         "bad input: not a valid URL or known YouTube id: hello\n")

    def test_text_several_inputs_one_line_each(self):
        result = self.run_cli(ID_DIRECT, "@nothing", "@good")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.decode().split("\n"), [
            f"{ID_DIRECT}\t{ID_DIRECT}",
            "@nothing\tparse: no canonical channel link or channelId JSON in "
            "https://www.youtube.com/@nothing",
            f"@good\t{ID_PAGE}",
            "",
        ])

    def test_text_on_a_terminal_shows_control_characters_as_escapes(self):
        retitle = "@a\x1b]0;owned\x07"
        clear = "\x1b[2J\u009b2J\x7f"
        shown_retitle = "@a\\x1b]0;owned\\x07"
        shown_clear = "\\x1b[2J\\x9b2J\\x7f"
        bad = "bad input: not a valid URL or known YouTube id: "
        seen, _, status = self.run_on_terminal(retitle, clear, ID_DIRECT, terminal="stdout")
        self.assertEqual(status, 1)
        self.assertEqual(seen.decode(), f"{shown_retitle}\t{bad}{shown_retitle}\n"
                                        f"{shown_clear}\t{bad}{shown_clear}\n"
                                        f"{ID_DIRECT}\t{ID_DIRECT}\n")
        seen, out, status = self.run_on_terminal(clear, terminal="stderr")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(seen.decode(), f"{bad}{shown_clear}\n")
        seen, _, _ = self.run_on_terminal("--explain", clear, terminal="stdout")
        self.assertEqual(seen.decode(), f"{bad}{shown_clear}\n")

        # CSV and JSON keep their bytes on a terminal (JSON escapes controls itself); every
        # format keeps them on a pipe.
        seen, _, _ = self.run_on_terminal("--format", "csv", clear, terminal="stdout")
        self.assertEqual(seen.decode(), f'url,channel_id,error\n"{clear}","","{bad}{clear}"\n')
        seen, _, _ = self.run_on_terminal("--format", "json", clear, terminal="stdout")
        self.assertEqual(json.loads(seen.decode())["results"][0]["url"], clear)
        self.assertNotIn(b"\x1b", seen)
        result = self.run_cli(retitle, clear)
        self.assertEqual(result.stdout.decode().split("\n")[0], f"{retitle}\t{bad}{retitle}")

    def test_csv_is_the_export_format_plus_a_final_line_feed(self):
        tricky = 'say "hi", then,' + ID_DIRECT
        result = self.run_cli("--format", "csv", ID_DIRECT, tricky, "@good")
        self.assertEqual(result.returncode, 1)
        out = result.stdout.decode()
        self.assertEqual(out, "url,channel_id,error\n"
                              f'"{ID_DIRECT}","{ID_DIRECT}",""\n'
                              '"say ""hi"", then,' + ID_DIRECT + '","","bad input: not a valid URL '
                              'or known YouTube id: say ""hi"", then,' + ID_DIRECT + '"\n'
                              f'"@good","{ID_PAGE}",""\n')
        rows = list(csv.reader(io.StringIO(out)))
        self.assertEqual(rows[0], ["url", "channel_id", "error"])
        self.assertEqual(rows[2][0], tricky)
        self.assertEqual(rows[2][1], "")
        self.assertEqual(rows[2][2], "bad input: not a valid URL or known YouTube id: " + tricky)
        self.assertEqual([r[1] for r in rows[1:]], [ID_DIRECT, "", ID_PAGE])

    def test_json_is_the_compact_bulk_response(self):
        result = self.run_cli("--format=json", " " + ID_DIRECT + " ", "nope")
        self.assertEqual(result.returncode, 1)
        text = result.stdout.decode()
        self.assertTrue(text.endswith("}\n") and text.count("\n") == 1)
        expected = {"results": [
            {"url": " " + ID_DIRECT + " ", "channel_id": ID_DIRECT, "error": None,
             "channel_name": None, "channel_handle": None},
            {"url": "nope", "channel_id": None,
             "error": "bad input: not a valid URL or known YouTube id: nope",
             "channel_name": None, "channel_handle": None}],
            "succeeded": 1, "failed": 1}
        self.assertEqual(text, json.dumps(expected, separators=(",", ":")) + "\n")

    # --- explain, standard input, exit statuses -------------------------------------------

    def test_explain_classifies_every_kind_without_network(self):
        watch = "https://www.youtube.com/watch?v=abcdefghijk&list=x"
        embed = "https://user@m.youtube.com/embed/abcdefghijk#t"
        result = self.run_cli("--explain", ID_DIRECT, "@h", "https://youtube.com/user/u",
                              "https://m.youtube.com/c/c", watch,
                              "https://www.youtube.com/playlist?list=PL", "ftp://example.com/",
                              "https://www.youtube.com/@%E6%97%A5%E6%9C%AC", embed)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.decode().split("\n"), [
            f"DirectId\t{ID_DIRECT}",
            "Handle\th\thttps://www.youtube.com/@h",
            "User\tu\thttps://www.youtube.com/user/u",
            "Custom\tc\thttps://www.youtube.com/c/c",
            f"Video\t{watch}\t{watch}",
            "Playlist\thttps://www.youtube.com/playlist?list=PL\thttps://www.youtube.com/playlist?list=PL",
            "bad input: host example.com is not a YouTube domain",
            "Handle\t\u65e5\u672c\thttps://www.youtube.com/@%E6%97%A5%E6%9C%AC",
            f"Video\t{embed}\thttps://www.youtube.com/watch?v=abcdefghijk",
            "",
        ])
        self.assertEqual(self.server.requests, [])
        self.assertEqual(self.run_cli("--explain", "@h").returncode, 0)

    def test_stdin_lines_trimmed_blank_skipped_duplicates_kept(self):
        stdin = f"  {ID_DIRECT}\r\n\r\n   \n@good\r\n{ID_DIRECT}\n\t"
        result = self.run_cli("-", stdin=stdin)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         f"{ID_DIRECT}\t{ID_DIRECT}\n@good\t{ID_PAGE}\n{ID_DIRECT}\t{ID_DIRECT}\n")

    def test_usage_errors_help_and_version(self):
        for args in (["--bogus", "x"], [], ["--format", "yaml", "x"], ["--delay", "soon", "x"],
                     ["--jobs", "0", "x"], ["--jobs", "9", "x"], ["--jobs", "two", "x"]):
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn("usage: velqor-cli", result.stderr.decode())
        result = self.run_cli("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("--fallback", result.stdout.decode())
        self.assertEqual(self.run_cli("--version").stdout, ("velqor-cli %s\n" % VERSION).encode())

    def test_two_hundred_inputs_in_order(self):
        inputs = [f"UC{i:022d}" if i % 10 else f"@good" for i in range(200)]
        result = self.run_cli("--format", "csv", "-", stdin="\n".join(inputs))
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = list(csv.reader(io.StringIO(result.stdout.decode())))[1:]
        self.assertEqual([r[0] for r in rows], inputs)
        self.assertEqual([r[1] for r in rows],
                         [i if i.startswith("UC") else ID_PAGE for i in inputs])
        self.assertEqual(len([r for r in self.server.requests if r[3] == "/@good"]), 20)

    # --- fallback, delay, streaming -------------------------------------------------------

    def test_fallback_asks_the_service_only_for_parse_and_network_failures(self):
        result = self.run_cli("--fallback", "@nothing", "@gone", "@busy", "bad", ID_DIRECT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.decode().split("\n")[:5], [
            f"@nothing\t{ID_SERVICE}",
            # The site says the page does not exist: the service could only ask it again.
            "@gone\tnot found: https://www.youtube.com/@gone returned HTTP 404 Not Found",
            f"@busy\t{ID_SERVICE}",
            "bad\tbad input: not a valid URL or known YouTube id: bad", f"{ID_DIRECT}\t{ID_DIRECT}"])
        self.assertEqual(self.server.posted, [b'{"url":"@nothing"}', b'{"url":"@busy"}'])

        self.server.service_answers = False
        self.server.posted = []
        result = self.run_cli("--fallback", "@nothing")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), "server rejected request (404): NOT_FOUND\n")

        self.server.posted = []
        result = self.run_cli("@nothing")
        self.assertEqual(self.server.posted, [])
        self.assertTrue(result.stderr.decode().startswith("parse: "))

    def test_delay_spaces_network_lookups(self):
        result = self.run_cli("--delay", "0.4", "@good", ID_DIRECT, "@good")
        self.assertEqual(result.returncode, 0, result.stderr)
        times = [r[0] for r in self.server.requests]
        self.assertEqual(len(times), 2)
        self.assertGreaterEqual(times[1] - times[0], 0.4)

    def test_each_result_is_written_as_soon_as_it_is_known(self):
        self.server.release_hold.clear()
        process = subprocess.Popen([CLI, ID_DIRECT, "@hold"], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            first = process.stdout.readline()
            # The second lookup is still held by the server while the first line is read.
            self.assertFalse(self.server.release_hold.is_set())
            self.assertEqual(first.decode(), f"{ID_DIRECT}\t{ID_DIRECT}\n")
        finally:
            self.server.release_hold.set()
            out, _ = process.communicate(timeout=60)
        self.assertEqual(out.decode(), f"@hold\t{ID_PAGE}\n")
        self.assertEqual(process.returncode, 0)


    # --- batches ---------------------------------------------------------------------------

    def test_one_run_shares_its_connection(self):
        result = self.run_cli("--format", "csv", "@good", "https://www.youtube.com/user/good",
                              "@good", "https://www.youtube.com/watch?v=dQw4w9WgXcQ")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.server.requests), 4)
        self.assertEqual(self.server.connections, 1)

    def test_jobs_overlap_lookups_and_keep_input_order(self):
        self.server.release_hold.clear()
        inputs = ["@hold", "@good", ID_DIRECT, "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "@bad!"]
        process = subprocess.Popen([CLI, "--jobs", "3", *inputs], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # The later lookups reach the server while the first is still held.
            deadline = time.monotonic() + 20
            while len(self.server.requests) < 3 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(len(self.server.requests), 3)
            self.assertFalse(self.server.release_hold.is_set())
        finally:
            self.server.release_hold.set()
            out, _ = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 1)
        self.assertEqual([line.split("\t")[0] for line in out.decode().splitlines()], inputs)
        self.assertEqual(out.decode().splitlines()[:4], [
            f"@hold\t{ID_PAGE}", f"@good\t{ID_PAGE}", f"{ID_DIRECT}\t{ID_DIRECT}",
            f"https://www.youtube.com/watch?v=dQw4w9WgXcQ\t{ID_JSON}"])

    def test_delay_spaces_the_starts_also_with_jobs(self):
        result = self.run_cli("--jobs", "4", "--delay", "0.6", "@good", "@good", "@good")
        self.assertEqual(result.returncode, 0, result.stderr)
        times = [r[0] for r in self.server.requests]
        self.assertEqual(len(times), 3)
        # Starts are 0.6 s apart; the first request also waited for its connection, which the
        # later ones may reuse, so the site sees them a little closer.
        self.assertGreaterEqual(times[1] - times[0], 0.3)
        self.assertGreaterEqual(times[2] - times[1], 0.3)
        self.assertGreaterEqual(times[2] - times[0], 0.9)


if __name__ == "__main__":
    unittest.main(verbosity=2)
