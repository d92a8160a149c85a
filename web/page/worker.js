// One conversion worker: the module converts one document to one format at a time, as the page
// asks, and the output comes out of it a block at a time into a Blob. The page times each
// conversion and ends this worker when one runs past the time limit.
'use strict';

importScripts('jwfilter.js', 'zip_writer.js', 'package_deflater.js');

const ready = createJwFilter();

// The module answers JSON text that it owns until its next call.
function call(module, name, types, args) {
  return JSON.parse(module.UTF8ToString(module.ccall(name, 'number', types, args)));
}

async function convertDocument({ name, bytes, modified, identify, settings, isPackage }) {
  const module = await ready;
  const size = bytes.byteLength;
  const document = module._malloc(Math.max(size, 1));
  if (!document) throw new Error(`no memory for a document of ${size} bytes`);
  try {
    module.HEAPU8.set(new Uint8Array(bytes), document);
    bytes = null;  // the module holds the document now
    if (identify) {
      const identity = call(module, 'jw_identify', ['number', 'number', 'string'],
                            [document, size, name]);
      postMessage({ kind: 'identity', identity });
    }
    postMessage({ kind: 'started' });
    self.jwOutputChunks = [];  // filled by the module as it writes (chunked_output.cpp)
    const started = performance.now();
    const record = call(module, 'jw_convert',
                        ['number', 'number', 'string', 'string', 'number'],
                        [document, size, name, JSON.stringify(settings), modified]);
    // As jwconvert's report does, the record says how long the conversion took.
    record.milliseconds = performance.now() - started;
    const kept = record.status === 'ok' || record.status === 'salvaged';
    let output = kept ? new Blob(self.jwOutputChunks) : null;
    self.jwOutputChunks = [];
    if (output && isPackage) output = await PackageDeflater.deflate(output);
    postMessage({ kind: 'converted', record, output });
  } finally {
    module._free(document);
  }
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
