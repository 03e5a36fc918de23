// A bulk run a person can follow and stop: rows as the shell's progress events arrive, the
// "Resolving N of M…" label on one line, Cancel (button and Esc), the keys of the bulk view, and
// lists read from text and CSV files.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { useSuite, FakeBridge, ok, deferred, state, eventually } from "./harness.mjs";

const suite = useSuite();

const ID = "UC_x5XG1OV2P6uZZ5FSM9Ttw";
const CANCELLED = "cancelled";

const okItem = (url) => ({ url, channel_id: ID, error: null });
const cancelledItem = (url) => ({ url, channel_id: null, error: CANCELLED });

function bulkResponse(results) {
  return {
    results,
    succeeded: results.filter((r) => r.channel_id !== null).length,
    failed: results.filter((r) => r.error !== null).length,
  };
}

// A bridge whose bulk run the test drives: progress(i) announces entry i as resolved, finish()
// answers with every entry, and cancel_bulk answers the run at once with the entries not yet
// announced marked "cancelled", as the native command does.
function drivenBridge() {
  const bridge = new FakeBridge();
  const run = { args: null, answer: null, done: 0 };
  bridge.on("resolve_local_bulk", (args) => {
    run.args = args;
    run.done = 0;
    run.answer = deferred();
    return run.answer.promise;
  });
  bridge.on("cancel_bulk", ({ run: id }) => {
    if (run.args && id === run.args.run) {
      const urls = run.args.urls;
      run.answer.resolve(
        ok(bulkResponse(urls.map((u, i) => (i < run.done ? okItem(u) : cancelledItem(u))))),
      );
    }
    return ok(null);
  });
  run.progress = async (index, runId = run.args.run) => {
    run.done = Math.max(run.done, index + 1);
    await bridge.emit("bulk_progress", { run: runId, index, item: okItem(run.args.urls[index]) });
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
        [...tr.cells].map((td) => `${td.className}|${td.textContent}`),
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

test("progress: each finished entry shows its row at once and the label counts it", async () => {
  const { bridge, run } = drivenBridge();
  await withBulkView(bridge, async (page, problems) => {
    await startRun(page, bridge, run, 3);
    const urls = urlLines(3);
    assert.deepEqual(await view(page), {
      submit: ["disabled", "Resolving 0 of 3\u2026"],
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
    assert.deepEqual(v.submit, ["disabled", "Resolving 1 of 3\u2026"]);
    assert.deepEqual(v.rows, [[`url|${urls[0]}`, `cid|${ID}`]]);
    assert.equal(v.summary, null, "the summary waits for the answer");
    await run.progress(1);
    v = await view(page);
    assert.deepEqual(v.submit, ["disabled", "Resolving 2 of 3\u2026"]);
    assert.equal(v.rows.length, 2);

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
  test(`cancel by ${how}: one cancel for the run, the rest marked cancelled, counted and exported`, async () => {
    const { bridge, run } = drivenBridge();
    await withBulkView(bridge, async (page, problems) => {
      await startRun(page, bridge, run, 6);
      await run.progress(0);
      await run.progress(1);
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
      const urls = urlLines(6);
      const v = await view(page);
      assert.equal(v.summary, "Resolved 2 of 6 \u00b7 4 failed");
      assert.deepEqual(
        v.rows.slice(1),
        [[`url|${urls[1]}`, `cid|${ID}`], ...urls.slice(2).map((u) => [`url|${u}`, "cid error|cancelled"])],
      );
      assert.deepEqual(v.submit, ["enabled", "Resolve all"]);
      assert.equal(v.cancel, "hidden");
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#bulk-csv-btn")]);
      const csv = await (await import("node:fs/promises")).readFile(await download.path(), "utf8");
      assert.equal(csv.split("\n")[6], `"${urls[5]}","","cancelled"`);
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
    assert.deepEqual([v.submit, v.focus], [["disabled", "Resolving 0 of 2\u2026"], "bulk-input"]);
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
        for (let i = 0; i < 49; i++) await run.progress(i);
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
        assert.equal((await view(page)).summary, "Resolved 49 of 50 \u00b7 1 failed");
        const under = await page.evaluate(([px, py]) => document.elementFromPoint(px, py).closest("button")?.id ?? null, [x, y]);
        assert.equal(under, null, "a second click where Cancel was hits no button");
        if (dir) await page.screenshot({ path: path.join(dir, `bulk-cancelled-${width}.png`), fullPage: true });
      },
      { width, height: width === 520 ? 480 : 640 },
    );
  });
}

// ---- Lists from files ----

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]);

// name, content type, bytes; the list afterwards (null: unchanged) and the message (null: none).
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
    name: "more than 50 lines: the counter shows it and the run button is disabled",
    file: ["many.txt", "text/plain", Buffer.from(urlLines(60).join("\n"))],
    list: urlLines(60).join("\n"),
    counter: "60 URLs",
    disabled: true,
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
  test(`file import by ${how}: text and CSV lines, header skipped, non-text refused`, async () => {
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
        );
        assert.equal(await page.inputValue("#bulk-input"), expected, c.name);
        const error = await state(page, "bulk-error");
        assert.equal(error.visible ? error.text : null, c.message ?? null, c.name);
        assert.equal((await state(page, "bulk-counter")).text, c.counter ?? "1 URL", c.name);
        assert.equal((await state(page, "bulk-submit-btn")).disabled, Boolean(c.disabled), c.name);
      }
      assert.deepEqual(bridge.commandCalls(), []);
      assert.deepEqual(problems, []);
    });
  });
}
