// The module writes its DOCX and ODT packages with stored deflate blocks (it has no compressor of
// its own): this deflates each entry with the browser's compressor, as the package leaves the
// worker. The parts, their names, order, CRCs and times are the module's; only the deflate
// differs. A package this does not recognise (ZIP64 records, blocks that are not stored) is
// handed on as it is, which every unzip still opens.
'use strict';

const PackageDeflater = (() => {
  const kLocal = 0x04034b50;
  const kCentral = 0x02014b50;
  const kEnd = 0x06054b50;

  // The raw bytes of a deflate stream of stored blocks; null when a block is not stored.
  function storedContent(bytes, size) {
    const content = new Uint8Array(size);
    let at = 0;
    let filled = 0;
    for (;;) {
      if (at + 5 > bytes.length) return null;
      const header = bytes[at];
      if ((header & 0x06) !== 0) return null;  // a compressed block
      const length = bytes[at + 1] | (bytes[at + 2] << 8);
      if (((bytes[at + 3] | (bytes[at + 4] << 8)) ^ 0xffff) !== length) return null;
      if (filled + length > size || at + 5 + length > bytes.length) return null;
      content.set(bytes.subarray(at + 5, at + 5 + length), filled);
      filled += length;
      at += 5 + length;
      if (header & 1) return filled === size ? content : null;
    }
  }

  async function deflateRaw(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The entries of the module's package, from its central directory; null for one this does not
  // read.
  function entriesOf(zip) {
    const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
    const endAt = zip.length - 22;
    if (endAt < 0 || view.getUint32(endAt, true) !== kEnd) return null;
    const count = view.getUint16(endAt + 10, true);
    let at = view.getUint32(endAt + 16, true);
    if (count === 0xffff || at === 0xffffffff) return null;  // ZIP64
    const entries = [];
    for (let i = 0; i < count; i++) {
      if (at + 46 > zip.length || view.getUint32(at, true) !== kCentral) return null;
      const nameLength = view.getUint16(at + 28, true);
      const entry = {
        method: view.getUint16(at + 10, true),
        time: view.getUint16(at + 12, true),
        day: view.getUint16(at + 14, true),
        crc: view.getUint32(at + 16, true),
        compressedSize: view.getUint32(at + 20, true),
        size: view.getUint32(at + 24, true),
        name: zip.slice(at + 46, at + 46 + nameLength),
        offset: view.getUint32(at + 42, true),
      };
      if ([entry.compressedSize, entry.size, entry.offset].includes(0xffffffff)) return null;
      const local = entry.offset;
      if (local + 30 > zip.length || view.getUint32(local, true) !== kLocal) return null;
      entry.dataAt =
          local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (entry.dataAt + entry.compressedSize > zip.length) return null;
      entries.push(entry);
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    }
    return entries;
  }

  // Blob of the module's package -> Blob of the same package, deflated.
  async function deflate(blob) {
    const zip = new Uint8Array(await blob.arrayBuffer());
    const entries = entriesOf(zip);
    if (!entries) return blob;
    const written = [];
    for (const entry of entries) {
      const data = zip.subarray(entry.dataAt, entry.dataAt + entry.compressedSize);
      const kept = { name: entry.name, time: entry.time, day: entry.day };
      if (entry.method === 0) {
        written.push({ ...kept, bytes: data });
        continue;
      }
      const content = entry.method === 8 ? storedContent(data, entry.size) : null;
      if (!content) return blob;
      written.push({ ...kept, bytes: await deflateRaw(content),
                     deflated: { crc: entry.crc, size: entry.size } });
    }
    return ZipWriter.archive(written);
  }

  return { deflate };
})();
