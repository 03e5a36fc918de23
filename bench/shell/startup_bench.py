#!/usr/bin/env python3
"""Start-up time and memory of the real program (test build) under Xvfb.

For each launch: the time from the program's exec to the first run of the page's script (the
module script runs just before DOMContentLoaded, so domContentLoadedEventStart marks it), and the
peak proportional set size (PSS, /proc/<pid>/smaps_rollup) of the program's process tree (the
program and its WebKit web and network processes), sampled every 50 ms from the moment the
driver has launched it until five seconds after the page loaded, with 100 calls through the
bridge in that window. Goals: interactive in under 1 s, under 300 MiB PSS.

    bench/shell/startup_bench.py --binary build-test/velqor [--runs 5]
"""
import argparse
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "shell"))
from app_harness import AppHarness, process_tree  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")


def exec_epoch_ms(pid):
    """When the process was exec'd, in Unix milliseconds (10 ms resolution)."""
    with open("/proc/%d/stat" % pid) as f:
        start_ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    since_boot = time.clock_gettime(time.CLOCK_BOOTTIME)
    return (time.time() - since_boot + start_ticks / CLK_TCK) * 1000.0


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak = 0
        self.processes = 0
        self.stop_flag = threading.Event()

    def run(self):
        while not self.stop_flag.is_set():
            tree = process_tree(self.pid)
            self.processes = max(self.processes, len(tree))
            self.peak = max(self.peak, pss_kib(tree))
            self.stop_flag.wait(0.05)


def one_run(binary):
    app = AppHarness(binary, extra_env={"VELQOR_TEST_CONNECT_TO": "::127.0.0.1:9"})
    app.start()
    try:
        sampler = Sampler(app.app_pid)
        sampler.start()
        started = exec_epoch_ms(app.app_pid)
        timing = app.wait_for(
            "const n = performance.getEntriesByType('navigation')[0];"
            "return n && n.loadEventEnd > 0 && [performance.timeOrigin,"
            " n.domContentLoadedEventStart, n.loadEventEnd];", timeout=30)
        origin, script_ms, load_ms = timing
        app.execute_async_script(
            "const done = arguments[0];"
            "Promise.allSettled(Array.from({length: 100}, (_, i) => window.__VELQOR__.invoke("
            "  i % 2 ? 'app|version' : 'resolve_local', {url: 'UC' + 'x'.repeat(22)})))"
            ".then(() => done(true));")
        time.sleep(5)
        sampler.stop_flag.set()
        sampler.join(timeout=5)
        return {
            "interactive_ms": origin + script_ms - started,
            "loaded_ms": origin + load_ms - started,
            "peak_pss_mib": sampler.peak / 1024.0,
            "processes": sampler.processes,
        }
    finally:
        app.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    results = []
    for i in range(args.runs):
        r = one_run(args.binary)
        results.append(r)
        print("run %d: exec to first page script %.0f ms, to load %.0f ms, peak PSS %.1f MiB "
              "(%d processes)" % (i + 1, r["interactive_ms"], r["loaded_ms"], r["peak_pss_mib"],
                                  r["processes"]))
    print("load average while measuring: %.2f %.2f %.2f on %d cores"
          % (os.getloadavg() + (os.cpu_count(),)))
    for key, label, goal in (("interactive_ms", "exec to first page script (ms)", 1000),
                             ("peak_pss_mib", "peak PSS of the process tree (MiB)", 300)):
        values = [r[key] for r in results]
        print("%s: median %.1f, min %.1f, max %.1f; goal < %d: %s" % (
            label, statistics.median(values), min(values), max(values), goal,
            "met" if max(values) < goal else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
