// The page: takes files, hands them to a pool of conversion workers one document per worker, and
// shows for each what it is, a preview of its HTML and a download per format. A worker whose
// conversion runs past the time limit is ended and replaced; the file is marked and the next one
// goes on.
'use strict';

const MiB = 1024 * 1024;
const poolSize = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 4));

const page = {
  capabilities: null,  // the module's formats, code pages and default limits
  documents: [],       // every file given, in order
  queue: [],           // documents not yet handed to a worker
  workers: [],         // {worker, document, timer}
};

const $ = (id) => document.getElementById(id);

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

// ---- limits and settings ----

function timeLimitSeconds() {
  const value = Number($('time-limit').value);
  return Number.isFinite(value) && value >= 0 ? value : page.capabilities.timeoutSeconds;
}

function outputLimitBytes() {
  const value = Number($('output-limit').value);
  return Number.isFinite(value) && value >= 0 ? Math.floor(value * MiB)
                                              : page.capabilities.maxOutput;
}

function applySettingsFromAddress() {
  // ?timeout=SECONDS&max-output=MIB preset the limits, as jwconvert's options do.
  const query = new URLSearchParams(location.search);
  if (query.has('timeout')) $('time-limit').value = query.get('timeout');
  if (query.has('max-output')) $('output-limit').value = query.get('max-output');
}

// ---- the worker pool ----

function startWorker(slot) {
  slot.worker = new Worker('worker.js');
  slot.document = null;
  slot.worker.onmessage = (event) => onWorkerMessage(slot, event.data);
  slot.worker.onerror = (event) => {
    event.preventDefault();
    onWorkerMessage(slot, { kind: 'crashed', message: event.message || 'the converter failed' });
  };
}

function replaceWorker(slot) {
  clearTimeout(slot.timer);
  slot.worker.terminate();
  startWorker(slot);
}

function armTimer(slot) {
  clearTimeout(slot.timer);
  const seconds = timeLimitSeconds();
  if (seconds > 0) slot.timer = setTimeout(() => onTimeLimit(slot, seconds), seconds * 1000);
}

function onTimeLimit(slot, seconds) {
  const doc = slot.document;
  replaceWorker(slot);
  // The fresh worker words the message as jwconvert does, then takes the next document.
  slot.document = { pendingTimeLimit: doc };
  slot.worker.postMessage({ request: 'timeLimitMessage', seconds });
}

async function pump() {
  for (const slot of page.workers) {
    if (slot.document || page.queue.length === 0) continue;
    const doc = page.queue.shift();
    slot.document = doc;
    setState(doc, 'converting', 'Converting…');
    let bytes;
    try {
      bytes = await doc.file.arrayBuffer();
    } catch (error) {
      fail(doc, `${doc.name}: cannot read the file: ${error.message}`);
      slot.document = null;
      continue;
    }
    armTimer(slot);
    slot.worker.postMessage({
      request: 'convert',
      name: doc.name,
      bytes,
      // The file's date, which its date fields show as jwconvert shows a file's.
      modified: doc.file.lastModified ?? NaN,
      formats: page.capabilities.formats.map((f) => f.name),
      codePage: $('code-page').value,
      maxOutput: outputLimitBytes(),
      salvage: Boolean(doc.salvage),
    }, [bytes]);
  }
  showProgress();
}

function onWorkerMessage(slot, message) {
  const doc = slot.document;
  switch (message.kind) {
    case 'capabilities':
      setUp(message.capabilities);
      return;
    case 'timeLimitMessage':
      if (doc && doc.pendingTimeLimit) {
        fail(doc.pendingTimeLimit, `${doc.pendingTimeLimit.name}: ${message.message}`);
        slot.document = null;
        pump();
      }
      return;
    case 'identity':
      showIdentity(doc, message.identity);
      return;
    case 'started':
      armTimer(slot);
      return;
    case 'converted':
      if (message.record.status === 'ok' || message.record.status === 'salvaged') {
        addOutput(doc, message.format, message.output, message.record.milliseconds);
        // Every format reads the document alike: what the first one says holds for all.
        if (doc.outputs.size === 1) {
          doc.outcome = message.record.status === 'salvaged' ? message.record.message : null;
          showWarnings(doc, message.record.warnings || []);
        }
      } else {
        fail(doc, message.record.message);
        if (!doc.salvage && ['partial', 'damaged'].includes(message.record.status))
          offerSalvage(doc);
        // A module stopped by its output limit has grown its memory to it; a fresh one starts
        // small.
        if (message.record.status === 'limit-exceeded') {
          replaceWorker(slot);
          pump();
        }
      }
      return;
    case 'done':
      clearTimeout(slot.timer);
      if (doc && doc.state === 'converting')
        setState(doc, 'converted', doc.outcome || 'Converted');
      slot.document = null;
      pump();
      return;
    case 'crashed':
      if (!page.capabilities) {
        // The module itself did not load: there is nothing to convert with.
        $('progress').textContent = `The converter could not be loaded: ${message.message}`;
        return;
      }
      if (doc && !doc.pendingTimeLimit)
        fail(doc, `${doc.name}: the conversion crashed: ${message.message}`);
      replaceWorker(slot);
      pump();
      return;
  }
}

// ---- documents ----

function addFiles(files) {
  for (const { file, name } of files) {
    const doc = { file, name, outputs: new Map(), state: 'waiting' };
    doc.row = element('li', { class: 'document' });
    doc.heading = element('h3', {}, name);
    doc.identity = element('p', { class: 'identity' }, '');
    doc.status = element('p', { class: 'status' }, 'Waiting');
    doc.downloads = element('div', { class: 'downloads', role: 'group',
                                     'aria-label': `Downloads of ${name}` });
    doc.row.append(doc.heading, doc.identity, doc.status, doc.downloads);
    $('results').append(doc.row);
    page.documents.push(doc);
    page.queue.push(doc);
  }
  pump();
}

function setState(doc, state, text) {
  doc.state = state;
  doc.status.textContent = text;
  doc.row.dataset.state = state;
}

function fail(doc, message) {
  if (doc.state === 'failed') return;
  setState(doc, 'failed', message);
  doc.status.classList.add('error');
  doc.downloads.replaceChildren();
  doc.outputs.clear();
  if (doc.preview) doc.preview.remove();
  showProgress();
}

// A damaged document's card offers to recover what the file still holds, in every format.
function offerSalvage(doc) {
  const button = element('button', { type: 'button', class: 'salvage' },
                         'Salvage the text it still holds');
  button.addEventListener('click', () => {
    doc.salvage = true;
    doc.status.classList.remove('error');
    doc.downloads.replaceChildren();
    setState(doc, 'waiting', 'Waiting');
    page.queue.push(doc);
    pump();
  });
  doc.downloads.append(button);
}

// What a conversion warns of (text that may be missing where a sector was zeroed), under its
// status.
function showWarnings(doc, warnings) {
  if (doc.warnings) doc.warnings.remove();
  doc.warnings = null;
  if (warnings.length === 0) return;
  doc.warnings = element('ul', { class: 'warnings' },
                         ...warnings.map((w) => element('li', {}, `Warning: ${w}`)));
  doc.status.after(doc.warnings);
}

// What the file is, from the CLI's identification record; a failure's message is the status.
function showIdentity(doc, identity) {
  if (identity.status === 'ok')
    doc.identity.textContent =
        `${identity.format} document, layout version ${identity.layoutVersion}`;
  else if (identity.layoutVersion !== null)
    doc.identity.textContent = `Damaged document, layout version ${identity.layoutVersion}`;
  else if (identity.status === 'io-error')
    doc.identity.textContent = identity.error;
  else
    doc.identity.textContent = 'Not a document of this kind';
}

function outputName(doc, format) {
  const dot = doc.name.lastIndexOf('.');
  const slash = doc.name.lastIndexOf('/');
  const stem = dot > slash + 1 ? doc.name.slice(0, dot) : doc.name;
  return stem + format.extension;
}

function addOutput(doc, formatName, buffer, milliseconds) {
  const format = page.capabilities.formats.find((f) => f.name === formatName);
  const blob = new Blob([buffer], { type: `${format.mimeType};charset=utf-8` });
  doc.outputs.set(formatName, { name: outputName(doc, format), blob });
  const button = element('button', { type: 'button', 'data-format': formatName,
                                     'data-milliseconds': String(milliseconds) },
                         `Download ${format.description}`);
  if (formatName === 'trace') button.textContent = 'Download the trace';
  button.addEventListener('click', () => save(doc.outputs.get(formatName)));
  doc.downloads.append(button);
  if (formatName === 'html') showPreview(doc, buffer);
  showProgress();
}

function showPreview(doc, buffer) {
  // No sandbox permission at all: the converted page runs no script and reaches nothing.
  const frame = element('iframe', { sandbox: '', title: `Preview of ${doc.name}`,
                                    class: 'preview' });
  frame.srcdoc = new TextDecoder().decode(buffer);
  doc.preview = frame;
  doc.row.append(frame);
}

function save({ name, blob }) {
  const link = element('a', { href: URL.createObjectURL(blob),
                              download: name.slice(name.lastIndexOf('/') + 1) });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function saveAll() {
  const entries = [];
  for (const doc of page.documents) {
    for (const output of doc.outputs.values())
      entries.push({ name: output.name, bytes: new Uint8Array(await output.blob.arrayBuffer()) });
  }
  save({ name: 'converted.zip', blob: ZipWriter.archive(entries) });
}

function showProgress() {
  const total = page.documents.length;
  if (total === 0) return;
  const converted = page.documents.filter((d) => d.state === 'converted').length;
  const failed = page.documents.filter((d) => d.state === 'failed').length;
  const left = total - converted - failed;
  let text = `${converted + failed} of ${total} ${total === 1 ? 'document' : 'documents'} done: ` +
             `${converted} converted, ` +
             `${failed} not converted`;
  if (left > 0) text += `, ${left} to go`;
  $('progress').textContent = text + '.';
  $('progress').dataset.done = String(left === 0);
  $('download-all').hidden = !(left === 0 && converted > 1);
}

// ---- taking files ----

// Every file under a dropped entry, with its path inside the drop.
async function filesOf(entry, prefix = '') {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    return [{ file, name: prefix + entry.name }];
  }
  const reader = entry.createReader();
  const children = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    children.push(...batch);
  }
  children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const files = [];
  for (const child of children) files.push(...await filesOf(child, `${prefix}${entry.name}/`));
  return files;
}

function fromInput(input) {
  const files = [...input.files].map((file) => ({
    file, name: file.webkitRelativePath || file.name }));
  input.value = '';
  files.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  addFiles(files);
}

function setUp(capabilities) {
  page.capabilities = capabilities;
  for (const { name, description } of capabilities.codePages)
    $('code-page').append(element('option', { value: name }, `${name} \u2014 ${description}`));
  $('time-limit').value = String(capabilities.timeoutSeconds);
  $('output-limit').value = String(capabilities.maxOutput / MiB);
  applySettingsFromAddress();
  $('file-input').addEventListener('change', (e) => fromInput(e.target));
  $('folder-input').addEventListener('change', (e) => fromInput(e.target));
  $('download-all').addEventListener('click', saveAll);
  const zone = $('drop-zone');
  zone.addEventListener('dragover', (e) => {
    e.preventDefault();
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  zone.addEventListener('drop', async (e) => {
    e.preventDefault();
    zone.classList.remove('dragging');
    const entries = [...e.dataTransfer.items].map((item) => item.webkitGetAsEntry())
                                             .filter(Boolean);
    const files = [];
    for (const entry of entries) files.push(...await filesOf(entry));
    addFiles(files);
  });
  document.body.dataset.ready = 'true';
  for (let i = 1; i < poolSize; i++) {
    const slot = {};
    startWorker(slot);
    page.workers.push(slot);
  }
}

const first = {};
try {
  startWorker(first);
  page.workers.push(first);
  first.worker.postMessage({ request: 'capabilities' });
} catch (error) {
  // Browsers start no worker for a page opened from a file.
  $('progress').textContent = 'This page must be opened from a web server (bash scripts/web.sh ' +
                              `serves it): ${error.message}`;
}
