// One conversion worker: the module converts one document at a time, in every format the page
// asks for, and posts each result as it is done. The page times each conversion and ends this
// worker when one runs past the time limit.
'use strict';

importScripts('jwfilter.js');

const ready = createJwFilter();

// The module answers JSON text that it owns until its next call.
function call(module, name, types, args) {
  return JSON.parse(module.UTF8ToString(module.ccall(name, 'number', types, args)));
}

async function convertDocument({ name, bytes, modified, formats, codePage, maxOutput, salvage }) {
  const module = await ready;
  const document = module._malloc(Math.max(bytes.byteLength, 1));
  try {
    module.HEAPU8.set(new Uint8Array(bytes), document);
    const identity = call(module, 'jw_identify', ['number', 'number', 'string'],
                          [document, bytes.byteLength, name]);
    postMessage({ kind: 'identity', identity });
    for (const format of formats) {
      postMessage({ kind: 'started', format });
      const started = performance.now();
      const record = call(module, 'jw_convert',
                          ['number', 'number', 'string', 'string', 'string', 'number', 'number',
                           'number'],
                          [document, bytes.byteLength, name, format, codePage, maxOutput,
                           salvage ? 1 : 0, modified]);
      // As jwconvert's report does, the record says how long the conversion took.
      record.milliseconds = performance.now() - started;
      const kept = record.status === 'ok' || record.status === 'salvaged';
      let output = null;
      if (kept) {
        const start = module._jw_output_data();
        output = module.HEAPU8.slice(start, start + module._jw_output_size()).buffer;
      }
      postMessage({ kind: 'converted', format, record, output }, output ? [output] : []);
      // A document that fails in one format fails alike in the others.
      if (!kept) break;
    }
  } finally {
    module._free(document);
  }
  postMessage({ kind: 'done' });
}

onmessage = async (event) => {
  const { request } = event.data;
  try {
    if (request === 'capabilities') {
      const module = await ready;
      const capabilities = call(module, 'jw_capabilities', [], []);
      postMessage({ kind: 'capabilities', capabilities });
    } else if (request === 'timeLimitMessage') {
      const module = await ready;
      postMessage({
        kind: 'timeLimitMessage',
        message: module.UTF8ToString(
            module.ccall('jw_time_limit_message', 'number', ['number'], [event.data.seconds])),
      });
    } else {
      await convertDocument(event.data);
    }
  } catch (error) {
    // A conversion stopped by its output limit has answered and ended the module on purpose;
    // the page replaces this worker.
    if (self.jwStoppedByLimit) return;
    // The module itself failed (out of memory, a trap): the page marks the file and replaces
    // this worker.
    postMessage({ kind: 'crashed', message: String(error && error.message || error) });
  }
};
