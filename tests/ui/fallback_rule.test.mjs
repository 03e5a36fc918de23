// The page's copy of the fallback rule meets the same table of cases as the command layer's
// fall_back_to_service (tests/data/fallback_rule.json): whether the single lookup asks the service
// after a local failure, and which answer the lookup ends with when both fail.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { useSuite, FakeBridge, ok, fail, state, eventually } from "./harness.mjs";

const TABLE = path.join(path.dirname(fileURLToPath(import.meta.url)), "../data/fallback_rule.json");
const { cases } = JSON.parse(fs.readFileSync(TABLE, "utf8"));

const suite = useSuite();

// What the view shows for an answer, as the page's errorText words a failure.
function expectedView(answer) {
  if (answer.channel_id !== undefined) return { result: answer.channel_id, error: null };
  if (answer.code === "NETWORK") return { result: null, error: "Network error. Check your connection." };
  return { result: null, error: answer.message };
}

async function lookup(page, bridge) {
  await page.fill("#resolve-url", "@someone");
  await page.click("#resolve-btn");
  await eventually(async () => {
    const button = await state(page, "resolve-btn");
    return bridge.commandCalls().length > 0 && !button.disabled && button.text === "Get Channel ID";
  });
  const [result, error, id] = await Promise.all(
    ["resolve-result", "resolve-error", "channel-id"].map((x) => state(page, x)),
  );
  return { result: result.visible ? id.text : null, error: error.visible ? error.text : null };
}

test("the table holds both kinds of case", () => {
  assert.ok(cases.some((c) => c.asks_service && c.stands === "local"));
  assert.ok(cases.some((c) => !c.asks_service));
});

for (const c of cases) {
  test(c.name, async () => {
    const bridge = new FakeBridge()
      .on("resolve_local", () => fail(c.local))
      .on("resolve", () =>
        c.service === null ? fail({ code: "TEST", message: "the service was asked" })
          : c.service.channel_id !== undefined ? ok(c.service) : fail(c.service),
      );
    const { context, page, problems } = await suite.open(bridge);
    try {
      const shown = await lookup(page, bridge);
      // A service answer carries no name, so the page may then ask for the channel's name:
      // that call is not part of the rule.
      assert.deepEqual(
        bridge.commandCalls().map((call) => call.cmd).filter((cmd) => cmd !== "describe_channel"),
        c.asks_service ? ["resolve_local", "resolve"] : ["resolve_local"],
      );
      assert.deepEqual(shown, expectedView(c.stands === "local" ? c.local : c.service));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}
