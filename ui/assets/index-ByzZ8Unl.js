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

const FALLBACK_CODES = new Set(["RESOLVER_PARSE", "RESOLVER_NETWORK"]);

function needsService(err) {
  return err !== null && typeof err === "object" && FALLBACK_CODES.has(err.code);
}

// Local first; the vendor service only when the page could not be fetched or held no ID.
async function lookup(url) {
  try {
    const local = await invoke("resolve_local", { url });
    return local.channel_id;
  } catch (err) {
    if (!needsService(err)) throw err;
  }
  const remote = await invoke("resolve", { url });
  return remote.channel_id;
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
let bulkRunning = false;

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
  if (!bulkRunning) $("bulk-submit-btn").disabled = n === 0 || n > BULK_MAX;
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
}

function cell(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  el.textContent = text;
  return el;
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

  const table = document.createElement("table");
  table.className = "bulk-results-table";
  const headRow = document.createElement("tr");
  headRow.append(cell("th", "", "URL"), cell("th", "", "Channel ID"));
  table.createTHead().append(headRow);
  const body = table.createTBody();
  for (const item of results) {
    const row = document.createElement("tr");
    const failed = Boolean(item.error);
    const shown = item.channel_id || item.error || "—";
    row.append(cell("td", "url", item.url), cell("td", failed ? "cid error" : "cid", shown));
    body.append(row);
  }

  container.append(summary, table);
}

async function onBulkSubmit(event) {
  event.preventDefault();
  setMessage("bulk-error");
  const urls = bulkLines($("bulk-input").value);
  if (urls.length === 0 || urls.length > BULK_MAX) return;
  const button = $("bulk-submit-btn");
  bulkRunning = true;
  button.disabled = true;
  button.textContent = `Resolving ${urls.length}…`;
  $("bulk-results").replaceChildren();
  try {
    const response = await invoke("resolve_local_bulk", { urls });
    lastBulkResults = response.results;
    renderBulkResults(response);
    setExportsEnabled(true);
  } catch (err) {
    setMessage("bulk-error", errorText(err));
  } finally {
    bulkRunning = false;
    button.disabled = false;
    button.textContent = "Resolve all";
  }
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
$("bulk-back-btn").addEventListener("click", () => showView("resolve-view"));
$("bulk-input").addEventListener("input", onBulkInput);
$("bulk-form").addEventListener("submit", onBulkSubmit);
$("bulk-csv-btn").addEventListener("click", onCsvExport);
$("bulk-xlsx-btn").addEventListener("click", onSpreadsheetExport);

showVersion();
showView("resolve-view");
