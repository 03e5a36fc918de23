// Single lookup view: the local lookup, the fallback to the service, the texts shown for every
// outcome, the channel's name and handle under its ID, the button states, trimming, copy to the
// clipboard and its timer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { useSuite, FakeBridge, ok, fail, deferred, state, eventually, allAnswered } from "./harness.mjs";

const suite = useSuite();

const ID = "UC_x5XG1OV2P6uZZ5FSM9Ttw";
const ID2 = "UCBR8-60-B28hp2BmDPdntcQ";
const MARKUP = '<img src=x onerror="window.__pwned=1"><b>bold</b>';

async function withPage(bridge, fn, options) {
  const { context, page, problems } = await suite.open(bridge, options);
  try {
    await fn(page, problems);
  } finally {
    await context.close();
  }
}

async function submitAndSettle(page, bridge, value) {
  const before = bridge.commandCalls().length;
  await page.fill("#resolve-url", value);
  await page.click("#resolve-btn");
  await eventually(async () => {
    const b = await state(page, "resolve-btn");
    return bridge.commandCalls().length > before && !b.disabled && b.text === "Get Channel ID";
  });
}

async function view(page) {
  const [btn, result, error, id] = await Promise.all(
    ["resolve-btn", "resolve-result", "resolve-error", "channel-id"].map((x) => state(page, x)),
  );
  return {
    button: [btn.disabled ? "disabled" : "enabled", btn.text],
    result: result.visible ? id.text : null,
    error: error.visible ? error.text : null,
  };
}

// The line under the ID, or null while it is not shown.
async function nameLine(page) {
  const line = await state(page, "channel-name");
  return line.visible ? line.text : null;
}

// An answer of resolve_local, resolve or describe_channel.
const answer = (channel_id, channel_name = null, channel_handle = null) => ({ channel_id, channel_name, channel_handle });
const named = (id) => answer(id, "Google for Developers", "@GoogleDevelopers");

const PARSE = { code: "RESOLVER_PARSE", message: "parse: no channel ID in the page" };
const RNET = { code: "RESOLVER_NETWORK", message: "network: could not connect" };
const BAD = { code: "RESOLVER_BAD_INPUT", message: "bad input: not a YouTube URL, handle or channel ID" };
const NETWORK = { code: "NETWORK", message: "error sending request" };
const NOT_FOUND = {
  code: "RESOLVER_NOT_FOUND",
  message: "not found: https://www.youtube.com/@x returned HTTP 404 Not Found",
};

// local: answer of resolve_local; service: answer of resolve (absent: must not be called). The
// service names no channel, so the page asks describe_channel (unknown to this bridge: a failure,
// which shows nothing).
const OUTCOMES = [
  { name: "local succeeds", local: ok(named(ID)), shown: { result: ID } },
  { name: "parse failure, service succeeds", local: fail(PARSE), service: ok(answer(ID2)), shown: { result: ID2 }, described: true },
  { name: "network failure, service succeeds", local: fail(RNET), service: ok(answer(ID2)), shown: { result: ID2 }, described: true },
  // The site was reached and named no channel: an unreachable service says nothing about that.
  { name: "parse failure, service NETWORK shows the local message", local: fail(PARSE), service: fail(NETWORK), shown: { error: PARSE.message } },
  {
    name: "network failure, service NETWORK with any message",
    local: fail(RNET),
    service: fail({ code: "NETWORK", message: "" }),
    shown: { error: "Network error. Check your connection." },
  },
  {
    name: "parse failure, service rejects with its own code",
    local: fail(PARSE),
    service: fail({ code: "NOT_FOUND", message: "Channel not found for this URL" }),
    shown: { error: "Channel not found for this URL" },
  },
  {
    name: "parse failure, service plain-text failure",
    local: fail(PARSE),
    service: fail("bridge: resolve failed"),
    shown: { error: "Something went wrong." },
  },
  { name: "bad input never reaches the service", local: fail(BAD), shown: { error: BAD.message } },
  // The site says the page does not exist; the service could only ask it again.
  { name: "not found never reaches the service", local: fail(NOT_FOUND), shown: { error: NOT_FOUND.message } },
  { name: "plain-text local failure", local: fail("missing key url"), shown: { error: "Something went wrong." } },
  {
    name: "local NETWORK code is no fallback code",
    local: fail({ code: "NETWORK", message: "x" }),
    shown: { error: "Network error. Check your connection." },
  },
  {
    name: "CommandError with an empty message",
    local: fail({ code: "RESOLVER_BAD_INPUT", message: "" }),
    shown: { error: "Something went wrong." },
  },
  {
    name: "failure object without a text message",
    local: fail({ code: "RESOLVER_BAD_INPUT", message: 42 }),
    shown: { error: "Something went wrong." },
  },
  { name: "null failure", local: fail(null), shown: { error: "Something went wrong." } },
  { name: "markup in a service message is text", local: fail(PARSE), service: fail({ code: "X", message: MARKUP }), shown: { error: MARKUP } },
  { name: "markup in a channel ID is text", local: ok(answer(MARKUP, MARKUP)), shown: { result: MARKUP } },
];

for (const c of OUTCOMES) {
  test(`lookup: ${c.name}`, async () => {
    const bridge = new FakeBridge().on("resolve_local", () => c.local);
    if (c.service) bridge.on("resolve", () => c.service);
    await withPage(bridge, async (page, problems) => {
      await submitAndSettle(page, bridge, "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
      const url = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
      const expectedCalls = [{ cmd: "resolve_local", args: { url } }];
      if (c.service) expectedCalls.push({ cmd: "resolve", args: { url } });
      if (c.described) expectedCalls.push({ cmd: "describe_channel", args: { channel_id: c.shown.result } });
      await eventually(() => bridge.commandCalls().length >= expectedCalls.length);
      assert.deepEqual(bridge.commandCalls(), expectedCalls);
      assert.deepEqual(await view(page), {
        button: ["enabled", "Get Channel ID"],
        result: c.shown.result ?? null,
        error: c.shown.error ?? null,
      });
      const injected = await page.evaluate(() => ({
        pwned: window.__pwned === 1,
        elements: document.querySelectorAll("#app img:not([src='/icon.svg']), #app b").length,
      }));
      assert.deepEqual(injected, { pwned: false, elements: 0 });
      assert.equal(await page.inputValue("#resolve-url"), url, "the input keeps its text");
      assert.deepEqual(problems, []);
    });
  });
}

// What is sent, for inputs the browser lets through its required-field check.
const TRIM_CASES = [
  { name: "surrounding spaces and tabs", typed: "  \t@GoogleDevelopers \t ", sent: "@GoogleDevelopers" },
  { name: "trailing line break", typed: "@GoogleDevelopers\n", sent: "@GoogleDevelopers" },
  { name: "no-break and ideographic spaces", typed: "\u00a0\u3000" + ID + "\u2003", sent: ID },
];

for (const c of TRIM_CASES) {
  test(`trimming: ${c.name} reach both commands trimmed`, async () => {
    const bridge = new FakeBridge().on("resolve_local", () => fail(PARSE)).on("resolve", () => fail(BAD));
    await withPage(bridge, async (page) => {
      await submitAndSettle(page, bridge, c.typed);
      assert.deepEqual(bridge.commandCalls(), [
        { cmd: "resolve_local", args: { url: c.sent } },
        { cmd: "resolve", args: { url: c.sent } },
      ]);
      assert.equal((await view(page)).error, BAD.message);
    });
  });
}

test("empty input: no command, the required-field check stops it", async () => {
  const bridge = new FakeBridge().on("resolve_local", () => ok(named(ID)));
  await withPage(bridge, async (page) => {
    await page.click("#resolve-btn");
    await page.focus("#resolve-url");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(150);
    assert.deepEqual(bridge.commandCalls(), []);
    assert.equal(await page.$eval("#resolve-url", (e) => e.validity.valueMissing), true);
    assert.deepEqual(await view(page), { button: ["enabled", "Get Channel ID"], result: null, error: null });
  });
});

// Blanks only are no input, as an empty field is: the field's required-field check, no command, and
// the result of the lookup before stays as it was.
for (const [name, typed] of [["spaces", "   "], ["tabs", "\t \t"], ["no-break and ideographic spaces", "\u00a0\u3000\u2003"]]) {
  test(`blank input (${name}): no command, the required-field check as for an empty field`, async () => {
    const bridge = new FakeBridge().on("resolve_local", () => ok(named(ID)));
    await withPage(bridge, async (page) => {
      await submitAndSettle(page, bridge, "@GoogleDevelopers");
      for (const how of ["click", "Enter"]) {
        await page.fill("#resolve-url", typed);
        if (how === "click") await page.click("#resolve-btn");
        else await page.press("#resolve-url", "Enter");
        await eventually(() => page.$eval("#resolve-url", (e) => e.validity.valueMissing));
        assert.equal(await page.inputValue("#resolve-url"), "", how);
        assert.equal(bridge.commandCalls().length, 1, how);
        assert.deepEqual(await view(page), { button: ["enabled", "Get Channel ID"], result: ID, error: null }, how);
        assert.equal(await page.evaluate(() => document.activeElement.id), "resolve-url", how);
      }
    });
  });
}

test("start-up: the lookup field has the focus, so typing goes into it", async () => {
  const bridge = new FakeBridge().on("resolve_local", () => ok(named(ID)));
  await withPage(bridge, async (page) => {
    assert.equal(await page.evaluate(() => document.activeElement.id), "resolve-url");
    await page.keyboard.type("@GoogleDevelopers");
    await page.keyboard.press("Enter");
    await eventually(async () => (await view(page)).result === ID);
    assert.deepEqual(bridge.commandCalls(), [{ cmd: "resolve_local", args: { url: "@GoogleDevelopers" } }]);
  });
});

// ---- Whose channel: the name and handle under the ID ----

// answer: resolve_local's answer; describe: describe_channel's (absent: must not be asked); shown:
// the line under the ID (null: not shown).
const NAME_CASES = [
  { name: "name and handle", answer: answer(ID, "Hospital Records", "@hospitalrecords"), shown: "Hospital Records \u00b7 @hospitalrecords" },
  { name: "name only", answer: answer(ID, "Hospital Records", null), shown: "Hospital Records" },
  { name: "handle only", answer: answer(ID, null, "@hospitalrecords"), shown: "@hospitalrecords" },
  { name: "non-Latin name with quotes", answer: answer(ID, '\u65e5\u672c "Records" & co', null), shown: '\u65e5\u672c "Records" & co' },
  { name: "markup in the name is text", answer: answer(ID, MARKUP, "@x"), shown: `${MARKUP} \u00b7 @x` },
  { name: "no name: the channel page names it", answer: answer(ID), describe: ok(answer(ID, "Hospital Records", "@hospitalrecords")), shown: "Hospital Records \u00b7 @hospitalrecords" },
  { name: "no name, describe fails with a CommandError", answer: answer(ID), describe: fail(RNET), shown: null },
  { name: "no name, describe fails with a plain text", answer: answer(ID), describe: fail("bridge: no such command"), shown: null },
  { name: "no name, describe names nobody", answer: answer(ID), describe: ok(answer(ID)), shown: null },
  { name: "no name, describe answers another channel", answer: answer(ID), describe: ok(answer(ID2, "Someone Else", "@else")), shown: null },
  { name: "no name, describe answers nonsense", answer: answer(ID), describe: ok("Hospital Records"), shown: null },
];

for (const c of NAME_CASES) {
  test(`channel name: ${c.name}`, async () => {
    const bridge = new FakeBridge().on("resolve_local", () => ok(c.answer));
    if (c.describe) bridge.on("describe_channel", () => c.describe);
    await withPage(bridge, async (page, problems) => {
      await submitAndSettle(page, bridge, ID);
      const expected = [{ cmd: "resolve_local", args: { url: ID } }];
      if (c.describe) expected.push({ cmd: "describe_channel", args: { channel_id: ID } });
      await eventually(() => bridge.commandCalls().length === expected.length);
      await allAnswered(page, bridge);
      assert.deepEqual(bridge.commandCalls(), expected);
      assert.equal(await nameLine(page), c.shown);
      assert.equal((await view(page)).result, ID, "the ID stays whatever describe_channel answers");
      assert.equal(await page.evaluate(() => window.__pwned === 1 || document.querySelector("#app b") !== null), false);
      assert.deepEqual(problems, []);
    });
  });
}

// A name that arrives after the user started another lookup belongs to the earlier ID: it is never
// written under the new one, whatever the new lookup's outcome.
for (const second of ["another ID", "a failure", "the same ID again"]) {
  test(`channel name: a late describe_channel answer is dropped after a new lookup (${second})`, async () => {
    const held = [];
    const bridge = new FakeBridge()
      .on("resolve_local", ({ url }) => {
        if (second === "a failure" && url === "second") return fail(BAD);
        return ok(answer(second === "another ID" && url === "second" ? ID2 : ID));
      })
      .on("describe_channel", ({ channel_id }) => {
        const d = deferred();
        held.push({ channel_id, d });
        return d.promise;
      });
    await withPage(bridge, async (page) => {
      await submitAndSettle(page, bridge, "first");
      await eventually(() => held.length === 1);
      await submitAndSettle(page, bridge, "second");
      const secondDescribes = second === "a failure" ? 0 : 1;
      await eventually(() => held.length === 1 + secondDescribes);
      held[0].d.resolve(ok(answer(ID, "First Channel", "@first")));
      if (secondDescribes) {
        await eventually(() => page.evaluate(() => window.__velqorAnswered === 4));
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      } else {
        await allAnswered(page, bridge);
      }
      assert.equal(await nameLine(page), null, "nothing under the new lookup");
      if (secondDescribes) {
        held[1].d.resolve(ok(answer(held[1].channel_id, "Second Channel", null)));
        await allAnswered(page, bridge);
        assert.equal(await nameLine(page), "Second Channel");
        assert.equal((await view(page)).result, held[1].channel_id);
      } else {
        assert.equal((await view(page)).error, BAD.message);
      }
    });
  });
}

test("Enter in the input submits", async () => {
  const bridge = new FakeBridge().on("resolve_local", () => ok(named(ID)));
  await withPage(bridge, async (page) => {
    await page.fill("#resolve-url", ID);
    await page.press("#resolve-url", "Enter");
    await eventually(async () => (await view(page)).result === ID);
    assert.deepEqual(bridge.commandCalls(), [{ cmd: "resolve_local", args: { url: ID } }]);
  });
});

test("running lookup: button disabled with its running label, old result and error hidden, one lookup at a time", async () => {
  const answers = [ok(named(ID)), fail(BAD)];
  const hold = deferred();
  const bridge = new FakeBridge().on("resolve_local", () => answers.shift() ?? hold.promise.then(() => fail(PARSE)));
  bridge.on("resolve", () => ok(named(ID2)));
  await withPage(bridge, async (page) => {
    await submitAndSettle(page, bridge, "first");
    assert.equal((await view(page)).result, ID);
    await submitAndSettle(page, bridge, "second");
    assert.deepEqual(await view(page), {
      button: ["enabled", "Get Channel ID"],
      result: null,
      error: BAD.message,
    }, "after a failure following a success, the old ID is no longer visible");

    await page.fill("#resolve-url", " third ");
    await page.click("#resolve-btn");
    await eventually(() => bridge.commandCalls().length === 3);
    assert.deepEqual(await view(page), { button: ["disabled", "Resolving\u2026"], result: null, error: null });
    await page.fill("#resolve-url", "edited during the run");
    await page.press("#resolve-url", "Enter");
    await page.waitForTimeout(100);
    assert.equal(bridge.commandCalls().length, 3, "Enter submits nothing while a lookup runs");
    hold.resolve();
    await eventually(async () => (await view(page)).result === ID2);
    assert.deepEqual(bridge.commandCalls().slice(2), [
      { cmd: "resolve_local", args: { url: "third" } },
      { cmd: "resolve", args: { url: "third" } },
    ]);
    assert.equal(await page.inputValue("#resolve-url"), "edited during the run");
    assert.deepEqual((await view(page)).button, ["enabled", "Get Channel ID"]);
  });
});

test("copy: writes the channel ID, reads Copied, back to Copy after 1,200 ms of the first click", async () => {
  const bridge = new FakeBridge().on("resolve_local", () => ok(named(ID)));
  await withPage(
    bridge,
    async (page) => {
      await submitAndSettle(page, bridge, "@GoogleDevelopers");
      await page.click("#copy-btn");
      await eventually(async () => (await state(page, "copy-btn")).text === "Copied");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), ID);
      await page.clock.runFor(600);
      await page.click("#copy-btn");
      await eventually(() => page.evaluate(() => navigator.clipboard.readText()).then((t) => t === ID));
      await page.clock.runFor(599);
      assert.equal((await state(page, "copy-btn")).text, "Copied");
      await page.clock.runFor(1);
      assert.equal((await state(page, "copy-btn")).text, "Copy", "the first click's timer sets it back");
      await page.clock.runFor(600);
      assert.equal((await state(page, "copy-btn")).text, "Copy");
      assert.equal((await view(page)).error, null);
    },
    { clock: true, permissions: ["clipboard-read", "clipboard-write"] },
  );
});

test("copy: a refused clipboard leaves the label and shows nothing", async () => {
  const bridge = new FakeBridge().on("resolve_local", () => ok(named(ID)));
  await withPage(
    bridge,
    async (page) => {
      await submitAndSettle(page, bridge, "@GoogleDevelopers");
      await page.click("#copy-btn");
      await eventually(() => page.evaluate(() => window.__clipboardAttempts === 1));
      await page.clock.runFor(50);
      assert.equal((await state(page, "copy-btn")).text, "Copy");
      assert.deepEqual(await view(page), { button: ["enabled", "Get Channel ID"], result: ID, error: null });
    },
    {
      clock: true,
      // Deny the write the way the browser does when the user or the policy refuses it.
      beforeLoad: (p) =>
        p.addInitScript(() => {
          window.__clipboardAttempts = 0;
          Object.defineProperty(navigator.clipboard, "writeText", {
            value: () => {
              window.__clipboardAttempts += 1;
              return Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
            },
          });
        }),
    },
  );
});
