// The worker's package deflater, in node (which has the browser's CompressionStream): the
// module's DOCX and ODT of a sample, whose entries are stored blocks, come out deflated with
// jwconvert's parts; a package it does not recognise comes out as it went in. Exits 77 (skipped)
// when the page is not built.
//   node package_deflater_test.js SITE SAMPLE JWCONVERT OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const assert = require('assert');
const { execFileSync } = require('child_process');

const [site, sample, jwconvert, outDir] = process.argv.slice(2);
if (!fs.existsSync(path.join(site, 'jwfilter.wasm'))) {
  console.log(`skipped: the page is not built (${site})`);
  process.exit(77);
}
for (const file of ['zip_writer.js', 'package_deflater.js'])
  vm.runInThisContext(fs.readFileSync(path.join(site, file), 'utf8'), { filename: file });

// The module's package of `format`, as the worker gets it before deflating it.
async function modulePackage(module, format) {
  const bytes = fs.readFileSync(sample);
  const at = module._malloc(bytes.length);
  module.HEAPU8.set(bytes, at);
  globalThis.jwOutputChunks = [];
  const settings = { format, codePage: '437', fields: 'text', paper: 'letter', layout: false,
                     maxOutput: 0, salvage: false };
  const record = JSON.parse(module.UTF8ToString(module.ccall(
      'jw_convert', 'number', ['number', 'number', 'string', 'string', 'number'],
      [at, bytes.length, path.basename(sample), JSON.stringify(settings),
       fs.statSync(sample).mtimeMs])));
  module._free(at);
  assert.strictEqual(record.status, 'ok', record.message);
  return Buffer.concat(globalThis.jwOutputChunks);
}

// Each part's name and bytes, as Python's zipfile reads them (a reader that is not this one).
function parts(file) {
  return execFileSync('python3', ['-c', `
import sys, zipfile, hashlib
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist(): print(i.filename, i.compress_type, hashlib.sha256(z.read(i)).hexdigest())
`, file]).toString().trim().split('\n').map((line) => line.split(' '));
}

(async () => {
  const create = require(path.resolve(site, 'jwfilter.js'));
  const module = await create({ wasmBinary: fs.readFileSync(path.join(site, 'jwfilter.wasm')) });
  for (const format of ['docx', 'odt']) {
    const stored = path.join(outDir, `module.${format}`);
    const input = await modulePackage(module, format);
    fs.writeFileSync(stored, input);
    const cli = path.join(outDir, `jwconvert.${format}`);
    execFileSync(jwconvert, ['-q', '--fields', 'text', '-t', format, '-o', cli, sample]);
    const out = path.join(outDir, `page.${format}`);
    const result = await PackageDeflater.deflate(new Blob([input]));
    fs.writeFileSync(out, Buffer.from(await result.arrayBuffer()));
    // jwconvert's parts in its order; every part deflated but ODF's stored mimetype.
    const expected = parts(cli).map(([name, , hash]) => [name, hash]);
    assert.deepStrictEqual(parts(stored).map(([name, , hash]) => [name, hash]), expected);
    const after = parts(out);
    assert.deepStrictEqual(after.map(([name, , hash]) => [name, hash]), expected);
    for (const [name, method] of after)
      assert.strictEqual(method, name === 'mimetype' ? '0' : '8', `${format}: ${name}`);
    assert.ok(result.size < input.length, `${format}: ${result.size} of ${input.length} bytes`);

    // Not the module's: real deflate blocks, a cut archive, no archive at all.
    const foreign = fs.readFileSync(cli);
    for (const [label, bytes] of [['deflated', foreign],
                                  ['cut', input.subarray(0, input.length - 7)],
                                  ['empty', new Uint8Array(0)]]) {
      const blob = new Blob([bytes]);
      assert.strictEqual(await PackageDeflater.deflate(blob), blob, `${format}: ${label}`);
    }
  }
  console.log('package deflater: ok');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
