// The page: takes files, and for each shows what it is, a preview of its HTML and a download per
// format. A format is converted when it is asked for (HTML at once, for the preview), each
// conversion a job for a pool of workers, one job per worker at a time. A worker whose
// conversion runs past the time limit is ended and replaced; the job fails and the next one goes
// on.
'use strict';

const MiB = 1024 * 1024;
const poolSize = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 4));
// The preview shows the beginning of a long document: the whole of it would hold the tab.
const previewBytes = 4 * MiB;
const settingsKey = 'jwfilter.settings';

const page = {
  capabilities: null,  // the module's formats, code pages, setting values and default limits
  documents: [],       // every file given, in order
  queue: [],           // conversion jobs not yet handed to a worker
  workers: [],         // {worker, job, timer}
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

// The settings a conversion to `format` is made with, as jwconvert's options give them: read
// when the conversion is asked for, so that a change applies to the next one.
function conversionSettings(doc, format) {
  return {
    format,
    codePage: $('code-page').value,
    fields: $('fields').value,
    paper: $('paper').value,
    // Only text is laid out; jwconvert refuses --layout for the other formats.
    layout: format === 'text' && $('text-layout').checked,
    maxOutput: outputLimitBytes(),
    salvage: Boolean(doc.salvage),
  };
}

const storedControls = ['code-page', 'fields', 'paper', 'text-layout', 'time-limit',
                        'output-limit'];

function controlValue(control) {
  return control.type === 'checkbox' ? control.checked : control.value;
}

function setControlValue(control, value) {
  if (control.type === 'checkbox') control.checked = Boolean(value);
  // A stored value the page no longer offers (a code page since renamed) is left out.
  else if (control.tagName !== 'SELECT' || [...control.options].some((o) => o.value === value))
    control.value = String(value);
}

function restoreSettings() {
  let stored = {};
  try {
    stored = JSON.parse(localStorage.getItem(settingsKey) || '{}') || {};
  } catch {
    stored = {};  // a damaged entry is no reason to refuse the page
  }
  for (const id of storedControls)
    if (Object.hasOwn(stored, id)) setControlValue($(id), stored[id]);
}

function storeSettings() {
  const values = Object.fromEntries(storedControls.map((id) => [id, controlValue($(id))]));
  try {
    localStorage.setItem(settingsKey, JSON.stringify(values));
  } catch {
    // Storage refused (private mode, quota): the settings hold for this visit only.
  }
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
  slot.job = null;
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
  const job = slot.job;
  replaceWorker(slot);
  // The fresh worker words the message as jwconvert does, then takes the next job.
  slot.job = { pendingTimeLimit: job };
  slot.worker.postMessage({ request: 'timeLimitMessage', seconds });
}

// Asks for `format` of `doc`, converting it unless it is already made with these settings.
// Resolves to the output, {name, blob}, or rejects with the message of a failed conversion.
// A job asked for by the reader goes before the previews still waiting.
function requestOutput(doc, format, { first = false } = {}) {
  const settings = conversionSettings(doc, format);
  const key = JSON.stringify(settings);
  if (!doc.outputs.has(key)) {
    doc.outputs.set(key, new Promise((resolve, reject) => {
      const job = { doc, format, settings, first, resolve, reject };
      if (first) page.queue.push(job);
      else page.queue.unshift(job);
    }).then((output) => {
      // The formats made so far, for whoever checks that only what was asked for was made.
      doc.converted.add(format);
      doc.row.dataset.converted = [...doc.converted].join(' ');
      return output;
    }, (error) => {
      doc.outputs.delete(key);  // asked again, it is tried again
      throw error;
    }));
    pump();
  }
  return doc.outputs.get(key);
}

async function pump() {
  for (const slot of page.workers) {
    if (slot.job || page.queue.length === 0) continue;
    const job = page.queue.shift();
    slot.job = job;
    if (job.first) setState(job.doc, 'converting', 'Converting…');
    let bytes;
    try {
      bytes = await job.doc.file.arrayBuffer();
    } catch (error) {
      finishJob(slot, job, { message: `${job.doc.name}: cannot read the file: ${error.message}` });
      continue;
    }
    armTimer(slot);
    slot.worker.postMessage({
      request: 'convert',
      name: job.doc.name,
      bytes,
      // The file's date, which its date fields show as jwconvert shows a file's.
      modified: job.doc.file.lastModified ?? NaN,
      identify: job.first,
      settings: job.settings,
      isPackage: formatNamed(job.format).binary,
    }, [bytes]);
  }
  showProgress();
}

// Ends `job` with its output or its failure, and hands the slot the next one.
function finishJob(slot, job, { output = null, record = null, message = null }) {
  clearTimeout(slot.timer);
  slot.job = null;
  if (job && !job.pendingTimeLimit) {
    if (output) job.resolve(output);
    else job.reject(Object.assign(new Error(message), { record }));
  }
  pump();
}

function onWorkerMessage(slot, message) {
  const job = slot.job;
  switch (message.kind) {
    case 'capabilities':
      setUp(message.capabilities);
      return;
    case 'timeLimitMessage':
      if (job && job.pendingTimeLimit) {
        const timed = job.pendingTimeLimit;
        finishJob(slot, timed, { message: `${timed.doc.name}: ${message.message}` });
      }
      return;
    case 'identity':
      showIdentity(job.doc, message.identity);
      return;
    case 'started':
      armTimer(slot);
      return;
    case 'converted': {
      const { record } = message;
      if (record.status === 'ok' || record.status === 'salvaged') {
        const format = formatNamed(job.format);
        const type = format.binary ? format.mimeType : `${format.mimeType};charset=utf-8`;
        finishJob(slot, job, {
          output: { name: outputName(job.doc, format), blob: new Blob([message.output], { type }),
                    record },
        });
        return;
      }
      // A module stopped by its output limit has grown its memory to it; a fresh one starts
      // small.
      if (record.status === 'limit-exceeded') replaceWorker(slot);
      finishJob(slot, job, { record, message: record.message });
      return;
    }
    case 'crashed':
      if (!page.capabilities) {
        // The module itself did not load: there is nothing to convert with.
        $('progress').textContent = `The converter could not be loaded: ${message.message}`;
        return;
      }
      replaceWorker(slot);
      if (!job) return;
      // A worker that fails while it words a time limit's message still ends that job.
      if (job.pendingTimeLimit) {
        finishJob(slot, job.pendingTimeLimit, {
          message:
              `${job.pendingTimeLimit.doc.name}: the conversion took longer than the time limit`,
        });
      } else {
        finishJob(slot, job,
                  { message: `${job.doc.name}: the conversion crashed: ${message.message}` });
      }
      return;
  }
}

// ---- documents ----

function formatNamed(name) {
  return page.capabilities.formats.find((f) => f.name === name);
}

// The downloads in the order offered: the word processors' packages first, the trace apart.
function offeredFormats() {
  const formats = page.capabilities.formats.filter((f) => f.name !== 'trace');
  return [...formats.filter((f) => f.binary), ...formats.filter((f) => !f.binary)];
}

function addFiles(files) {
  for (const { file, name } of files) {
    const doc = { file, name, outputs: new Map(), converted: new Set(), state: 'waiting' };
    doc.row = element('li', { class: 'document' });
    doc.heading = element('h3', {}, name);
    doc.identity = element('p', { class: 'identity' }, '');
    doc.status = element('p', { class: 'status' }, 'Waiting');
    doc.note = element('p', { class: 'note', role: 'status' }, '');
    doc.downloads = element('div', { class: 'downloads', role: 'group',
                                     'aria-label': `Downloads of ${name}` });
    doc.row.append(doc.heading, doc.identity, doc.status, doc.downloads, doc.note);
    $('results').append(doc.row);
    page.documents.push(doc);
    startDocument(doc);
  }
}

// The preview's conversion, which also tells what the file is; the downloads are offered at
// once, each converting when it is asked for.
function startDocument(doc) {
  offerDownloads(doc);
  requestOutput(doc, 'html', { first: true }).then(async (output) => {
    doc.outcome = output.record.status === 'salvaged' ? output.record.message : null;
    showWarnings(doc, output.record.warnings || []);
    // The card says converted once all of it is there, its preview too.
    await showPreview(doc, output.blob);
    setState(doc, 'converted', doc.outcome || 'Converted');
    showProgress();
  }, (error) => {
    fail(doc, error.message);
    const status = error.record && error.record.status;
    if (!doc.salvage && ['partial', 'damaged'].includes(status)) offerSalvage(doc);
    showProgress();
  });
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
  doc.note.textContent = '';
  if (doc.developer) doc.developer.remove();
  if (doc.preview) doc.preview.remove();
}

// A damaged document's card offers to recover what the file still holds, as jwconvert --salvage
// does, in every format.
function offerSalvage(doc) {
  const button = element('button', { type: 'button', class: 'salvage' },
                         'Salvage the text it still holds');
  button.addEventListener('click', () => {
    doc.salvage = true;
    doc.status.classList.remove('error');
    doc.downloads.replaceChildren();
    doc.outputs.clear();
    doc.converted.clear();
    setState(doc, 'waiting', 'Waiting');
    startDocument(doc);
  });
  doc.downloads.append(button);
}

function downloadButton(doc, format, label) {
  const button = element('button', { type: 'button', 'data-format': format.name }, label);
  button.addEventListener('click', async () => {
    button.disabled = true;
    button.setAttribute('aria-busy', 'true');
    doc.note.textContent = `Converting ${doc.name} to ${format.description}…`;
    try {
      const output = await requestOutput(doc, format.name);
      button.dataset.milliseconds = String(output.record.milliseconds);
      doc.note.textContent = '';
      save(output);
    } catch (error) {
      doc.note.textContent = error.message;
    } finally {
      button.disabled = false;
      button.removeAttribute('aria-busy');
    }
  });
  return button;
}

function offerDownloads(doc) {
  doc.downloads.replaceChildren(
      ...offeredFormats().map((f) => downloadButton(doc, f, `Download ${f.description}`)));
  doc.downloads.firstChild.classList.add('primary');
  // The filter's events, for someone finding out why a document reads as it does.
  const trace = formatNamed('trace');
  if (doc.developer) doc.developer.remove();
  doc.developer = trace ? element('details', { class: 'developer' },
                                  element('summary', {}, 'For developers'),
                                  downloadButton(doc, trace, 'Download the trace'))
                        : null;
  if (doc.developer) doc.downloads.after(doc.developer);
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

async function showPreview(doc, blob) {
  // No sandbox permission at all: the converted page runs no script and reaches nothing.
  const frame = element('iframe', { sandbox: '', title: `Preview of ${doc.name}`,
                                    class: 'preview' });
  const shown = blob.size > previewBytes ? blob.slice(0, previewBytes) : blob;
  frame.srcdoc = new TextDecoder().decode(await shown.arrayBuffer());
  if (doc.preview) doc.preview.remove();
  doc.preview = frame;
  doc.row.append(frame);
  if (shown !== blob) {
    doc.previewNote = element('p', { class: 'note' },
                              'The preview shows the beginning; the downloads hold all of it.');
    frame.before(doc.previewNote);
  }
}

function save({ name, blob }) {
  const link = element('a', { href: URL.createObjectURL(blob),
                              download: name.slice(name.lastIndexOf('/') + 1) });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// Every converted document in every format, converting what is not made yet; a format that
// fails for a document is left out of the archive and named on its card.
async function saveAll() {
  const button = $('download-all');
  button.disabled = true;
  button.setAttribute('aria-busy', 'true');
  try {
    const asked = [];
    for (const doc of page.documents) {
      if (doc.state !== 'converted') continue;
      for (const format of offeredFormats())
        asked.push(requestOutput(doc, format.name).catch((error) => {
          doc.note.textContent = error.message;
          return null;
        }));
    }
    const entries = [];
    for (const output of await Promise.all(asked)) {
      if (output) entries.push({ name: output.name,
                                 bytes: new Uint8Array(await output.blob.arrayBuffer()) });
    }
    save({ name: 'converted.zip', blob: ZipWriter.archive(entries) });
  } finally {
    button.disabled = false;
    button.removeAttribute('aria-busy');
  }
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
  for (const name of capabilities.fieldStyles)
    $('fields').append(element('option', { value: name }, name));
  for (const name of capabilities.papers)
    $('paper').append(element('option', { value: name }, name));
  // jwconvert's defaults, unless the reader chose otherwise on an earlier visit.
  $('code-page').value = capabilities.defaults.codePage;
  $('fields').value = capabilities.defaults.fields;
  $('paper').value = capabilities.defaults.paper;
  $('time-limit').value = String(capabilities.timeoutSeconds);
  $('output-limit').value = String(capabilities.maxOutput / MiB);
  restoreSettings();
  applySettingsFromAddress();
  for (const id of storedControls) $(id).addEventListener('change', storeSettings);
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

// After one visit the page converts without a network (service_worker.js).
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('service_worker.js').catch(() => {
    // Refused (a private window, an address that is no secure context): online only.
  });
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
