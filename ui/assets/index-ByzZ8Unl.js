// Velqor page script: the two views (single lookup, bulk lookup with exports) over the shell's
// invoke bridge. Plain ES module; every text that comes from outside is set with textContent.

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

// Local first; the vendor service only when the page could not be fetched or held no ID. Fulfils
// with the command's answer: {channel_id, channel_name, channel_handle}.
async function lookup(url) {
  let localFailure;
  try {
    return await invoke("resolve_local", { url });
  } catch (err) {
    if (!needsService(err)) throw err;
    localFailure = err;
  }
  try {
    return await invoke("resolve", { url });
  } catch (err) {
    // The site was reached and answered with a page that named no channel: an unreachable
    // service says nothing about the input, so the local message is the one to show.
    if (hasCode(err, "NETWORK") && hasCode(localFailure, "RESOLVER_PARSE")) throw localFailure;
    throw err;
  }
}

// "Hospital Records · @hospitalrecords", either part alone, or "" when the answer names neither.
function channelLabel(answer) {
  if (answer === null || typeof answer !== "object") return "";
  const parts = [answer.channel_name, answer.channel_handle];
  return parts.filter((part) => typeof part === "string" && part !== "").join(" · ");
}

// Counts the lookups started, so that a late answer about an earlier one writes nothing.
let lookupCount = 0;

// An answer that names no channel (a bare ID, a /channel/ link, the service's answer) gets its name
// from the channel page. Only a name for the ID still shown is written; a failure shows nothing.
async function describeShownChannel(channelId, lookupNumber) {
  let answer;
  try {
    answer = await invoke("describe_channel", { channel_id: channelId });
  } catch {
    return;
  }
  if (lookupNumber !== lookupCount || $("channel-id").textContent !== channelId) return;
  if (answer === null || typeof answer !== "object" || answer.channel_id !== channelId) return;
  $("channel-name").textContent = channelLabel(answer);
}

async function onResolveSubmit(event) {
  event.preventDefault();
  const input = $("resolve-url");
  const url = input.value.trim();
  if (url === "") {
    // Blanks only are no input: the field's own required-field hint, as for an empty field.
    input.value = "";
    input.reportValidity();
    return;
  }
  const lookupNumber = ++lookupCount;
  setMessage("resolve-error");
  $("resolve-result").classList.add("hidden");
  $("channel-name").textContent = "";
  const button = $("resolve-btn");
  button.disabled = true;
  button.textContent = "Resolving…";
  try {
    const answer = await lookup(url);
    const channelId = answer.channel_id;
    const label = channelLabel(answer);
    $("channel-id").textContent = channelId;
    $("channel-name").textContent = label;
    $("resolve-result").classList.remove("hidden");
    if (label === "" && typeof channelId === "string" && channelId !== "") {
      describeShownChannel(channelId, lookupNumber);
    }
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
  // The note on how a file was read no longer holds once the list is edited.
  setListNote("");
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
  // A run goes on while the view is away: coming back shows the rows it has finished so far.
  if (bulkRun) showRunRows(bulkRun);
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

// The channel cell: the ID (or the error), and under the ID the channel's name and handle.
function channelCell(item) {
  const failed = Boolean(item.error);
  const td = cell("td", failed ? "cid error" : "cid", item.channel_id || item.error || "—");
  const label = item.channel_id ? channelLabel(item) : "";
  if (label !== "") td.append(cell("div", "cid-name", label));
  return td;
}

function resultRow(item) {
  const row = document.createElement("tr");
  row.append(cell("td", "url", item.url), channelCell(item));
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

// The text the native side gives each entry left when a run is cancelled.
const CANCELLED = "cancelled";

const isCancelled = (item) => !item.channel_id && item.error === CANCELLED;

// "Resolved 4 of 4", "Resolved 3 of 4 · 1 failed"; after a cancel, the entries never looked up
// are counted apart from the failures: "Resolved 1 of 7 · 1 failed · 5 cancelled".
function summaryText(response) {
  const results = response.results;
  const cancelled = results.filter(isCancelled).length;
  let text = `Resolved ${response.succeeded} of ${results.length}`;
  if (cancelled === 0) {
    if (response.failed > 0) text += ` · ${response.failed} failed`;
    return text;
  }
  const failed = Math.max(0, response.failed - cancelled);
  if (failed > 0) text += ` · ${failed} failed`;
  return text + ` · ${cancelled} cancelled`;
}

function renderBulkResults(response) {
  const container = $("bulk-results");
  container.replaceChildren();

  const summary = document.createElement("div");
  summary.className = "bulk-summary";
  summary.classList.toggle("has-errors", response.failed > 0);
  summary.textContent = summaryText(response);

  container.append(summary, resultsTable(response.results).table);
}

// The entry being resolved: one past those finished, and never past the last.
function runningLabel(run) {
  return `Resolving ${Math.min(run.items.length + 1, run.total)} of ${run.total}…`;
}

// The rows of the run finished so far, in a fresh table (none yet: nothing to show).
function showRunRows(run) {
  if (run.items.length === 0) return;
  const { table, body } = resultsTable(run.items);
  $("bulk-results").replaceChildren(table);
  run.body = body;
}

// One entry of the run has finished: its row joins the table at once. Events come once per entry
// and in order; anything else (another run's, a repeat) is ignored.
function onBulkProgress(payload) {
  const run = bulkRun;
  if (!run || payload === null || typeof payload !== "object" || payload.run !== run.id) return;
  if (payload.index !== run.items.length || run.items.length >= run.total) return;
  run.items.push(payload.item);
  if (!run.body || !run.body.isConnected) {
    showRunRows(run);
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

// The rows of a CSV text, each a list of fields, by RFC 4180 (https://www.rfc-editor.org/rfc/rfc4180):
// a quoted field may hold commas, doubled quotes and line breaks. Line breaks end a row as CRLF, LF
// or CR alone; a text ending in a line break has no empty last row.
function csvRows(text) {
  const rows = [];
  let row = [];
  let field = "";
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
      row.push(field);
      field = "";
      pending = true;
    } else if (c === "\n" || c === "\r") {
      row.push(field);
      rows.push(row);
      if (c === "\r" && text[i + 1] === "\n") i++;
      row = [];
      field = "";
      pending = false;
    } else {
      field += c;
      pending = true;
    }
  }
  if (pending) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

const VIDEO_SITE_HOSTS = new Set([
  "youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com", "studio.youtube.com",
  "gaming.youtube.com", "youtu.be", "youtube-nocookie.com", "www.youtube-nocookie.com",
  "youtubekids.com", "www.youtubekids.com",
]);

function onVideoSite(url) {
  try {
    return VIDEO_SITE_HOSTS.has(new URL(url).hostname.toLowerCase());
  } catch {
    return false;
  }
}

// A cheap likeness of the engine's classification: a channel or uploads-playlist ID, an @ handle,
// or a link on one of the video site's hosts, with or without its scheme. It only picks a CSV
// column; the engine has the last word.
function looksLikeInput(text) {
  if (/^U[CU][\w-]{22}$/.test(text) || /^@[\p{L}\p{M}\p{Nd}_.\u00B7-]{1,64}$/u.test(text)) return true;
  return onVideoSite(text) || (!/^[a-z][a-z0-9+.-]*:/i.test(text) && onVideoSite("https://" + text));
}

// Header cells that name the column of links, the surest first ("channel" may head names).
const LINK_HEADERS = ["url", "link", "input", "channel"];

const cellAt = (row, column) => (row[column] ?? "").trim();

// The column to take from CSV rows: the one whose header names a link; else the first whose cells
// are all inputs; else the one with the most inputs; else the first. The first row is a header when
// a name matched or when none of its cells is an input. Returns {column, header}.
function chooseCsvColumn(rows) {
  const headers = rows[0].map((cell) => cell.trim().toLowerCase());
  for (const name of LINK_HEADERS) {
    if (headers.includes(name)) return { column: headers.indexOf(name), header: true };
  }
  const header = !rows[0].some((cell) => looksLikeInput(cell.trim()));
  const body = rows.slice(header ? 1 : 0);
  const width = rows.reduce((most, row) => Math.max(most, row.length), 0);
  let best = { column: 0, header, inputs: 0 };
  for (let column = 0; column < width; column++) {
    const cells = body.map((row) => cellAt(row, column)).filter((c) => c !== "");
    const inputs = cells.filter(looksLikeInput).length;
    if (inputs > 0 && inputs === cells.length) return { column, header };
    if (inputs > best.inputs) best = { column, header, inputs };
  }
  return best;
}

// One entry per field: a line break inside a quoted field would make two lines of the list.
const oneLine = (field) => field.replace(/\s*[\r\n]+\s*/g, " ").trim();

// The entries of a CSV file, and a note naming the column when it is not the first.
function csvEntries(text) {
  const rows = csvRows(text);
  if (rows.length === 0) return { lines: [], note: "" };
  const { column, header } = chooseCsvColumn(rows);
  const lines = rows.slice(header ? 1 : 0).map((row) => oneLine(row[column] ?? ""));
  if (column === 0) return { lines, note: "" };
  // A header is the file's own text: a long one is cut so that the note stays a note.
  const full = header ? [...oneLine(rows[0][column] ?? "")] : [];
  const name = full.length > 40 ? full.slice(0, 39).join("") + "…" : full.join("");
  return { lines, note: `Took the list from column ${column + 1}${name ? ` ("${name}")` : ""}.` };
}

function isCsv(file) {
  return file.name.toLowerCase().endsWith(".csv") || file.type === "text/csv";
}

const LIST_FILE_MAX_BYTES = 1024 * 1024;

// A note under the list about how a file was read; an empty text hides it.
function setListNote(text) {
  $("bulk-note").textContent = text;
}

async function importList(file) {
  if (file.size > LIST_FILE_MAX_BYTES) {
    setMessage("bulk-error", `${file.name} is larger than 1 MiB. The list is unchanged.`);
    return;
  }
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
  const { lines: all, note } = isCsv(file) ? csvEntries(text) : { lines: text.split("\n"), note: "" };
  let lines = all.map((line) => line.trim()).filter((line) => line !== "");
  if (lines.length === 0) {
    setMessage("bulk-error", `${file.name} has no lines to check. The list is unchanged.`);
    return;
  }
  const notes = [note];
  if (lines.length > BULK_MAX) {
    notes.push(`Kept the first ${BULK_MAX} of ${lines.length} lines.`);
    lines = lines.slice(0, BULK_MAX);
  }
  setMessage("bulk-error");
  const input = $("bulk-input");
  input.value = lines.join("\n");
  onBulkInput();
  setListNote(notes.filter((n) => n !== "").join(" "));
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

// The columns of both exports, in order: each names a BulkItem field.
const EXPORT_COLUMNS = ["url", "channel_id", "error", "channel_name", "channel_handle"];

const exportValues = (item) => EXPORT_COLUMNS.map((column) => item[column]);

function toCsv(items) {
  const lines = items.map((item) => exportValues(item).map(csvField).join(","));
  return EXPORT_COLUMNS.join(",") + "\n" + lines.join("\n");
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
    xmlRow(EXPORT_COLUMNS) +
    items.map((item) => xmlRow(exportValues(item))).join("") +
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
// Typing goes to the lookup field from the first key.
$("resolve-url").focus();
