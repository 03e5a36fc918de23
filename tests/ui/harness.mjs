// Shared fixtures of the page tests: a loopback server for ui/ with the program's content security
// policy, Debian's Chromium driven by playwright-core, and a scriptable fake of the shell's bridge.
import { before, after } from "node:test";
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

// VELQOR_UI_DIR points the tests at another copy of the page (for example a modified one).
export const UI_DIR = path.resolve(
  process.env.VELQOR_UI_DIR ?? path.join(path.dirname(fileURLToPath(import.meta.url)), "../../ui"),
);
export const CSP =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' https://api.velqor.app";

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
};

// Serves the four page files from ui/ on 127.0.0.1 at a free port.
export async function startServer() {
  const server = http.createServer(async (req, res) => {
    const { pathname } = new URL(req.url, "http://127.0.0.1");
    if (pathname === "/favicon.ico") {
      // The browser asks for it on its own; the page has none.
      res.writeHead(204).end();
      return;
    }
    const rel = pathname === "/" ? "/index.html" : pathname;
    const file = path.join(UI_DIR, path.normalize(rel));
    const type = CONTENT_TYPES[path.extname(file)];
    if (!file.startsWith(UI_DIR + path.sep) || !type) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await fs.readFile(file);
      res.writeHead(200, { "Content-Type": type, "Content-Security-Policy": CSP });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    timeout: 30_000,
  });
}

export const ok = (value) => ({ ok: true, value });
export const fail = (error) => ({ ok: false, error });

// A promise with its settle function outside, to hold a command until the test lets it answer.
export function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

// The page's window.__VELQOR__.invoke, answered from the test: each command name maps to a function
// of the argument object that returns ok(value) or fail(error) (or a promise of one). Every call is
// recorded in order. Unknown commands fail with a plain text, as the real bridge does.
// emit(event, payload) hands an event to the page's window.__VELQOR__.listen handlers, as the
// shell's event channel does.
export class FakeBridge {
  constructor() {
    this.calls = [];
    this.handlers = { "app|version": () => ok("1.4.2") };
    this.page = null;
  }

  async emit(event, payload) {
    await this.page.evaluate(([e, p]) => window.__velqorFakeEmit(e, p), [event, payload]);
  }

  on(cmd, handler) {
    this.handlers[cmd] = handler;
    return this;
  }

  commandCalls() {
    return this.calls.filter((c) => c.cmd !== "app|version");
  }

  async handle(cmd, args) {
    this.calls.push({ cmd, args });
    const handler = this.handlers[cmd];
    if (!handler) return fail(`unknown command ${cmd}`);
    return handler(args);
  }
}

const BRIDGE_SCRIPT = () => {
  const listeners = new Map();
  window.__velqorFakeEmit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  window.__velqorAnswered = 0;
  window.__VELQOR__ = {
    invoke(cmd, args) {
      return window.__velqorFakeBridge(cmd, args === undefined ? null : args).then((answer) => {
        window.__velqorAnswered += 1;
        return answer.ok ? answer.value : Promise.reject(answer.error);
      });
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
  };
};

// A fresh browser context and page with the fake bridge installed, 720x640 like the window.
// Options: clock (page.clock installed before load, paused after it), permissions, beforeLoad(page), load (default true).
// One loopback server and one browser for a whole test file, started before its first test and
// stopped after its last. open() starts a fresh page on them.
export function useSuite() {
  const suite = {
    server: null,
    browser: null,
    get origin() {
      return suite.server.origin;
    },
    open: (bridge, options) => openPage(suite.browser, suite.server.origin, bridge, options),
  };
  before(async () => {
    suite.server = await startServer();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

export async function openPage(browser, origin, bridge, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 720, height: 640 },
    acceptDownloads: true,
  });
  if (options.permissions) {
    await context.grantPermissions(options.permissions, { origin });
  }
  const page = await context.newPage();
  bridge.page = page;
  const problems = [];
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push(`console error: ${msg.text()}`);
  });
  await page.exposeFunction("__velqorFakeBridge", (cmd, args) => bridge.handle(cmd, args));
  await page.addInitScript(BRIDGE_SCRIPT);
  if (options.clock) await page.clock.install({ time: 0 });
  if (options.beforeLoad) await options.beforeLoad(page);
  if (options.load !== false) {
    await page.goto(origin + "/index.html");
    await page.waitForFunction(() => !document.getElementById("resolve-view").classList.contains("hidden"));
    // From here on the page's time moves only when the test runs the clock.
    if (options.clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  }
  return { context, page, problems };
}

// Resolves once every call made so far has been answered in the page and the page has run what it
// does with the answers (the continuations queued behind them): a state seen afterwards is final.
export async function allAnswered(page, bridge) {
  await eventually(() => page.evaluate((n) => window.__velqorAnswered >= n, bridge.calls.length));
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

// Polls fn (in Node time, unaffected by the page's fake clock) until it returns a truthy value.
export async function eventually(fn, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 20));
  }
}

// A snapshot of the visible state of an element: text, classes, disabled and visibility.
export async function state(page, id) {
  return page.evaluate((elId) => {
    const el = document.getElementById(elId);
    return {
      text: el.textContent,
      classes: [...el.classList],
      disabled: Boolean(el.disabled),
      visible: el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden",
    };
  }, id);
}
