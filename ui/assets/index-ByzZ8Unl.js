// Velqor page script: the two views (single lookup, bulk lookup with exports) over the shell's
// invoke bridge. Plain ES module; every text that comes from outside is set with textContent.

// Module-preload support for web views whose <link rel="modulepreload"> does nothing.
(function modulePreloadPolyfill() {
  const relList = document.createElement("link").relList;
  if (relList && relList.supports && relList.supports("modulepreload")) return;
  for (const link of document.querySelectorAll('link[rel="modulepreload"]')) preload(link);
  new MutationObserver((mutations) => {
    for (const mutation of mutations) {
      if (mutation.type !== "childList") continue;
      for (const node of mutation.addedNodes) {
        if (node.tagName === "LINK" && node.rel === "modulepreload") preload(node);
      }
    }
  }).observe(document, { childList: true, subtree: true });

  function fetchOptions(link) {
    const options = {};
    if (link.integrity) options.integrity = link.integrity;
    if (link.referrerPolicy) options.referrerPolicy = link.referrerPolicy;
    if (link.crossOrigin === "use-credentials") options.credentials = "include";
    else if (link.crossOrigin === "anonymous") options.credentials = "omit";
    else options.credentials = "same-origin";
    return options;
  }

  function preload(link) {
    if (link.ep) return;
    link.ep = true;
    fetch(link.href, fetchOptions(link));
  }
})();

// Thin wrapper over the bridge the shell injects: fulfils with the command's JSON result, rejects
// with its CommandError {code, message} or with a plain text when the bridge itself fails.
function invoke(cmd, args) {
  const bridge = window.__VELQOR__;
  if (!bridge || typeof bridge.invoke !== "function") {
    return Promise.reject("invoke bridge unavailable");
  }
  return new Promise((resolve) => resolve(bridge.invoke(cmd, args)));
}

// Events the shell sends while a call runs (the bulk run's progress). Without the bridge's event
// channel the page simply gets none and waits for the answer.
function listen(event, handler) {
  const bridge = window.__VELQOR__;
  if (!bridge || typeof bridge.listen !== "function") return () => {};
  return bridge.listen(event, handler);
}

const $ = (id) => document.getElementById(id);

const VIEWS = ["resolve-view", "bulk-view"];

function showView(id) {
  for (const view of VIEWS) {
    $(view).classList.toggle("hidden", view !== id);
  }
}

// An empty text hides the element and leaves its old text in place.
function setMessage(id, text) {
  const el = $(id);
  if (text) {
    el.textContent = text;
    el.classList.remove("hidden");
  } else {
    el.classList.add("hidden");
  }
}

function errorText(err) {
  if (err !== null && typeof err === "object") {
    if (err.code === "NETWORK") return "Network error. Check your connection.";
    if (typeof err.message === "string" && err.message !== "") return err.message;
  }
  return "Something went wrong.";
}

// ---- Single lookup ----

// The fallback rule, as the command layer's fall_back_to_service states it for velqor-cli: only a
// page that could not be fetched or named no channel. "RESOLVER_NOT_FOUND" is final: the
// service could only ask the same site. tests/data/fallback_rule.json holds the cases both meet.
const FALLBACK_CODES = new Set(["RESOLVER_PARSE", "RESOLVER_NETWORK"]);

function hasCode(err, code) {
  return err !== null && typeof err === "object" && err.code === code;
}

function needsService(err) {
  return err !== null && typeof err === "object" && FALLBACK_CODES.has(err.code);
}

// Local first; the vendor service only when the page could not be fetched or held no ID.
async function lookup(url) {
  let localFailure;
  try {
    const local = await invoke("resolve_local", { url });
    return local.channel_id;
  } catch (err) {
    if (!needsService(err)) throw err;
    localFailure = err;
  }
  try {
    const remote = await invoke("resolve", { url });
    return remote.channel_id;
  } catch (err) {
    // The site was reached and answered with a page that named no channel: an unreachable
    // service says nothing about the input, so the local message is the one to show.
    if (hasCode(err, "NETWORK") && hasCode(localFailure, "RESOLVER_PARSE")) throw localFailure;
    throw err;
  }
}

async function onResolveSubmit(event) {
  event.preventDefault();
  setMessage("resolve-error");
  $("resolve-result").classList.add("hidden");
  const button = $("resolve-btn");
  button.disabled = true;
  button.textContent = "Resolving…";
  const url = $("resolve-url").value.trim();
  try {
    const channelId = await lookup(url);
    $("channel-id").textContent = channelId;
    $("resolve-result").classList.remove("hidden");
  } catch (err) {
    setMessage("resolve-error", errorText(err));
  } finally {
    button.disabled = false;
    button.textContent = "Get Channel ID";
  }
}

const COPIED_MS = 1200;

async function onCopy() {
  const text = $("channel-id").textContent;
  if (text !== "") {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return;
    }
  }
  const button = $("copy-btn");
  button.textContent = "Copied";
  setTimeout(() => {
    button.textContent = "Copy";
  }, COPIED_MS);
}

function showVersion() {
  invoke("app|version").then(
    (version) => {
      $("app-version").textContent = "v" + version;
    },
    () => {},
  );
}

// ---- Bulk lookup ----

const BULK_MAX = 50;
let lastBulkResults = [];
// The run under way, if any: {id, total, items (the rows so far, in order), body (their table
// body), cancelling}.
let bulkRun = null;
let bulkRunCount = 0;

const TOAST_MS = 2500;
const TOAST_FADE_MS = 260;
let toastTimer = null;
let toastHideTimer = null;

function bulkLines(text) {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

function countBulkLines() {
  return bulkLines($("bulk-input").value).length;
}

function onBulkInput() {
  const n = countBulkLines();
  const counter = $("bulk-counter");
  counter.textContent = `${n} URL${n === 1 ? "" : "s"}`;
  counter.classList.toggle("over", n > BULK_MAX);
  // While a run is under way the button stays disabled: one run at a time.
  if (!bulkRun) $("bulk-submit-btn").disabled = n === 0 || n > BULK_MAX;
}

function setExportsEnabled(enabled) {
  $("bulk-csv-btn").disabled = !enabled;
  $("bulk-xlsx-btn").disabled = !enabled;
}

function enterBulkView() {
  setMessage("bulk-error");
  $("bulk-results").replaceChildren();
  setExportsEnabled(false);
  showView("bulk-view");
  $("bulk-input").focus();
}

function leaveBulkView() {
  showView("resolve-view");
  $("resolve-url").focus();
}

function cell(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  el.textContent = text;
  return el;
}

function resultRow(item) {
  const row = document.createElement("tr");
  const failed = Boolean(item.error);
  const shown = item.channel_id || item.error || "—";
  row.append(cell("td", "url", item.url), cell("td", failed ? "cid error" : "cid", shown));
  return row;
}

// The results table with its head and the given rows; returns the table and its body.
function resultsTable(items) {
  const table = document.createElement("table");
  table.className = "bulk-results-table";
  const headRow = document.createElement("tr");
  headRow.append(cell("th", "", "URL"), cell("th", "", "Channel ID"));
  table.createTHead().append(headRow);
  const body = table.createTBody();
  for (const item of items) body.append(resultRow(item));
  return { table, body };
}

function renderBulkResults(response) {
  const container = $("bulk-results");
  container.replaceChildren();

  const results = response.results;
  const summary = document.createElement("div");
  summary.className = "bulk-summary";
  let text = `Resolved ${response.succeeded} of ${results.length}`;
  if (response.failed > 0) {
    summary.classList.add("has-errors");
    text += ` · ${response.failed} failed`;
  }
  summary.textContent = text;

  container.append(summary, resultsTable(results).table);
}

function runningLabel(run) {
  return `Resolving ${run.items.length} of ${run.total}…`;
}

// One entry of the run has finished: its row joins the table at once. Events come once per entry
// and in order; anything else (another run's, a repeat) is ignored.
function onBulkProgress(payload) {
  const run = bulkRun;
  if (!run || payload === null || typeof payload !== "object" || payload.run !== run.id) return;
  if (payload.index !== run.items.length || run.items.length >= run.total) return;
  run.items.push(payload.item);
  if (!run.body || !run.body.isConnected) {
    // First row, or the view was entered again and emptied: show every row so far.
    const { table, body } = resultsTable(run.items);
    $("bulk-results").replaceChildren(table);
    run.body = body;
  } else {
    run.body.append(resultRow(payload.item));
  }
  $("bulk-submit-btn").textContent = runningLabel(run);
}

// The entry in flight may finish or be abandoned; no further entry starts and the run's answer,
// with the entries left marked "cancelled", arrives at once.
function cancelBulkRun() {
  const run = bulkRun;
  if (!run || run.cancelling) return;
  run.cancelling = true;
  $("bulk-cancel-btn").disabled = true;
  invoke("cancel_bulk", { run: run.id }).catch(() => {
    // Not cancelled: the run goes on and may be cancelled again.
    if (bulkRun !== run) return;
    run.cancelling = false;
    $("bulk-cancel-btn").disabled = false;
  });
}

function setRunning(run) {
  const button = $("bulk-submit-btn");
  const cancel = $("bulk-cancel-btn");
  $("bulk-form").classList.toggle("running", run !== null);
  button.disabled = run !== null;
  button.textContent = run ? runningLabel(run) : "Resolve all";
  if (run) {
    const focusWasOnButton = document.activeElement === button;
    cancel.disabled = false;
    cancel.hidden = false;
    if (focusWasOnButton) cancel.focus();
  } else {
    const focusWasOnCancel = document.activeElement === cancel;
    cancel.hidden = true;
    if (focusWasOnCancel) button.focus();
  }
}

async function onBulkSubmit(event) {
  event.preventDefault();
  if (bulkRun) return;
  setMessage("bulk-error");
  const urls = bulkLines($("bulk-input").value);
  if (urls.length === 0 || urls.length > BULK_MAX) return;
  const run = {
    id: `bulk-${Date.now()}-${++bulkRunCount}`,
    total: urls.length,
    items: [],
    body: null,
    cancelling: false,
  };
  bulkRun = run;
  setRunning(run);
  $("bulk-results").replaceChildren();
  try {
    const response = await invoke("resolve_local_bulk", { urls, run: run.id });
    lastBulkResults = response.results;
    renderBulkResults(response);
    setExportsEnabled(true);
  } catch (err) {
    $("bulk-results").replaceChildren();
    setMessage("bulk-error", errorText(err));
  } finally {
    bulkRun = null;
    setRunning(null);
  }
}

// Ctrl+Enter in the list runs it, with the button's rules; Esc anywhere in the view cancels.
function onBulkInputKey(event) {
  if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    if (!bulkRun) $("bulk-form").requestSubmit();
  }
}

function onKeyDown(event) {
  if (event.key !== "Escape" || !bulkRun || $("bulk-view").classList.contains("hidden")) return;
  event.preventDefault();
  cancelBulkRun();
}

// ---- Lists from files ----

// The file's text, or null when it is not text: UTF-8 (a byte-order mark allowed) or UTF-16 with
// its byte-order mark, and no control characters other than tabs, line and page breaks.
function fileText(buffer) {
  const bytes = new Uint8Array(buffer);
  let encoding = "utf-8";
  if (bytes[0] === 0xff && bytes[1] === 0xfe) encoding = "utf-16le";
  else if (bytes[0] === 0xfe && bytes[1] === 0xff) encoding = "utf-16be";
  let text;
  try {
    text = new TextDecoder(encoding, { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
  return /[\u0000-\u0008\u000e-\u001f\u007f]/.test(text) ? null : text;
}

// RFC 4180 fields: quoted fields may hold commas, doubled quotes and line breaks.
function csvFirstColumn(text) {
  const firsts = [];
  let field = "";
  let fieldIndex = 0;
  let quoted = false;
  let pending = false; // a row has begun
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c !== '"') {
        field += c;
      } else if (text[i + 1] === '"') {
        field += '"';
        i++;
      } else {
        quoted = false;
      }
    } else if (c === '"' && field === "") {
      quoted = true;
      pending = true;
    } else if (c === ",") {
      if (fieldIndex === 0) firsts.push(field);
      fieldIndex++;
      field = "";
      pending = true;
    } else if (c === "\n" || c === "\r") {
      if (fieldIndex === 0) firsts.push(field);
      if (c === "\r" && text[i + 1] === "\n") i++;
      field = "";
      fieldIndex = 0;
      pending = false;
    } else {
      field += c;
      pending = true;
    }
  }
  if (pending && fieldIndex === 0) firsts.push(field);
  return firsts;
}

// What could be an input at all: a channel ID, an @ handle or an absolute URL. A first CSV row
// that is none of these is a header.
function couldBeInput(text) {
  return /^UC[\w-]{22}$/.test(text) || text.startsWith("@") || /^[a-z][a-z0-9+.-]*:/i.test(text);
}

function isCsv(file) {
  return file.name.toLowerCase().endsWith(".csv") || file.type === "text/csv";
}

async function importList(file) {
  let text = null;
  try {
    text = fileText(await file.arrayBuffer());
  } catch {
    text = null;
  }
  if (text === null) {
    setMessage("bulk-error", `${file.name} is not a text or CSV file. The list is unchanged.`);
    return;
  }
  let lines = (isCsv(file) ? csvFirstColumn(text) : text.split("\n")).map((l) => l.trim());
  if (isCsv(file) && lines.length > 0 && !couldBeInput(lines[0])) lines = lines.slice(1);
  lines = lines.filter((line) => line !== "");
  if (lines.length === 0) {
    setMessage("bulk-error", `${file.name} has no lines to check. The list is unchanged.`);
    return;
  }
  setMessage("bulk-error");
  const input = $("bulk-input");
  input.value = lines.join("\n");
  onBulkInput();
  input.focus();
}

function onListChosen(event) {
  const file = event.target.files[0];
  event.target.value = "";
  if (file) importList(file);
}

function hasFiles(event) {
  return event.dataTransfer && [...event.dataTransfer.types].includes("Files");
}

function onListDragOver(event) {
  if (!hasFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
}

function onListDrop(event) {
  if (!hasFiles(event)) return;
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (file) importList(file);
}

// A new toast cancels both pending timers of the previous one, so it is never hidden early.
function showToast(text) {
  const toast = $("bulk-toast");
  toast.textContent = "✓ " + text;
  toast.classList.remove("hidden");
  void toast.offsetWidth;
  toast.classList.add("show");
  clearTimeout(toastTimer);
  clearTimeout(toastHideTimer);
  toastHideTimer = null;
  toastTimer = setTimeout(() => {
    toastTimer = null;
    toast.classList.remove("show");
    toastHideTimer = setTimeout(() => {
      toastHideTimer = null;
      toast.classList.add("hidden");
    }, TOAST_FADE_MS);
  }, TOAST_MS);
}

function downloadText(text, type, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

function csvField(value) {
  if (value === null || value === undefined) return '""';
  return '"' + String(value).replaceAll('"', '""') + '"';
}

function toCsv(items) {
  const lines = items.map((item) =>
    [item.url, item.channel_id, item.error].map(csvField).join(","),
  );
  return "url,channel_id,error\n" + lines.join("\n");
}

// Characters outside XML 1.0's Char production (https://www.w3.org/TR/xml/#charsets): C0 controls
// but tab, line feed and carriage return; U+FFFE and U+FFFF; and surrogates without their pair,
// which a JavaScript string can hold. One of them makes the whole file fail to open.
const XML_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDFFF]/gu;

function xmlEscape(value) {
  return (value === null || value === undefined ? "" : String(value))
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&apos;")
    .replace(XML_FORBIDDEN, "\uFFFD");
}

function xmlRow(values) {
  const cells = values.map((v) => `<Cell><Data ss:Type="String">${xmlEscape(v)}</Data></Cell>`);
  return `<Row>${cells.join("")}</Row>`;
}

function toSpreadsheet(items) {
  return (
    '<?xml version="1.0"?>' +
    '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"' +
    ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">' +
    '<Worksheet ss:Name="Channel IDs">' +
    "<Table>" +
    xmlRow(["url", "channel_id", "error"]) +
    items.map((item) => xmlRow([item.url, item.channel_id, item.error])).join("") +
    "</Table></Worksheet></Workbook>"
  );
}

function onCsvExport() {
  if (lastBulkResults.length === 0) return;
  downloadText(toCsv(lastBulkResults), "text/csv", "channel-ids.csv");
  showToast("CSV file downloaded");
}

function onSpreadsheetExport() {
  if (lastBulkResults.length === 0) return;
  downloadText(toSpreadsheet(lastBulkResults), "application/vnd.ms-excel", "channel-ids.xls");
  showToast("Excel file downloaded");
}

// ---- Start-up ----

$("resolve-form").addEventListener("submit", onResolveSubmit);
$("copy-btn").addEventListener("click", onCopy);
$("bulk-nav-btn").addEventListener("click", enterBulkView);
$("bulk-back-btn").addEventListener("click", leaveBulkView);
$("bulk-input").addEventListener("input", onBulkInput);
$("bulk-input").addEventListener("keydown", onBulkInputKey);
$("bulk-input").addEventListener("dragover", onListDragOver);
$("bulk-input").addEventListener("drop", onListDrop);
$("bulk-open-btn").addEventListener("click", () => $("bulk-file").click());
$("bulk-file").addEventListener("change", onListChosen);
$("bulk-form").addEventListener("submit", onBulkSubmit);
$("bulk-cancel-btn").addEventListener("click", cancelBulkRun);
document.addEventListener("keydown", onKeyDown);
listen("bulk_progress", onBulkProgress);
$("bulk-csv-btn").addEventListener("click", onCsvExport);
$("bulk-xlsx-btn").addEventListener("click", onSpreadsheetExport);

showVersion();
showView("resolve-view");
