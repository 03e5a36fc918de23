// A bulk run a person can follow and stop: rows as the shell's progress events arrive, the
// "Resolving N of M…" label (the entry in flight) on one line, Cancel (button and Esc) and its
// summary, the rows kept while the view is away, the keys of the bulk view, and lists read from text
// and CSV files (the column taken, the size and length limits).
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { useSuite, FakeBridge, ok, deferred, state, eventually } from "./harness.mjs";

const suite = useSuite();

const ID = "UC_x5XG1OV2P6uZZ5FSM9Ttw";
const CANCELLED = "cancelled";

const okItem = (url) => ({ url, channel_id: ID, error: null, channel_name: null, channel_handle: null });
const failedItem = (url) => ({ url, channel_id: null, error: "network: timed out", channel_name: null, channel_handle: null });
const cancelledItem = (url) => ({ url, channel_id: null, error: CANCELLED, channel_name: null, channel_handle: null });

function bulkResponse(results) {
  return {
    results,
    succeeded: results.filter((r) => r.channel_id !== null).length,
    failed: results.filter((r) => r.error !== null).length,
  };
}

// A bridge whose bulk run the test drives: progress(i) announces entry i as resolved (or as the
// given item), finish() answers with every entry, and cancel_bulk answers the run at once with the
// entries not yet announced marked "cancelled", as the native command does.
function drivenBridge() {
  const bridge = new FakeBridge();
  const run = { args: null, answer: null, done: [] };
  bridge.on("resolve_local_bulk", (args) => {
    run.args = args;
    run.done = [];
    run.answer = deferred();
    return run.answer.promise;
  });
  bridge.on("cancel_bulk", ({ run: id }) => {
    if (run.args && id === run.args.run) {
      const urls = run.args.urls;
      run.answer.resolve(ok(bulkResponse(urls.map((u, i) => run.done[i] ?? cancelledItem(u)))));
    }
    return ok(null);
  });
  run.progress = async (index, runId = run.args.run, item = okItem(run.args.urls[index])) => {
    if (runId === run.args.run && run.done[index] === undefined) run.done[index] = item;
    await bridge.emit("bulk_progress", { run: runId, index, item });
  };
  run.finish = () => run.answer.resolve(ok(bulkResponse(run.args.urls.map(okItem))));
  return { bridge, run };
}

async function withBulkView(bridge, fn, viewport) {
  const { context, page, problems } = await suite.open(bridge);
  try {
    if (viewport) await page.setViewportSize(viewport);
    await page.click("#bulk-nav-btn");
    await fn(page, problems);
  } finally {
    await context.close();
  }
}

async function view(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const summary = document.querySelector("#bulk-results .bulk-summary");
    return {
      submit: [$("bulk-submit-btn").disabled ? "disabled" : "enabled", $("bulk-submit-btn").textContent],
      cancel: $("bulk-cancel-btn").hidden ? "hidden" : $("bulk-cancel-btn").disabled ? "disabled" : "enabled",
      summary: summary ? summary.textContent : null,
      rows: [...document.querySelectorAll("#bulk-results tbody tr")].map((tr) =>
        [...tr.cells].map((td) => [td.className, ...[...td.childNodes].map((n) => n.textContent)].join("|")),
      ),
      focus: document.activeElement ? document.activeElement.id : "",
    };
  });
}

const urlLines = (n) => Array.from({ length: n }, (_, i) => `https://youtube.com/@c${i}`);

async function startRun(page, bridge, run, n) {
  await page.fill("#bulk-input", urlLines(n).join("\n"));
  await page.click("#bulk-submit-btn");
  await eventually(() => run.args !== null);
}

test("progress: each finished entry shows its row at once; the label names the entry in flight", async () => {
  const { bridge, run } = drivenBridge();
  await withBulkView(bridge, async (page, problems) => {
    await startRun(page, bridge, run, 3);
    const urls = urlLines(3);
    assert.deepEqual(await view(page), {
      submit: ["disabled", "Resolving 1 of 3\u2026"],
      cancel: "enabled",
      summary: null,
      rows: [],
      focus: "bulk-cancel-btn",
    });
    await run.progress(0);
    // Another run's event, a repeat and an event out of order change nothing.
    await run.progress(1, "some other run");
    await run.progress(0);
    await run.progress(2);
    let v = await view(page);
    assert.deepEqual(v.submit, ["disabled", "Resolving 2 of 3\u2026"]);
    assert.deepEqual(v.rows, [[`url|${urls[0]}`, `cid|${ID}`]]);
    assert.equal(v.summary, null, "the summary waits for the answer");
    await run.progress(1);
    v = await view(page);
    assert.deepEqual(v.submit, ["disabled", "Resolving 3 of 3\u2026"]);
    assert.equal(v.rows.length, 2);
    // The last entry has finished and the answer is on its way: never "4 of 3".
    await run.progress(2);
    v = await view(page);
    assert.deepEqual(v.submit, ["disabled", "Resolving 3 of 3\u2026"]);
    assert.equal(v.rows.length, 3);

    run.finish();
    await eventually(async () => (await view(page)).summary !== null);
    v = await view(page);
    assert.deepEqual(v, {
      submit: ["enabled", "Resolve all"],
      cancel: "hidden",
      summary: "Resolved 3 of 3",
      rows: urls.map((u) => [`url|${u}`, `cid|${ID}`]),
      focus: "bulk-submit-btn",
    });
    // A late event of the finished run is ignored.
    await bridge.emit("bulk_progress", { run: run.args.run, index: 2, item: okItem("late") });
    assert.equal((await view(page)).rows.length, 3);
    assert.deepEqual(problems, []);
  });
});

for (const how of ["Cancel button", "Esc"]) {
  test(`cancel by ${how}: one cancel for the run, the rest marked cancelled, counted apart and exported`, async () => {
    const { bridge, run } = drivenBridge();
    await withBulkView(bridge, async (page, problems) => {
      await startRun(page, bridge, run, 7);
      await run.progress(0);
      await run.progress(1, run.args.run, failedItem(urlLines(7)[1]));
      if (how === "Esc") {
        await page.focus("#bulk-input");
        await page.keyboard.press("Escape");
        await page.keyboard.press("Escape");
      } else {
        await page.click("#bulk-cancel-btn");
      }
      await eventually(async () => (await view(page)).summary !== null);
      const cancels = bridge.commandCalls().filter((c) => c.cmd === "cancel_bulk");
      assert.deepEqual(cancels, [{ cmd: "cancel_bulk", args: { run: run.args.run } }]);
      const urls = urlLines(7);
      const v = await view(page);
      assert.equal(v.summary, "Resolved 1 of 7 \u00b7 1 failed \u00b7 5 cancelled");
      assert.deepEqual(
        v.rows.slice(1),
        [[`url|${urls[1]}`, "cid error|network: timed out"], ...urls.slice(2).map((u) => [`url|${u}`, "cid error|cancelled"])],
      );
      assert.deepEqual(v.submit, ["enabled", "Resolve all"]);
      assert.equal(v.cancel, "hidden");
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#bulk-csv-btn")]);
      const csv = await (await import("node:fs/promises")).readFile(await download.path(), "utf8");
      assert.equal(csv.split("\n")[7], `"${urls[6]}","","cancelled","",""`);
      // A new run may start at once.
      await page.click("#bulk-submit-btn");
      await eventually(() => bridge.commandCalls().filter((c) => c.cmd === "resolve_local_bulk").length === 2);
      assert.deepEqual(problems, []);
    });
  });
}

test("keys: focus follows the view, Ctrl+Enter runs by the button's rules, Esc without a run does nothing", async () => {
  const { bridge, run } = drivenBridge();
  await withBulkView(bridge, async (page) => {
    assert.equal((await view(page)).focus, "bulk-input", "opening the bulk view focuses the list");
    await page.click("#bulk-back-btn");
    assert.equal(await page.evaluate(() => document.activeElement.id), "resolve-url");
    await page.click("#bulk-nav-btn");

    // Nothing to run, then too much: Ctrl+Enter calls nothing and inserts no line break.
    await page.keyboard.press("Control+Enter");
    await page.fill("#bulk-input", urlLines(51).join("\n"));
    await page.keyboard.press("Control+Enter");
    await page.keyboard.press("Escape");
    assert.deepEqual(bridge.commandCalls(), []);
    assert.equal(await page.inputValue("#bulk-input"), urlLines(51).join("\n"));

    await page.fill("#bulk-input", "@a\n@b");
    await page.keyboard.press("Control+Enter");
    await eventually(() => run.args !== null);
    assert.deepEqual(run.args.urls, ["@a", "@b"]);
    assert.equal(await page.inputValue("#bulk-input"), "@a\n@b");
    const v = await view(page);
    assert.deepEqual([v.submit, v.focus], [["disabled", "Resolving 1 of 2\u2026"], "bulk-input"]);
    await page.keyboard.press("Control+Enter");
    await page.waitForTimeout(100);
    assert.equal(bridge.commandCalls().length, 1, "not while a run is under way");
    run.finish();
    await eventually(async () => (await view(page)).summary === "Resolved 2 of 2");
  });
});

// The running label stays on one line, from the opening size down to the narrowest window, with
// Cancel below it; where Cancel was, the run's end shows no button (a double click hits nothing).
// VELQOR_SCREENSHOT_DIR keeps pictures of the running and cancelled states.
for (const width of [720, 520]) {
  test(`layout at ${width} px: "Resolving 49 of 50…" on one line, Cancel safe to click twice`, async () => {
    const { bridge, run } = drivenBridge();
    await withBulkView(
      bridge,
      async (page) => {
        await startRun(page, bridge, run, 50);
        for (let i = 0; i < 48; i++) await run.progress(i);
        const geometry = await page.evaluate(() => {
          const box = (id) => document.getElementById(id).getBoundingClientRect();
          const button = document.getElementById("bulk-submit-btn");
          const range = document.createRange();
          range.selectNodeContents(button);
          const lineHeight = parseFloat(getComputedStyle(button).lineHeight) || 17;
          return {
            text: button.textContent,
            textHeight: range.getBoundingClientRect().height,
            lineHeight,
            submit: box("bulk-submit-btn"),
            cancel: box("bulk-cancel-btn"),
            back: box("bulk-back-btn"),
            excel: box("bulk-xlsx-btn"),
            page: document.documentElement.scrollWidth,
            viewport: window.innerWidth,
          };
        });
        assert.equal(geometry.text, "Resolving 49 of 50\u2026");
        assert.ok(geometry.textHeight < geometry.lineHeight * 1.5, `one line: ${JSON.stringify(geometry)}`);
        assert.ok(geometry.cancel.top > geometry.submit.bottom, "Cancel below the label's row");
        for (const b of ["back", "excel"]) {
          assert.equal(Math.round(geometry[b].top), Math.round(geometry.cancel.top), `${b} beside Cancel`);
        }
        assert.ok(geometry.excel.right <= geometry.viewport, "inside the window");
        assert.ok(geometry.page <= geometry.viewport, "no horizontal scrolling");
        const dir = process.env.VELQOR_SCREENSHOT_DIR;
        if (dir) await page.screenshot({ path: path.join(dir, `bulk-running-${width}.png`) });
        const x = geometry.cancel.left + geometry.cancel.width / 2;
        const y = geometry.cancel.top + geometry.cancel.height / 2;
        await page.mouse.click(x, y);
        await eventually(async () => (await view(page)).summary !== null);
        assert.equal((await view(page)).summary, "Resolved 48 of 50 \u00b7 2 cancelled");
        const under = await page.evaluate(([px, py]) => document.elementFromPoint(px, py).closest("button")?.id ?? null, [x, y]);
        assert.equal(under, null, "a second click where Cancel was hits no button");
        if (dir) await page.screenshot({ path: path.join(dir, `bulk-cancelled-${width}.png`), fullPage: true });
      },
      { width, height: width === 520 ? 480 : 640 },
    );
  });
}

// The summary of an answer: today's text when nothing was cancelled; cancelled entries counted apart
// from failures otherwise. Entries that need no network are answered even after a cancel.
const SUMMARY_CASES = [
  { name: "all resolved", items: ["ok", "ok", "ok", "ok"], summary: "Resolved 4 of 4", red: false },
  { name: "failures only", items: ["ok", "ok", "ok", "failed"], summary: "Resolved 3 of 4 \u00b7 1 failed", red: true },
  { name: "cancelled, no failure", items: ["ok", "cancelled", "cancelled"], summary: "Resolved 1 of 3 \u00b7 2 cancelled", red: true },
  { name: "all cancelled", items: ["cancelled", "cancelled"], summary: "Resolved 0 of 2 \u00b7 2 cancelled", red: true },
  {
    name: "the issue's run: 1 resolved, 1 failed, 5 cancelled",
    items: ["ok", "failed", "cancelled", "cancelled", "cancelled", "cancelled", "cancelled"],
    summary: "Resolved 1 of 7 \u00b7 1 failed \u00b7 5 cancelled",
    red: true,
  },
  {
    name: "IDs answered after the cancel",
    items: ["ok", "cancelled", "ok", "failed", "cancelled"],
    summary: "Resolved 2 of 5 \u00b7 1 failed \u00b7 2 cancelled",
    red: true,
  },
  // Only the exact text "cancelled" marks an entry never looked up.
  { name: "an error that merely mentions cancelling", items: ["ok", "network: request cancelled"], summary: "Resolved 1 of 2 \u00b7 1 failed", red: true },
];

test("summary: cancelled entries are counted apart from failures", async () => {
  const make = { ok: okItem, failed: failedItem, cancelled: cancelledItem };
  let current = null;
  const bridge = new FakeBridge().on("resolve_local_bulk", () => ok(current));
  await withBulkView(bridge, async (page) => {
    for (const c of SUMMARY_CASES) {
      const items = c.items.map((kind, i) => (make[kind] ? make[kind](`@c${i}`) : { ...failedItem(`@c${i}`), error: kind }));
      current = bulkResponse(items);
      const calls = bridge.commandCalls().length;
      await page.fill("#bulk-input", items.map((i) => i.url).join("\n"));
      await page.click("#bulk-submit-btn");
      await eventually(async () => bridge.commandCalls().length > calls && (await view(page)).submit[1] === "Resolve all");
      const summary = await page.$eval(".bulk-summary", (e) => [e.textContent, e.classList.contains("has-errors")]);
      assert.deepEqual(summary, [c.summary, c.red], c.name);
    }
  });
});

// Back does not stop a run; on return the rows finished so far are there, and the run goes on
// filling the table.
test("back during a run: on return the finished rows are shown and the run goes on", async () => {
  const { bridge, run } = drivenBridge();
  await withBulkView(bridge, async (page, problems) => {
    await startRun(page, bridge, run, 7);
    const urls = urlLines(7);
    await run.progress(0);
    await run.progress(1, run.args.run, failedItem(urls[1]));
    await page.click("#bulk-back-btn");
    await run.progress(2);
    await page.click("#bulk-nav-btn");
    let v = await view(page);
    assert.deepEqual(v.submit, ["disabled", "Resolving 4 of 7\u2026"]);
    assert.deepEqual(v.rows, [
      [`url|${urls[0]}`, `cid|${ID}`],
      [`url|${urls[1]}`, "cid error|network: timed out"],
      [`url|${urls[2]}`, `cid|${ID}`],
    ]);
    await run.progress(3);
    assert.equal((await view(page)).rows.length, 4, "rows go on joining the table");
    // Away and back once more before the end: still every row, once.
    await page.click("#bulk-back-btn");
    await page.click("#bulk-nav-btn");
    assert.equal((await view(page)).rows.length, 4);
    run.finish();
    await eventually(async () => (await view(page)).summary !== null);
    v = await view(page);
    assert.equal(v.summary, "Resolved 7 of 7");
    assert.equal(v.rows.length, 7);
    assert.deepEqual(problems, []);
  });
});

test("back before any entry finished: on return the table is empty and the label names entry 1", async () => {
  const { bridge, run } = drivenBridge();
  await withBulkView(bridge, async (page) => {
    await startRun(page, bridge, run, 3);
    await page.click("#bulk-back-btn");
    await page.click("#bulk-nav-btn");
    let v = await view(page);
    assert.deepEqual([v.submit, v.rows, v.summary], [["disabled", "Resolving 1 of 3\u2026"], [], null]);
    await run.progress(0);
    v = await view(page);
    assert.deepEqual(v.rows, [[`url|${urlLines(3)[0]}`, `cid|${ID}`]]);
  });
});

// ---- Lists from files ----

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]);

const MiB = 1024 * 1024;
const WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

// name, content type, bytes; the list afterwards (null: unchanged), the message (null: none) and the
// note on how the file was read (absent: none).
const FILES = [
  {
    name: "text, CRLF, blanks and spaces",
    file: ["list.txt", "text/plain", Buffer.from("@a\r\n\r\n  https://youtube.com/@b  \n\t\nUCBR8-60-B28hp2BmDPdntcQ\n")],
    list: "@a\nhttps://youtube.com/@b\nUCBR8-60-B28hp2BmDPdntcQ",
    counter: "3 URLs",
  },
  {
    name: "text with a byte-order mark, no header skipped",
    file: ["list.txt", "text/plain", Buffer.from("\ufeffurl\n@a\n")],
    list: "url\n@a",
    counter: "2 URLs",
  },
  {
    name: "CSV with a header, quoted fields, commas and quotes inside",
    file: [
      "channel-ids.csv",
      "text/csv",
      Buffer.from('url,channel_id,error\r\n"https://youtube.com/@a","UC1",""\r\n"@b, ""quoted""",x\r\n@c\r\n'),
    ],
    list: 'https://youtube.com/@a\n@b, "quoted"\n@c',
    counter: "3 URLs",
  },
  {
    name: "CSV without a header keeps its first row",
    file: ["ids.csv", "", Buffer.from(`${ID},first\nhttps://youtu.be/dQw4w9WgXcQ,second`)],
    list: `${ID}\nhttps://youtu.be/dQw4w9WgXcQ`,
    counter: "2 URLs",
  },
  {
    name: "UTF-16 text with its byte-order mark",
    file: ["list.txt", "text/plain", Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("@a\n@b", "utf16le")])],
    list: "@a\n@b",
    counter: "2 URLs",
  },
  {
    name: "more than 50 lines: the first 50 are kept, and the note says so",
    file: ["many.txt", "text/plain", Buffer.from(urlLines(60).join("\n\n"))],
    list: urlLines(50).join("\n"),
    counter: "50 URLs",
    note: "Kept the first 50 of 60 lines.",
  },
  {
    name: "exactly 50 lines: no note",
    file: ["fifty.txt", "text/plain", Buffer.from(urlLines(50).join("\n"))],
    list: urlLines(50).join("\n"),
    counter: "50 URLs",
  },
  {
    name: "CSV: the column headed url, not the first",
    file: ["list.csv", "text/csv", Buffer.from(`name,url\r\nA,${ID}\r\nB,${WATCH}\r\n`)],
    list: `${ID}\n${WATCH}`,
    counter: "2 URLs",
    note: 'Took the list from column 2 ("url").',
  },
  {
    name: "CSV: header names in any case (LINK)",
    file: ["list.csv", "text/csv", Buffer.from(`Title,Notes,LINK\nA,x,@a\nB,y,@b`)],
    list: "@a\n@b",
    counter: "2 URLs",
    note: 'Took the list from column 3 ("LINK").',
  },
  {
    name: "CSV: url before channel, where channel heads names",
    file: ["list.csv", "text/csv", Buffer.from(`Channel,Input\nHospital Records,@hospitalrecords\nGoogle,${ID}`)],
    list: `@hospitalrecords\n${ID}`,
    counter: "2 URLs",
    note: 'Took the list from column 2 ("Input").',
  },
  {
    name: "CSV: the first column headed url stays unnamed in the note",
    file: ["list.csv", "text/csv", Buffer.from(`URL,name\n@a,A`)],
    list: "@a",
    counter: "1 URL",
  },
  {
    name: "CSV: a long header is cut in the note",
    file: ["list.csv", "text/csv", Buffer.from(`n,${"h".repeat(100)}\nA,@a`)],
    list: "@a",
    counter: "1 URL",
    note: `Took the list from column 2 ("${"h".repeat(39)}\u2026").`,
  },
  {
    name: "CSV without names: the first column whose cells are all inputs",
    file: ["list.csv", "text/csv", Buffer.from(`A,https://example.com/a,${WATCH}\nB,@b,https://youtu.be/dQw4w9WgXcQ\n`)],
    list: `${WATCH}\nhttps://youtu.be/dQw4w9WgXcQ`,
    counter: "2 URLs",
    note: "Took the list from column 3.",
  },
  {
    name: "CSV without names: links without a scheme and Music links count as inputs",
    file: ["list.csv", "text/csv", Buffer.from(`A,youtube.com/@a/videos\nB,music.youtube.com/channel/${ID}\n`)],
    list: `youtube.com/@a/videos\nmusic.youtube.com/channel/${ID}`,
    counter: "2 URLs",
    note: "Took the list from column 2.",
  },
  {
    name: "CSV with an unnamed header: its inputs' column, header skipped",
    file: ["list.csv", "text/csv", Buffer.from(`title,address\nA,${WATCH}\nB,@b\n`)],
    list: `${WATCH}\n@b`,
    counter: "2 URLs",
    note: 'Took the list from column 2 ("address").',
  },
  {
    name: "CSV where no column is all inputs: the one with most",
    file: ["list.csv", "text/csv", Buffer.from(`x,y\nA,@a\nB,not one\nC,@c`)],
    list: "@a\nnot one\n@c",
    counter: "3 URLs",
    note: 'Took the list from column 2 ("y").',
  },
  {
    name: "CSV: a quoted field with line breaks is one entry",
    file: ["list.csv", "text/csv", Buffer.from(`url,note\r\n"https://youtube.com/@a\r\n  second line","x\ny"\r\n@b,z`)],
    list: "https://youtube.com/@a second line\n@b",
    counter: "2 URLs",
  },
  {
    name: "CSV: more than 50 rows in the second column",
    file: ["list.csv", "text/csv", Buffer.from("n,url\n" + urlLines(55).map((u, i) => `${i},${u}`).join("\n"))],
    list: urlLines(50).join("\n"),
    counter: "50 URLs",
    note: 'Took the list from column 2 ("url"). Kept the first 50 of 55 lines.',
  },
  {
    name: "a file of exactly 1 MiB is read",
    file: ["big.txt", "text/plain", Buffer.from("@a\n@b\n" + " ".repeat(MiB - 6))],
    list: "@a\n@b",
    counter: "2 URLs",
  },
  {
    name: "a file over 1 MiB is refused",
    file: ["huge.txt", "text/plain", Buffer.from("@a\n@b\n" + " ".repeat(MiB - 5))],
    list: null,
    message: "huge.txt is larger than 1 MiB. The list is unchanged.",
  },
  {
    name: "a PNG image",
    file: ["photo.png", "image/png", PNG],
    list: null,
    message: "photo.png is not a text or CSV file. The list is unchanged.",
  },
  {
    name: "invalid UTF-8 named .txt",
    file: ["list.txt", "text/plain", Buffer.from([0x40, 0x61, 0x0a, 0xc3, 0x28, 0x0a])],
    list: null,
    message: "list.txt is not a text or CSV file. The list is unchanged.",
  },
  {
    name: "an empty file",
    file: ["empty.txt", "text/plain", Buffer.alloc(0)],
    list: null,
    message: "empty.txt has no lines to check. The list is unchanged.",
  },
];

async function dropFile(page, [name, type, bytes]) {
  await page.evaluate(
    ({ name, type, bytes }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name, { type }));
      const list = document.getElementById("bulk-input");
      for (const kind of ["dragover", "drop"]) {
        const event = new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true });
        list.dispatchEvent(event);
        if (!event.defaultPrevented) throw new Error(`${kind} was not taken by the list`);
      }
    },
    { name, type, bytes: [...bytes] },
  );
}

async function chooseFile(page, [name, type, bytes]) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#bulk-open-btn")]);
  await chooser.setFiles({ name, mimeType: type || "application/octet-stream", buffer: bytes });
}

for (const [how, put] of [["Open list\u2026", chooseFile], ["drop", dropFile]]) {
  test(`file import by ${how}: text and CSV lines, the column taken, limits, non-text refused`, async () => {
    const bridge = new FakeBridge();
    await withBulkView(bridge, async (page, problems) => {
      const before = "@kept";
      for (const c of FILES) {
        await page.fill("#bulk-input", before);
        await page.evaluate(() => document.getElementById("bulk-error").classList.add("hidden"));
        await put(page, c.file);
        const expected = c.list ?? before;
        await eventually(async () =>
          c.list === null
            ? (await state(page, "bulk-error")).visible
            : (await page.inputValue("#bulk-input")) === expected,
        ).catch(() => {}); // the assertion below names the case
        assert.equal(await page.inputValue("#bulk-input"), expected, c.name);
        const error = await state(page, "bulk-error");
        assert.equal(error.visible ? error.text : null, c.message ?? null, c.name);
        assert.equal((await state(page, "bulk-counter")).text, c.counter ?? "1 URL", c.name);
        assert.equal((await state(page, "bulk-submit-btn")).disabled, false, c.name);
        assert.equal((await state(page, "bulk-note")).text, c.note ?? "", c.name);
      }
      // The note speaks of the file as read: an edit of the list takes it away.
      await put(page, FILES.find((c) => c.note).file);
      await eventually(async () => (await state(page, "bulk-note")).text !== "");
      await page.press("#bulk-input", "End");
      await page.keyboard.type("x");
      assert.equal((await state(page, "bulk-note")).text, "");
      assert.deepEqual(bridge.commandCalls(), []);
      assert.deepEqual(problems, []);
    });
  });
}
