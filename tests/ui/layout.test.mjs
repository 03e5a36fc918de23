// Page layout, shared helpers and start-up: the markup in order, the views, the version pill, the
// theme as computed by the browser, and the content security policy the page runs under.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import {
  useSuite, FakeBridge,
  ok,
  fail,
  deferred,
  state,
  eventually,
  UI_DIR,
} from "./harness.mjs";

const suite = useSuite();

const ID = "UCBR8-60-B28hp2BmDPdntcQ";

const BULK_PLACEHOLDER = [
  "https://youtube.com/@GoogleDevelopers",
  "https://www.youtube.com/c/GoogleDevelopers",
  "UC_x5XG1OV2P6uZZ5FSM9Ttw",
  "https://youtu.be/dQw4w9WgXcQ",
].join("\n");

// Every element inside <main>, in document order: tag, id, classes, the attributes that matter,
// and the element's own text.
const EXPECTED_OUTLINE = [
  ["header", "", "titlebar", {}, ""],
  ["div", "", "titlebar-left", {}, ""],
  ["img", "", "", { src: "/icon.svg", alt: "Velqor" }, ""],
  ["h1", "", "", {}, "Velqor"],
  ["span", "app-version", "version-pill", { title: "App version" }, ""],
  ["section", "resolve-view", "view hidden", {}, ""],
  ["form", "resolve-form", "", {}, ""],
  [
    "input",
    "resolve-url",
    "",
    {
      type: "text",
      placeholder: "Any YouTube URL \u2014 channel, video, short, @handle, /c/, playlist\u2026",
      autocomplete: "off",
      spellcheck: "false",
      required: "",
    },
    "",
  ],
  ["button", "resolve-btn", "", { type: "submit" }, "Get Channel ID"],
  ["div", "resolve-result", "result hidden", {}, ""],
  ["label", "", "", {}, "Channel ID"],
  ["div", "", "output-row", {}, ""],
  ["code", "channel-id", "", {}, ""],
  ["button", "copy-btn", "secondary", {}, "Copy"],
  ["p", "channel-name", "channel-name", {}, ""],
  ["p", "resolve-error", "error hidden", {}, ""],
  ["div", "", "actions", { style: "margin-top: 24px;" }, ""],
  ["button", "bulk-nav-btn", "secondary", {}, "Bulk channel-ID check\u2026"],
  ["section", "bulk-view", "view hidden", {}, ""],
  ["h2", "", "", {}, "Bulk channel-ID check"],
  ["p", "", "muted", {}, "Paste up to  YouTube URLs (one per line)."],
  ["span", "bulk-max", "", {}, "50"],
  ["form", "bulk-form", "", {}, ""],
  ["textarea", "bulk-input", "", { placeholder: BULK_PLACEHOLDER }, ""],
  ["div", "", "bulk-tools", {}, ""],
  ["button", "bulk-open-btn", "secondary", { type: "button" }, "Open list\u2026"],
  ["input", "bulk-file", "", { type: "file", accept: ".txt,.csv,text/plain,text/csv", hidden: "" }, ""],
  ["p", "bulk-note", "bulk-note", {}, ""],
  ["p", "bulk-counter", "bulk-counter", {}, "0 URLs"],
  ["div", "", "actions", {}, ""],
  ["button", "bulk-back-btn", "secondary", { type: "button" }, "Back"],
  ["button", "bulk-submit-btn", "", { type: "submit" }, "Resolve all"],
  ["button", "bulk-cancel-btn", "secondary", { type: "button", hidden: "" }, "Cancel"],
  ["button", "bulk-csv-btn", "secondary", { type: "button", disabled: "" }, "\u2B07 CSV"],
  ["button", "bulk-xlsx-btn", "secondary", { type: "button", disabled: "" }, "\u2B07 Excel"],
  ["div", "bulk-results", "", {}, ""],
  ["p", "bulk-toast", "bulk-toast hidden", {}, ""],
  ["p", "bulk-error", "error hidden", {}, ""],
];

test("markup: document head and every element of main in order", async () => {
  const bridge = new FakeBridge();
  const { context, page } = await suite.open(bridge);
  try {
    const html = await fs.readFile(path.join(UI_DIR, "index.html"), "utf8");
    const parsed = await page.evaluate((source) => {
      const doc = new DOMParser().parseFromString(source, "text/html");
      const KEEP = ["src", "alt", "title", "type", "placeholder", "autocomplete", "spellcheck",
        "required", "style", "disabled", "hidden", "accept"];
      const outline = [...doc.querySelectorAll("main *")].map((el) => {
        const attrs = {};
        for (const name of KEEP) if (el.hasAttribute(name)) attrs[name] = el.getAttribute(name);
        const ownText = [...el.childNodes]
          .filter((n) => n.nodeType === Node.TEXT_NODE)
          .map((n) => n.data)
          .join("")
          .replace(/\s+\n\s*/g, "")
          .trim();
        return [el.localName, el.id, el.className, attrs, ownText];
      });
      const scripts = [...doc.querySelectorAll("script")].map((s) => ({
        type: s.getAttribute("type"),
        src: s.getAttribute("src"),
        crossorigin: s.getAttribute("crossorigin"),
        inline: s.textContent.trim() !== "",
        inHead: s.parentElement === doc.head,
      }));
      const sheets = [...doc.querySelectorAll('link[rel="stylesheet"]')].map((l) => ({
        href: l.getAttribute("href"),
        crossorigin: l.getAttribute("crossorigin"),
      }));
      return {
        doctype: doc.doctype?.name,
        lang: doc.documentElement.getAttribute("lang"),
        charset: doc.querySelector("meta[charset]")?.getAttribute("charset"),
        viewport: doc.querySelector('meta[name="viewport"]')?.getAttribute("content"),
        title: doc.title,
        bodyChildren: [...doc.body.children].map((e) => `${e.localName}#${e.id}`),
        inlineHandlers: [...doc.querySelectorAll("*")].some((e) =>
          [...e.attributes].some((a) => a.name.startsWith("on")),
        ),
        outline,
        scripts,
        sheets,
      };
    }, html);

    assert.equal(parsed.doctype, "html");
    assert.equal(parsed.lang, "en");
    assert.equal(parsed.charset, "UTF-8");
    assert.equal(parsed.viewport, "width=device-width, initial-scale=1.0");
    assert.equal(parsed.title, "Velqor");
    assert.deepEqual(parsed.bodyChildren, ["main#app"]);
    assert.deepEqual(parsed.scripts, [
      { type: "module", src: "/assets/index-ByzZ8Unl.js", crossorigin: "", inline: false, inHead: true },
    ]);
    assert.deepEqual(parsed.sheets, [{ href: "/assets/index-BfSJaBv7.css", crossorigin: "" }]);
    assert.equal(parsed.inlineHandlers, false);
    assert.deepEqual(parsed.outline, EXPECTED_OUTLINE);
  } finally {
    await context.close();
  }
});

test("start-up: no view before the script runs, then only the single lookup view", async () => {
  const bridge = new FakeBridge();
  const hold = deferred();
  const { context, page, problems } = await suite.open(bridge, {
    load: false,
    beforeLoad: (p) =>
      p.route("**/assets/index-ByzZ8Unl.js", async (route) => {
        await hold.promise;
        await route.continue();
      }),
  });
  try {
    await page.goto(suite.origin + "/index.html", { waitUntil: "commit" });
    await page.waitForSelector("#bulk-error", { state: "attached" });
    await eventually(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor === "rgb(15, 15, 15)"));
    assert.equal((await state(page, "resolve-view")).visible, false);
    assert.equal((await state(page, "bulk-view")).visible, false);
    assert.equal(await page.locator("header.titlebar").isVisible(), true);
    hold.resolve();
    await eventually(async () => (await state(page, "resolve-view")).visible);
    assert.equal((await state(page, "bulk-view")).visible, false);
    for (const id of ["resolve-result", "resolve-error"]) {
      assert.equal((await state(page, id)).visible, false, id);
    }
    assert.deepEqual(problems, []);
  } finally {
    hold.resolve();
    await context.close();
  }
});

// How the version query answers, and what the title bar shows.
const VERSION_CASES = [
  { name: "answered", answer: ok("1.4.2"), pill: "v1.4.2", shown: true },
  { name: "CommandError", answer: fail({ code: "X", message: "no version" }), pill: "", shown: false },
  { name: "plain-text failure", answer: fail("permission denied"), pill: "", shown: false },
];

for (const c of VERSION_CASES) {
  test(`version pill: ${c.name}`, async () => {
    const bridge = new FakeBridge().on("app|version", () => c.answer);
    const { context, page, problems } = await suite.open(bridge);
    try {
      await eventually(() => bridge.calls.some((call) => call.cmd === "app|version"));
      if (c.shown) await eventually(async () => (await state(page, "app-version")).text !== "");
      else await page.waitForTimeout(100);
      const pill = await state(page, "app-version");
      assert.equal(pill.text, c.pill);
      assert.equal(pill.visible, c.shown);
      const box = await page.locator("#app-version").evaluate((e) => e.getBoundingClientRect().width);
      assert.equal(box > 0, c.shown, "an empty pill takes no room");
      assert.equal((await state(page, "resolve-view")).visible, true);
      assert.deepEqual(bridge.commandCalls(), []);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("version pill: the view is shown before the version answers", async () => {
  const hold = deferred();
  const bridge = new FakeBridge().on("app|version", () => hold.promise);
  const { context, page } = await suite.open(bridge);
  try {
    assert.equal((await state(page, "resolve-view")).visible, true);
    assert.equal((await state(page, "app-version")).visible, false);
    hold.resolve(ok("1.4.2"));
    await eventually(async () => (await state(page, "app-version")).text === "v1.4.2");
  } finally {
    hold.resolve(ok("1.4.2"));
    await context.close();
  }
});

test("views: switching keeps typed text and a shown channel ID; bulk entry hides its error and results", async () => {
  const bridge = new FakeBridge()
    .on("resolve_local", () => ok({ channel_id: "UC_x5XG1OV2P6uZZ5FSM9Ttw" }))
    .on("resolve_local_bulk", () => fail("bridge down"));
  const { context, page } = await suite.open(bridge);
  try {
    await page.fill("#resolve-url", "@GoogleDevelopers");
    await page.click("#resolve-btn");
    await eventually(async () => (await state(page, "resolve-result")).visible);

    await page.click("#bulk-nav-btn");
    assert.equal((await state(page, "bulk-view")).visible, true);
    assert.equal((await state(page, "resolve-view")).visible, false);
    await page.fill("#bulk-input", "a\nb");
    await page.click("#bulk-submit-btn");
    await eventually(async () => (await state(page, "bulk-error")).visible);

    await page.click("#bulk-back-btn");
    assert.equal((await state(page, "resolve-view")).visible, true);
    assert.equal((await state(page, "bulk-view")).visible, false);
    assert.equal(await page.inputValue("#resolve-url"), "@GoogleDevelopers");
    assert.equal((await state(page, "resolve-result")).visible, true);
    assert.equal((await state(page, "channel-id")).text, "UC_x5XG1OV2P6uZZ5FSM9Ttw");

    await page.click("#bulk-nav-btn");
    assert.equal(await page.inputValue("#bulk-input"), "a\nb", "the text area is kept");
    assert.equal((await state(page, "bulk-counter")).text, "2 URLs", "the counter is kept");
    assert.equal((await state(page, "bulk-error")).visible, false, "the error line is hidden on entry");
    assert.equal((await state(page, "bulk-error")).text, "Something went wrong.", "its old text stays");
  } finally {
    await context.close();
  }
});

test("theme: colours, fonts and the hidden rules as the browser computes them", async () => {
  const bridge = new FakeBridge();
  const { context, page } = await suite.open(bridge);
  try {
    const css = await page.evaluate(() => {
      const cs = (sel, pseudo) => getComputedStyle(document.querySelector(sel), pseudo);
      const root = getComputedStyle(document.documentElement);
      const vars = {};
      for (const v of ["--bg", "--panel", "--panel-2", "--text", "--muted", "--accent", "--border", "--ok", "--err"]) {
        vars[v] = root.getPropertyValue(v).trim();
      }
      return {
        vars,
        body: [cs("body").backgroundColor, cs("body").color, cs("body").margin, cs("body").fontFamily],
        main: [cs("main").maxWidth, cs("main").padding],
        boxSizing: cs("#resolve-btn").boxSizing,
        icon: [cs(".titlebar img").width, cs(".titlebar img").height, cs(".titlebar img").flexShrink],
        h1: [cs("h1").fontSize, cs("h1").fontWeight, cs("h1").marginTop],
        primary: [cs("#resolve-btn").backgroundColor, cs("#resolve-btn").color, cs("#resolve-btn").borderRadius],
        secondary: [cs("#bulk-nav-btn").backgroundColor, cs("#bulk-nav-btn").borderTopColor],
        input: [cs("#resolve-url").backgroundColor, cs("#resolve-url").fontSize, cs("#resolve-url").padding],
        placeholder: cs("#resolve-url", "::placeholder").color,
        code: [cs("#channel-id").fontFamily, cs("#channel-id").color, cs("#channel-id").fontSize],
        navMargin: getComputedStyle(document.querySelector("#bulk-nav-btn").parentElement).marginTop,
        textarea: [cs("#bulk-input").fontFamily, cs("#bulk-input").resize, cs("#bulk-input").minHeight],
        disabled: [cs("#bulk-csv-btn").backgroundColor, cs("#bulk-csv-btn").cursor, cs("#bulk-csv-btn").boxShadow],
        counter: [cs("#bulk-counter").fontSize, cs("#bulk-counter").textAlign, cs("#bulk-counter").color],
        toast: [cs("#bulk-toast").position, cs("#bulk-toast").zIndex, cs("#bulk-toast").pointerEvents],
      };
    });
    assert.deepEqual(css.vars, {
      "--bg": "#0f0f0f",
      "--panel": "#1a1a1a",
      "--panel-2": "#111111",
      "--text": "#ffffff",
      "--muted": "#888888",
      "--accent": "#ff0000",
      "--border": "#2a2a2a",
      "--ok": "#4ade80",
      "--err": "#f87171",
    });
    assert.deepEqual(css.body.slice(0, 3), ["rgb(15, 15, 15)", "rgb(255, 255, 255)", "0px"]);
    assert.match(css.body[3], /^-apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif$/);
    assert.deepEqual(css.main, ["640px", "24px"]);
    assert.equal(css.boxSizing, "border-box");
    assert.deepEqual(css.icon, ["28px", "28px", "0"]);
    assert.deepEqual(css.h1, ["18px", "600", "0px"]);
    assert.deepEqual(css.primary, ["rgb(255, 0, 0)", "rgb(255, 255, 255)", "10px"]);
    assert.deepEqual(css.secondary, ["rgb(26, 26, 26)", "rgb(42, 42, 42)"]);
    assert.deepEqual(css.input, ["rgb(17, 17, 17)", "14px", "12px 14px"]);
    assert.equal(css.placeholder, "rgb(85, 85, 85)");
    assert.deepEqual(css.code, ['"SF Mono", Menlo, monospace', "rgb(255, 0, 0)", "15px"]);
    assert.equal(css.navMargin, "24px", "the inline style attribute applies under the policy");
    assert.deepEqual(css.textarea, ['"SF Mono", Menlo, monospace', "vertical", "140px"]);
    assert.deepEqual(css.disabled, ["rgb(68, 68, 68)", "not-allowed", "none"]);
    assert.deepEqual(css.counter, ["11px", "right", "rgb(136, 136, 136)"]);
    assert.deepEqual(css.toast, ["fixed", "100", "none"]);
    // "hidden" hides only views, the result box, error lines and the toast.
    const hiddenHides = await page.evaluate(() =>
      ["resolve-btn", "resolve-url", "bulk-nav-btn", "resolve-result", "resolve-error"].map((id) => {
        const el = document.getElementById(id);
        const had = el.classList.contains("hidden");
        el.classList.add("hidden");
        const hides = getComputedStyle(el).display === "none";
        if (!had) el.classList.remove("hidden");
        return hides;
      }),
    );
    assert.deepEqual(hiddenHides, [false, false, false, true, true]);
  } finally {
    await context.close();
  }
});

// Button, its look when hovered once the transition has ended: background, text colour, lift.
const HOVER_CASES = [
  { name: "primary", id: "resolve-btn", look: ["rgb(255, 0, 0)", "rgb(255, 255, 255)", "matrix(1, 0, 0, 1, 0, -1)"] },
  { name: "secondary takes the primary look", id: "bulk-nav-btn", look: ["rgb(255, 0, 0)", "rgb(255, 255, 255)", "matrix(1, 0, 0, 1, 0, -1)"] },
  { name: "disabled does not lift", id: "bulk-csv-btn", bulk: true, look: ["rgb(68, 68, 68)", "rgb(255, 255, 255)", "none"] },
];

for (const c of HOVER_CASES) {
  test(`hover: ${c.name}`, async () => {
    const bridge = new FakeBridge();
    const { context, page } = await suite.open(bridge);
    try {
      if (c.bulk) await page.click("#bulk-nav-btn");
      await page.hover(`#${c.id}`, { force: true });
      const look = () =>
        page.$eval(`#${c.id}`, (e) => {
          const s = getComputedStyle(e);
          return [s.backgroundColor, s.color, s.transform];
        });
      await eventually(async () => JSON.stringify(await look()) === JSON.stringify(c.look)).catch(() => {});
      assert.deepEqual(await look(), c.look);
    } finally {
      await context.close();
    }
  });
}

test("content security policy: the page loads cleanly and blocks inline script and foreign requests", async () => {
  const bridge = new FakeBridge();
  const { context, page, problems } = await suite.open(bridge);
  try {
    const outcome = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.body.append(s);
      let foreign = "allowed";
      try {
        await fetch("http://127.0.0.2:9/");
      } catch {
        foreign = "blocked";
      }
      await new Promise((r) => setTimeout(r, 50));
      return { inlineRan: window.__inlineRan === true, foreign, violations };
    });
    assert.equal(outcome.inlineRan, false);
    assert.equal(outcome.foreign, "blocked");
    assert.ok(outcome.violations.includes("script-src-elem"), JSON.stringify(outcome.violations));
    assert.ok(outcome.violations.includes("connect-src"), JSON.stringify(outcome.violations));
    // Only the two deliberate violations above may have been reported.
    assert.deepEqual(
      problems.filter((p) => !/inline script|127\.0\.0\.2|Failed to fetch|Content Security Policy/.test(p)),
      [],
    );
  } finally {
    await context.close();
  }
});

// Texts from outside may be thousands of characters without a break: a pasted input quoted in an
// error line, a channel ID or name, bulk lines. They wrap inside their boxes at the opening size and
// at the narrowest window; the table keeps both columns readable (a fixed layout) and a channel ID
// on one line.
for (const width of [720, 520]) {
  test(`long texts wrap inside their boxes at ${width} px; the table keeps both columns readable`, async () => {
    const longInput = "https://www.youtube.com/watch?v=" + "x".repeat(20000);
    const longId = "UC" + "x".repeat(300);
    const lines = ["https://www.youtube.com/watch?v=" + "a".repeat(3000), "https://www.youtube.com/c/" + "b".repeat(3000), ID];
    const bridge = new FakeBridge()
      .on("resolve_local", ({ url }) =>
        url === "id"
          ? ok({ channel_id: longId, channel_name: "N".repeat(3000), channel_handle: "@" + "h".repeat(3000) })
          : fail({ code: "RESOLVER_BAD_INPUT", message: "bad input: not a valid URL or known YouTube id: " + url }),
      )
      .on("resolve_local_bulk", ({ urls }) =>
        ok({
          results: urls.map((u, i) =>
            i === 0
              ? { url: u, channel_id: null, error: "bad input: " + u, channel_name: null, channel_handle: null }
              : { url: u, channel_id: ID, error: null, channel_name: "Name " + "n".repeat(3000), channel_handle: "@h" },
          ),
          succeeded: urls.length - 1,
          failed: 1,
        }),
      );
    const { context, page } = await suite.open(bridge);
    try {
      await page.setViewportSize({ width, height: width === 520 ? 480 : 640 });
      const fits = async (what) => {
        const w = await page.evaluate(() => ({ doc: document.documentElement.scrollWidth, win: window.innerWidth }));
        assert.ok(w.doc <= w.win, `${what}: ${JSON.stringify(w)}`);
      };
      await page.fill("#resolve-url", longInput);
      await page.click("#resolve-btn");
      await eventually(async () => (await state(page, "resolve-error")).visible);
      await fits("error line");
      const form = await page.locator("#resolve-btn").boundingBox();
      assert.ok(form.x >= 0 && form.x + form.width <= width, "the form stays on the screen");

      await page.fill("#resolve-url", "id");
      await page.click("#resolve-btn");
      await eventually(async () => (await state(page, "resolve-result")).visible);
      await fits("result card");

      await page.click("#bulk-nav-btn");
      await page.fill("#bulk-input", lines.join("\n"));
      await page.click("#bulk-submit-btn");
      await page.waitForSelector(".bulk-results-table");
      await fits("results table");
      const table = await page.evaluate(() => {
        const rows = [...document.querySelectorAll(".bulk-results-table tbody tr")];
        const last = rows[rows.length - 1].cells;
        const range = document.createRange();
        range.selectNodeContents(last[1].firstChild);
        return {
          table: document.querySelector(".bulk-results-table").getBoundingClientRect().width,
          columns: [...rows[0].cells].map((td) => td.getBoundingClientRect().width),
          idLines: range.getClientRects().length,
          urlIdLines: (() => {
            const r = document.createRange();
            r.selectNodeContents(last[0]);
            return r.getClientRects().length;
          })(),
        };
      });
      for (const column of table.columns) assert.ok(column >= 0.4 * table.table, `readable columns: ${JSON.stringify(table)}`);
      assert.ok(table.columns[0] <= 280, `URL column at most 280 wide: ${JSON.stringify(table)}`);
      assert.equal(table.idLines, 1, "a channel ID on one line");
      assert.equal(table.urlIdLines, 1, "an ID as an entry on one line");
    } finally {
      await context.close();
    }
  });
}

// The note on how a file was read sits between "Open list…" and the counter at the narrowest
// window without squeezing either: the button and the counter keep one line, the note wraps.
test("file note at 520 px: the button and the counter keep one line, the note wraps beside them", async () => {
  const bridge = new FakeBridge();
  const { context, page } = await suite.open(bridge);
  try {
    await page.setViewportSize({ width: 520, height: 480 });
    await page.click("#bulk-nav-btn");
    const csv = "name,url\n" + Array.from({ length: 55 }, (_, i) => `N${i},https://youtube.com/@c${i}`).join("\n");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#bulk-open-btn")]);
    await chooser.setFiles({ name: "channels.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
    await eventually(async () => (await state(page, "bulk-note")).text !== "");
    const lines = await page.evaluate(() => {
      const count = (id) => {
        const range = document.createRange();
        range.selectNodeContents(document.getElementById(id));
        const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        return tops.size;
      };
      return {
        button: count("bulk-open-btn"),
        counter: count("bulk-counter"),
        note: count("bulk-note"),
        scroll: document.documentElement.scrollWidth <= window.innerWidth,
      };
    });
    assert.deepEqual(lines, { button: 1, counter: 1, note: 2, scroll: true });
  } finally {
    await context.close();
  }
});

// Not an assertion: writes one PNG per view for a person to look at, when asked to.
test("screenshots of each view", { skip: !process.env.VELQOR_SCREENSHOT_DIR }, async () => {
  const dir = process.env.VELQOR_SCREENSHOT_DIR;
  await fs.mkdir(dir, { recursive: true });
  const bridge = new FakeBridge()
    .on("resolve_local", () =>
      ok({ channel_id: "UC_x5XG1OV2P6uZZ5FSM9Ttw", channel_name: "Google for Developers", channel_handle: "@GoogleDevelopers" }),
    )
    .on("resolve_local_bulk", () =>
      ok({
        results: [
          {
            url: "https://youtube.com/@GoogleDevelopers",
            channel_id: "UC_x5XG1OV2P6uZZ5FSM9Ttw",
            error: null,
            channel_name: "Google for Developers",
            channel_handle: "@GoogleDevelopers",
          },
          { url: "UC_x5XG1OV2P6uZZ5FSM9Ttw", channel_id: "UC_x5XG1OV2P6uZZ5FSM9Ttw", error: null, channel_name: null, channel_handle: null },
          { url: "not a url", channel_id: null, error: "bad input: not a YouTube URL, handle or channel ID", channel_name: null, channel_handle: null },
        ],
        succeeded: 2,
        failed: 1,
      }),
    );
  const { context, page } = await suite.open(bridge);
  try {
    await eventually(async () => (await state(page, "app-version")).text !== "");
    await page.screenshot({ path: path.join(dir, "resolve-empty.png") });
    await page.fill("#resolve-url", "https://youtube.com/@GoogleDevelopers");
    await page.click("#resolve-btn");
    await eventually(async () => (await state(page, "resolve-result")).visible);
    await page.screenshot({ path: path.join(dir, "resolve-result.png") });
    bridge.on("resolve_local", () => fail({ code: "RESOLVER_BAD_INPUT", message: "bad input: unrecognised" }));
    await page.click("#resolve-btn");
    await eventually(async () => (await state(page, "resolve-error")).visible);
    await page.screenshot({ path: path.join(dir, "resolve-error.png") });
    await page.click("#bulk-nav-btn");
    await page.screenshot({ path: path.join(dir, "bulk-empty.png") });
    await page.fill("#bulk-input", "https://youtube.com/@GoogleDevelopers\nhttps://www.youtube.com/c/GoogleDevelopers\nnot a url");
    await page.click("#bulk-submit-btn");
    await page.waitForSelector(".bulk-results-table");
    await page.click("#bulk-csv-btn");
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(dir, "bulk-results.png") });
  } finally {
    await context.close();
  }
});
