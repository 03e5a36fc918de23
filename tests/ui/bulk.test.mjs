// Bulk lookup view: the line counter, a run and its states, the results table, run failures, the
// CSV and spreadsheet files byte for byte (with the channel's name and handle), and the toast with the
// page's clock under control.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import { useSuite, FakeBridge, ok, fail, deferred, state, eventually } from "./harness.mjs";

const suite = useSuite();

const ID = "UC_x5XG1OV2P6uZZ5FSM9Ttw";
const ID2 = "UCBR8-60-B28hp2BmDPdntcQ";
const MARKUP = '<img src=x onerror="window.__pwned=1"><b>x</b>';

// Records the blobs the page turns into object URLs and the URLs it releases.
const RECORD_OBJECT_URLS = () => {
  window.__objectUrls = [];
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = create(blob);
    window.__objectUrls.push({ url, type: blob.type, size: blob.size, revoked: false });
    return url;
  };
  URL.revokeObjectURL = (url) => {
    for (const entry of window.__objectUrls) if (entry.url === url) entry.revoked = true;
    revoke(url);
  };
};

async function withPage(bridge, fn, options = {}) {
  const { context, page, problems } = await suite.open(bridge, {
    ...options,
    beforeLoad: (p) => p.addInitScript(RECORD_OBJECT_URLS),
  });
  try {
    await page.click("#bulk-nav-btn");
    await fn(page, problems);
  } finally {
    await context.close();
  }
}

function bulkAnswer(results) {
  return ok({
    results,
    succeeded: results.filter((r) => r.channel_id !== null).length,
    failed: results.filter((r) => r.error !== null).length,
  });
}

// Answers every run by echoing the lines: an ID for each, except lines starting with "bad".
function echoBridge() {
  return new FakeBridge().on("resolve_local_bulk", ({ urls }) =>
    bulkAnswer(
      urls.map((u) =>
        u.startsWith("bad")
          ? { url: u, channel_id: null, error: "bad input: " + u }
          : { url: u, channel_id: ID, error: null },
      ),
    ),
  );
}

async function runAndSettle(page, bridge) {
  const before = bridge.commandCalls().length;
  await page.click("#bulk-submit-btn");
  await eventually(async () => {
    const b = await state(page, "bulk-submit-btn");
    return bridge.commandCalls().length > before && !b.disabled && b.text === "Resolve all";
  });
}

async function bulkView(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const shown = (el) => el.getClientRects().length > 0;
    const summary = document.querySelector("#bulk-results .bulk-summary");
    // Each cell as "class|text", and "|name" after an ID with a name line under it.
    const rows = [...document.querySelectorAll("#bulk-results tbody tr")].map((tr) =>
      [...tr.cells].map((td) => [td.className, ...[...td.childNodes].map((n) => n.textContent)].join("|")),
    );
    return {
      submit: [$("bulk-submit-btn").disabled ? "disabled" : "enabled", $("bulk-submit-btn").textContent],
      exports: [$("bulk-csv-btn").disabled, $("bulk-xlsx-btn").disabled],
      summary: summary ? `${summary.className}|${summary.textContent}` : null,
      head: [...document.querySelectorAll("#bulk-results thead th")].map((th) => th.textContent),
      rows,
      resultsChildren: $("bulk-results").children.length,
      error: shown($("bulk-error")) ? $("bulk-error").textContent : null,
    };
  });
}

const lines = (n, prefix = "https://youtube.com/@c") => Array.from({ length: n }, (_, i) => prefix + i).join("\n");

// Typed text, counter text, whether it has `over`, whether "Resolve all" is enabled.
const COUNTER_CASES = [
  { name: "nothing", text: "", counter: "0 URLs", over: false, enabled: false },
  { name: "one line", text: "@GoogleDevelopers", counter: "1 URL", over: false, enabled: true },
  { name: "blank lines and blanks", text: "\n\n   \n\t\r\n \u00a0", counter: "0 URLs", over: false, enabled: false },
  { name: "blanks between lines, CRLF", text: " a \r\n\r\n\n  b\r\n \n", counter: "2 URLs", over: false, enabled: true },
  { name: "duplicates count", text: "a\na\na", counter: "3 URLs", over: false, enabled: true },
  { name: "50 lines", text: lines(50), counter: "50 URLs", over: false, enabled: true },
  { name: "50 lines and blanks", text: lines(50).replaceAll("\n", "\n \n"), counter: "50 URLs", over: false, enabled: true },
  { name: "51 lines", text: lines(51), counter: "51 URLs", over: true, enabled: false },
];

test("counter: the page opens at 0 URLs with Resolve all enabled and exports disabled", async () => {
  const bridge = echoBridge();
  await withPage(bridge, async (page) => {
    assert.deepEqual(await state(page, "bulk-counter"), { text: "0 URLs", classes: ["bulk-counter"], disabled: false, visible: true });
    const v = await bulkView(page);
    assert.deepEqual(v.submit, ["enabled", "Resolve all"]);
    assert.deepEqual(v.exports, [true, true]);
    assert.equal(v.resultsChildren, 0);
    // Clicking "Resolve all" on the untouched, empty text area does nothing at all.
    await page.click("#bulk-submit-btn");
    await page.waitForTimeout(100);
    assert.deepEqual(bridge.commandCalls(), []);
    assert.deepEqual(await bulkView(page), v);
  });
});

test("counter follows every edit", async () => {
  const bridge = echoBridge();
  await withPage(bridge, async (page) => {
    for (const c of COUNTER_CASES) {
      await page.fill("#bulk-input", "x");
      await page.fill("#bulk-input", c.text);
      const counter = await state(page, "bulk-counter");
      assert.equal(counter.text, c.counter, c.name);
      assert.equal(counter.classes.includes("over"), c.over, c.name);
      assert.equal(!(await state(page, "bulk-submit-btn")).disabled, c.enabled, c.name);
      const colour = await page.$eval("#bulk-counter", (e) => getComputedStyle(e).color);
      assert.equal(colour, c.over ? "rgb(248, 113, 113)" : "rgb(136, 136, 136)", c.name);
    }
    // Typing, then deleting, goes through the same handler.
    await page.fill("#bulk-input", "");
    await page.type("#bulk-input", "ab");
    assert.equal((await state(page, "bulk-counter")).text, "1 URL");
    await page.press("#bulk-input", "Enter");
    await page.type("#bulk-input", "c");
    assert.equal((await state(page, "bulk-counter")).text, "2 URLs");
    await page.press("#bulk-input", "Backspace");
    assert.equal((await state(page, "bulk-counter")).text, "1 URL");
    assert.deepEqual(bridge.commandCalls(), [], "Enter in the text area does not submit");
  });
});

test("run: lines trimmed, blanks dropped, duplicates kept; running label; then summary and table", async () => {
  const hold = deferred();
  const bridge = new FakeBridge().on("resolve_local_bulk", () => hold.promise);
  await withPage(bridge, async (page) => {
    await page.fill("#bulk-input", " https://youtube.com/@a \n\n\t\nUC_x5XG1OV2P6uZZ5FSM9Ttw\r\n   \nhttps://youtube.com/@a\nbad one  ");
    await page.click("#bulk-submit-btn");
    await eventually(() => bridge.commandCalls().length === 1);
    const [call] = bridge.commandCalls();
    assert.equal(typeof call.args.run, "string", "the run carries an id for its events and cancel");
    assert.deepEqual(call, {
      cmd: "resolve_local_bulk",
      args: {
        urls: ["https://youtube.com/@a", "UC_x5XG1OV2P6uZZ5FSM9Ttw", "https://youtube.com/@a", "bad one"],
        run: call.args.run,
      },
    });
    let v = await bulkView(page);
    assert.deepEqual(v.submit, ["disabled", "Resolving 1 of 4\u2026"]);
    assert.deepEqual(v.exports, [true, true]);
    assert.equal(v.resultsChildren, 0);
    // The text area stays editable; edits only move the counter, the button stays disabled.
    await page.fill("#bulk-input", "x\ny");
    assert.equal((await state(page, "bulk-counter")).text, "2 URLs");
    assert.deepEqual((await bulkView(page)).submit, ["disabled", "Resolving 1 of 4\u2026"]);
    await page.click("#bulk-submit-btn", { force: true });
    await page.waitForTimeout(100);
    assert.equal(bridge.commandCalls().length, 1, "one run at a time");

    hold.resolve(
      ok({
        results: [
          { url: "https://youtube.com/@a", channel_id: ID, error: null },
          { url: "UC_x5XG1OV2P6uZZ5FSM9Ttw", channel_id: ID, error: null },
          { url: "https://youtube.com/@a", channel_id: ID2, error: null },
          { url: "bad one", channel_id: null, error: "bad input: not a YouTube URL" },
        ],
        succeeded: 3,
        failed: 1,
      }),
    );
    await eventually(async () => (await bulkView(page)).summary !== null);
    v = await bulkView(page);
    assert.deepEqual(v, {
      submit: ["enabled", "Resolve all"],
      exports: [false, false],
      summary: "bulk-summary has-errors|Resolved 3 of 4 \u00b7 1 failed",
      head: ["URL", "Channel ID"],
      rows: [
        ["url|https://youtube.com/@a", `cid|${ID}`],
        ["url|UC_x5XG1OV2P6uZZ5FSM9Ttw", `cid|${ID}`],
        ["url|https://youtube.com/@a", `cid|${ID2}`],
        ["url|bad one", "cid error|bad input: not a YouTube URL"],
      ],
      resultsChildren: 2,
      error: null,
    });
    const look = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector(".bulk-summary"));
      const failed = getComputedStyle(document.querySelector("td.cid.error"));
      const good = getComputedStyle(document.querySelector("td.cid:not(.error)"));
      return [s.color, s.backgroundColor, failed.color, failed.fontFamily.includes("Menlo"), good.color, good.fontFamily.includes("Menlo")];
    });
    assert.deepEqual(look, ["rgb(248, 113, 113)", "rgba(248, 113, 113, 0.08)", "rgb(248, 113, 113)", false, "rgb(255, 0, 0)", true]);
  });
});

test("run: a run without failures shows the green summary; an empty row shows a dash; markup is text", async () => {
  const bridge = new FakeBridge().on("resolve_local_bulk", () =>
    ok({
      results: [
        { url: MARKUP, channel_id: ID, error: null },
        { url: "https://youtube.com/@b", channel_id: MARKUP, error: null },
        { url: "nothing", channel_id: null, error: null },
        { url: "empty strings", channel_id: "", error: "" },
      ],
      succeeded: 4,
      failed: 0,
    }),
  );
  await withPage(bridge, async (page, problems) => {
    await page.fill("#bulk-input", "a\nb\nc\nd");
    await runAndSettle(page, bridge);
    const v = await bulkView(page);
    assert.equal(v.summary, "bulk-summary|Resolved 4 of 4");
    assert.deepEqual(v.rows, [
      [`url|${MARKUP}`, `cid|${ID}`],
      ["url|https://youtube.com/@b", `cid|${MARKUP}`],
      ["url|nothing", "cid|\u2014"],
      ["url|empty strings", "cid|\u2014"],
    ]);
    const look = await page.$eval(".bulk-summary", (e) => [getComputedStyle(e).color, getComputedStyle(e).backgroundColor]);
    assert.deepEqual(look, ["rgb(74, 222, 128)", "rgba(74, 222, 128, 0.08)"]);
    const injected = await page.evaluate(() => ({
      pwned: window.__pwned === 1,
      elements: document.querySelectorAll("#bulk-results img, #bulk-results b").length,
    }));
    assert.deepEqual(injected, { pwned: false, elements: 0 });
    assert.deepEqual(problems, []);
  });
});

// The channel's name and handle under each ID, plain text in the muted colour; a row without an ID
// shows no name whatever the item carries.
test("run: each row shows the channel's name and handle under its ID", async () => {
  const item = (url, channel_id, error, channel_name, channel_handle) => ({ url, channel_id, error, channel_name, channel_handle });
  const bridge = new FakeBridge().on("resolve_local_bulk", () =>
    bulkAnswer([
      item("@hospitalrecords", ID, null, "Hospital Records", "@hospitalrecords"),
      item("name only", ID, null, "Hospital Records", null),
      item("handle only", ID2, null, null, "@hospitalrecords"),
      item("neither", ID2, null, null, null),
      item("no fields at all", ID2, null, undefined, undefined),
      item("failed", null, "network: timed out", "Stray Name", "@stray"),
      item("markup", ID, null, MARKUP, "@x"),
    ]),
  );
  await withPage(bridge, async (page, problems) => {
    await page.fill("#bulk-input", "a");
    await runAndSettle(page, bridge);
    const v = await bulkView(page);
    assert.deepEqual(v.rows, [
      ["url|@hospitalrecords", `cid|${ID}|Hospital Records \u00b7 @hospitalrecords`],
      ["url|name only", `cid|${ID}|Hospital Records`],
      ["url|handle only", `cid|${ID2}|@hospitalrecords`],
      ["url|neither", `cid|${ID2}`],
      ["url|no fields at all", `cid|${ID2}`],
      ["url|failed", "cid error|network: timed out"],
      ["url|markup", `cid|${ID}|${MARKUP} \u00b7 @x`],
    ]);
    const look = await page.$eval(".cid-name", (e) => {
      const s = getComputedStyle(e);
      return [s.color, s.fontFamily.includes("Menlo"), s.display];
    });
    assert.deepEqual(look, ["rgb(136, 136, 136)", false, "block"]);
    assert.equal(await page.evaluate(() => window.__pwned === 1 || document.querySelector("#bulk-results b") !== null), false);
    assert.deepEqual(problems, []);
  });
});

// A failed run: the text shown in the error line.
const RUN_FAILURES = [
  { name: "BULK_EMPTY", error: { code: "BULK_EMPTY", message: "no URLs provided" }, shown: "no URLs provided" },
  {
    name: "BULK_TOO_MANY",
    error: { code: "BULK_TOO_MANY", message: "max 50 URLs per request, got 51" },
    shown: "max 50 URLs per request, got 51",
  },
  { name: "plain text", error: "invalid args `urls` for command `resolve_local_bulk`", shown: "Something went wrong." },
  { name: "NETWORK", error: { code: "NETWORK", message: "boom" }, shown: "Network error. Check your connection." },
  { name: "markup message", error: { code: "X", message: MARKUP }, shown: MARKUP },
];

for (const c of RUN_FAILURES) {
  test(`failed run (${c.name}): error shown, results empty, earlier results kept for export`, async () => {
    let answer = null;
    const bridge = echoBridge();
    const echo = bridge.handlers.resolve_local_bulk;
    bridge.on("resolve_local_bulk", (args) => answer ?? echo(args));
    await withPage(bridge, async (page) => {
      await page.fill("#bulk-input", "https://youtube.com/@first");
      await runAndSettle(page, bridge);
      assert.deepEqual((await bulkView(page)).exports, [false, false]);

      answer = fail(c.error);
      await page.fill("#bulk-input", "https://youtube.com/@second");
      await runAndSettle(page, bridge);
      const v = await bulkView(page);
      assert.deepEqual(v.submit, ["enabled", "Resolve all"]);
      assert.equal(v.error, c.shown);
      assert.equal(v.resultsChildren, 0);
      assert.deepEqual(v.exports, [false, false], "export buttons keep their state");
      assert.equal(await page.evaluate(() => document.querySelectorAll("#bulk-error *").length), 0);

      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#bulk-csv-btn")]);
      const csv = await fs.readFile(await download.path(), "utf8");
      assert.equal(csv, `url,channel_id,error,channel_name,channel_handle\n"https://youtube.com/@first","${ID}","","",""`);

      // A new run hides the error line again.
      answer = null;
      await runAndSettle(page, bridge);
      assert.equal((await bulkView(page)).error, null);
    });
  });
}

test("run: the button comes back enabled after a run even when the text grew past the limit, and a submit then stops", async () => {
  const hold = deferred();
  const bridge = new FakeBridge().on("resolve_local_bulk", () => hold.promise);
  await withPage(bridge, async (page) => {
    await page.fill("#bulk-input", "a\nb");
    await page.click("#bulk-submit-btn");
    await eventually(() => bridge.commandCalls().length === 1);
    await page.fill("#bulk-input", lines(51));
    assert.equal((await state(page, "bulk-counter")).text, "51 URLs");
    hold.resolve(bulkAnswer([{ url: "a", channel_id: ID, error: null }, { url: "b", channel_id: ID, error: null }]));
    await eventually(async () => (await bulkView(page)).submit[0] === "enabled");
    assert.deepEqual((await bulkView(page)).submit, ["enabled", "Resolve all"]);
    await page.click("#bulk-submit-btn");
    await page.waitForTimeout(100);
    assert.equal(bridge.commandCalls().length, 1, "51 lines are never sent");
    assert.equal((await bulkView(page)).summary, "bulk-summary|Resolved 2 of 2", "nothing shown or cleared");
  });
});

test("views: leaving and coming back empties the results and disables the exports; a new run enables them", async () => {
  const bridge = echoBridge();
  await withPage(bridge, async (page) => {
    await page.fill("#bulk-input", "a\nbad b");
    await runAndSettle(page, bridge);
    assert.deepEqual((await bulkView(page)).exports, [false, false]);
    await page.click("#bulk-back-btn");
    assert.equal((await state(page, "resolve-view")).visible, true);
    await page.click("#bulk-nav-btn");
    let v = await bulkView(page);
    assert.equal(v.resultsChildren, 0);
    assert.deepEqual(v.exports, [true, true]);
    assert.equal(await page.inputValue("#bulk-input"), "a\nbad b");
    assert.equal((await state(page, "bulk-counter")).text, "2 URLs");
    await runAndSettle(page, bridge);
    v = await bulkView(page);
    assert.deepEqual(v.exports, [false, false]);
    assert.equal(v.summary, "bulk-summary has-errors|Resolved 1 of 2 \u00b7 1 failed");
  });
});

const EXPORT_ROWS = [
  {
    url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1&t=1",
    channel_id: ID,
    error: null,
    channel_name: "Rick Astley",
    channel_handle: "@RickAstleyYT",
  },
  { url: 'say "hi", ok', channel_id: null, error: "bad input: \"say\" isn't <valid> & odd's", channel_name: null, channel_handle: null },
  {
    url: "https://youtube.com/@caf\u00e9\u65e5\u672c",
    channel_id: ID2,
    error: null,
    channel_name: 'Caf\u00e9 \u65e5\u672c "Live", <Tom> & Jerry\'s',
    channel_handle: null,
  },
  { url: "", channel_id: null, error: null, channel_name: null, channel_handle: null },
];

const EXPECTED_CSV =
  "url,channel_id,error,channel_name,channel_handle\n" +
  '"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1&t=1","UC_x5XG1OV2P6uZZ5FSM9Ttw","","Rick Astley","@RickAstleyYT"\n' +
  '"say ""hi"", ok","","bad input: ""say"" isn\'t <valid> & odd\'s","",""\n' +
  '"https://youtube.com/@caf\u00e9\u65e5\u672c","UCBR8-60-B28hp2BmDPdntcQ","","Caf\u00e9 \u65e5\u672c ""Live"", <Tom> & Jerry\'s",""\n' +
  '"","","","",""';

const cellXml = (v) => `<Cell><Data ss:Type="String">${v}</Data></Cell>`;
const EXPECTED_XLS =
  '<?xml version="1.0"?>' +
  '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">' +
  '<Worksheet ss:Name="Channel IDs"><Table>' +
  `<Row>${["url", "channel_id", "error", "channel_name", "channel_handle"].map(cellXml).join("")}</Row>` +
  `<Row>${cellXml("https://www.youtube.com/watch?v=dQw4w9WgXcQ&amp;list=PL1&amp;t=1")}${cellXml(ID)}${cellXml("")}` +
  `${cellXml("Rick Astley")}${cellXml("@RickAstleyYT")}</Row>` +
  `<Row>${cellXml("say &quot;hi&quot;, ok")}${cellXml("")}${cellXml("bad input: &quot;say&quot; isn&apos;t &lt;valid&gt; &amp; odd&apos;s")}` +
  `${cellXml("")}${cellXml("")}</Row>` +
  `<Row>${cellXml("https://youtube.com/@caf\u00e9\u65e5\u672c")}${cellXml(ID2)}${cellXml("")}` +
  `${cellXml("Caf\u00e9 \u65e5\u672c &quot;Live&quot;, &lt;Tom&gt; &amp; Jerry&apos;s")}${cellXml("")}</Row>` +
  `<Row>${cellXml("")}${cellXml("")}${cellXml("")}${cellXml("")}${cellXml("")}</Row>` +
  "</Table></Worksheet></Workbook>";

const EXPORTS = [
  { button: "#bulk-csv-btn", file: "channel-ids.csv", type: "text/csv", body: EXPECTED_CSV, toast: "\u2713 CSV file downloaded" },
  {
    button: "#bulk-xlsx-btn",
    file: "channel-ids.xls",
    type: "application/vnd.ms-excel",
    body: EXPECTED_XLS,
    toast: "\u2713 Excel file downloaded",
  },
];

for (const e of EXPORTS) {
  test(`export ${e.file}: exact bytes, file name, content type, object URL released`, async () => {
    const bridge = new FakeBridge().on("resolve_local_bulk", () =>
      ok({ results: EXPORT_ROWS, succeeded: 2, failed: 1 }),
    );
    await withPage(bridge, async (page, problems) => {
      await page.fill("#bulk-input", "a\nb\nc\nd");
      await runAndSettle(page, bridge);
      const [download] = await Promise.all([page.waitForEvent("download"), page.click(e.button)]);
      assert.equal(download.suggestedFilename(), e.file);
      const bytes = await fs.readFile(await download.path());
      assert.deepEqual(bytes, Buffer.from(e.body, "utf8"), "UTF-8, no byte-order mark, no final line feed");
      const urls = await page.evaluate(() => window.__objectUrls);
      assert.deepEqual(urls.map((u) => [u.type, u.size, u.revoked]), [[e.type, bytes.length, true]]);
      assert.equal(await page.evaluate(() => document.querySelectorAll("a[download]").length), 0);
      assert.equal((await state(page, "bulk-toast")).text, e.toast);
      assert.deepEqual(problems, []);
    });
  });
}

// Characters XML 1.0 forbids become U+FFFD in the spreadsheet file, after the escaping, so that the
// file still opens; tab, line feed, carriage return, DEL, C1 controls and paired surrogates are
// allowed there and kept. The CSV file keeps every character as it is.
const CONTROL_ROWS = [
  { url: "@a\u0000b\u0008\u000B\u000C\u000E\u001F\t\n\r|&\u0001<", channel_id: ID, error: null },
  { url: "x\uFFFE\uFFFF\u007F\u0085\uFFFD", channel_id: null, error: "bad input: \u001B[2J x\uD800y\uDC00z\uD83D\uDE00" },
];
const CONTROL_CELLS = [
  ["url", "channel_id", "error", "channel_name", "channel_handle"],
  ["@a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\t\n\r|&amp;\uFFFD&lt;", ID, "", "", ""],
  ["x\uFFFD\uFFFD\u007F\u0085\uFFFD", "", "bad input: \uFFFD[2J x\uFFFDy\uFFFDz\uD83D\uDE00", "", ""],
];

// The bridge's answers pass through Playwright's serialisation, which need not keep a surrogate
// without its pair; the page puts those in itself, in place of these markers.
const LONE_SURROGATES = () => {
  const invoke = window.__VELQOR__.invoke;
  const mend = (v) => (typeof v === "string" ? v.replaceAll("<D800>", "\uD800").replaceAll("<DC00>", "\uDC00") : v);
  window.__VELQOR__.invoke = (cmd, args) =>
    invoke(cmd, args).then((answer) =>
      cmd !== "resolve_local_bulk"
        ? answer
        : { ...answer, results: answer.results.map((r) => ({ url: mend(r.url), channel_id: mend(r.channel_id), error: mend(r.error) })) },
    );
};

test("export: XML-forbidden characters become U+FFFD in the spreadsheet file only; it parses as XML", async () => {
  const sent = CONTROL_ROWS.map((r) => ({ ...r, error: r.error && r.error.replace("\uD800", "<D800>").replace("\uDC00", "<DC00>") }));
  const bridge = new FakeBridge().on("resolve_local_bulk", () => ok({ results: sent, succeeded: 1, failed: 1 }));
  const { context, page, problems } = await suite.open(bridge, {
    beforeLoad: async (p) => {
      await p.addInitScript(RECORD_OBJECT_URLS);
      await p.addInitScript(LONE_SURROGATES);
    },
  });
  try {
    await page.click("#bulk-nav-btn");
    await page.fill("#bulk-input", "a\nb");
    await runAndSettle(page, bridge);
    assert.equal(await page.evaluate(() => document.querySelectorAll(".cid")[1].textContent.includes("x\uD800y")), true);
    const downloaded = async (button) => {
      const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
      return fs.readFile(await download.path());
    };

    const xls = await downloaded("#bulk-xlsx-btn");
    const rows = CONTROL_CELLS.map((cells) => `<Row>${cells.map(cellXml).join("")}</Row>`).join("");
    assert.deepEqual(xls.toString("utf8"), EXPECTED_XLS.replace(/<Row>.*<\/Row>/, () => rows));
    // A conforming XML parser reads the file, and each cell holds the value (a carriage return
    // reads as a line feed there, by XML's end-of-line handling).
    const parsed = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, "application/xml");
      if (doc.getElementsByTagName("parsererror").length) return "parse error";
      return [...doc.getElementsByTagName("Row")].map((row) => [...row.getElementsByTagName("Data")].map((d) => d.textContent));
    }, xls.toString("utf8"));
    const unescape = (v) => v.replaceAll("&amp;", "&").replaceAll("&lt;", "<").replace(/\r\n?/g, "\n");
    assert.deepEqual(parsed, CONTROL_CELLS.map((cells) => cells.map(unescape)));

    const csv = await downloaded("#bulk-csv-btn");
    const [first, second] = CONTROL_ROWS;
    assert.deepEqual(
      csv,
      Buffer.from(
        `url,channel_id,error,channel_name,channel_handle\n"${first.url}","${ID}","","",""\n"${second.url}","","${second.error}","",""`,
        "utf8",
      ),
      "the CSV keeps the controls (a surrogate without its pair is U+FFFD in any UTF-8 file)",
    );
    assert.ok(csv.includes(Buffer.from([0x00, 0x62, 0x08, 0x0b, 0x0c, 0x0e, 0x1f])));
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("export with no kept rows does nothing", async () => {
  const bridge = new FakeBridge().on("resolve_local_bulk", () => ok({ results: [], succeeded: 0, failed: 0 }));
  await withPage(bridge, async (page) => {
    await page.fill("#bulk-input", "a");
    await runAndSettle(page, bridge);
    assert.equal((await bulkView(page)).summary, "bulk-summary|Resolved 0 of 0");
    assert.deepEqual((await bulkView(page)).exports, [false, false]);
    let downloads = 0;
    page.on("download", () => downloads++);
    await page.click("#bulk-csv-btn");
    await page.click("#bulk-xlsx-btn");
    await page.waitForTimeout(300);
    assert.equal(downloads, 0);
    assert.deepEqual(await page.evaluate(() => window.__objectUrls), []);
    assert.equal((await state(page, "bulk-toast")).visible, false);
  });
});

async function toast(page) {
  const t = await state(page, "bulk-toast");
  return { text: t.text, show: t.classes.includes("show"), hidden: t.classes.includes("hidden") };
}

async function exportOnce(page, button) {
  await Promise.all([page.waitForEvent("download"), page.click(button)]);
}

test("toast: a second export within 2.5 s keeps it up until 2.5 s after the second, with the second text", async () => {
  const bridge = echoBridge();
  await withPage(
    bridge,
    async (page) => {
      await page.fill("#bulk-input", "a");
      await runAndSettle(page, bridge);
      await exportOnce(page, "#bulk-csv-btn");
      assert.deepEqual(await toast(page), { text: "\u2713 CSV file downloaded", show: true, hidden: false });
      await page.clock.runFor(1000);
      await exportOnce(page, "#bulk-xlsx-btn");
      assert.deepEqual(await toast(page), { text: "\u2713 Excel file downloaded", show: true, hidden: false });
      await page.clock.runFor(2499);
      assert.deepEqual(await toast(page), { text: "\u2713 Excel file downloaded", show: true, hidden: false });
      await page.clock.runFor(1);
      assert.deepEqual(await toast(page), { text: "\u2713 Excel file downloaded", show: false, hidden: false });
      await page.clock.runFor(259);
      assert.equal((await toast(page)).hidden, false);
      await page.clock.runFor(1);
      assert.equal((await toast(page)).hidden, true);
      assert.equal((await state(page, "bulk-toast")).visible, false);
    },
    { clock: true },
  );
});

test("toast: a new toast during the fade-out is not hidden by the earlier toast's timer", async () => {
  const bridge = echoBridge();
  await withPage(
    bridge,
    async (page) => {
      await page.fill("#bulk-input", "a");
      await runAndSettle(page, bridge);
      await exportOnce(page, "#bulk-csv-btn");
      await page.clock.runFor(2500);
      assert.deepEqual(await toast(page), { text: "\u2713 CSV file downloaded", show: false, hidden: false });
      await page.clock.runFor(100);
      await exportOnce(page, "#bulk-xlsx-btn");
      await page.clock.runFor(200);
      assert.deepEqual(await toast(page), { text: "\u2713 Excel file downloaded", show: true, hidden: false });
      assert.equal((await state(page, "bulk-toast")).visible, true);
      await page.clock.runFor(2299);
      assert.equal((await toast(page)).show, true);
      await page.clock.runFor(1 + 260);
      assert.deepEqual(await toast(page), { text: "\u2713 Excel file downloaded", show: false, hidden: true });
    },
    { clock: true },
  );
});

test("toast: look and slide at rest and shown", async () => {
  const bridge = echoBridge();
  await withPage(
    bridge,
    async (page) => {
      await page.fill("#bulk-input", "a");
      await runAndSettle(page, bridge);
      const rest = await page.$eval("#bulk-toast", (e) => {
        e.classList.remove("hidden");
        const s = getComputedStyle(e);
        const out = [s.opacity, s.transform, s.right, s.bottom, s.backgroundColor, s.fontWeight];
        e.classList.add("hidden");
        return out;
      });
      assert.deepEqual(rest, ["0", "matrix(1, 0, 0, 1, 0, 100)", "20px", "20px", "rgb(22, 163, 74)", "700"]);
      await exportOnce(page, "#bulk-csv-btn");
      const transition = await page.$eval("#bulk-toast", (e) => [getComputedStyle(e).transitionDuration, getComputedStyle(e).transitionTimingFunction]);
      assert.deepEqual(transition, ["0.25s, 0.25s", "ease-out, ease-out"]);
      // CSS transitions run on the compositor's time, not on the page's fake clock.
      const shown = async () => page.$eval("#bulk-toast", (e) => [getComputedStyle(e).opacity, getComputedStyle(e).transform]);
      await eventually(async () => (await shown())[0] === "1");
      assert.deepEqual(await shown(), ["1", "matrix(1, 0, 0, 1, 0, 0)"]);
    },
    { clock: true },
  );
});
