// Zip archives: "Download all" (the converted files stored without compression: an archive any
// unzip opens is all that is wanted), and the packages the worker deflates (package_deflater.js),
// whose entries come already deflated, with their CRC and time. Names are UTF-8 and flagged so;
// sizes stay below 4 GiB, which a page's memory could not hold anyway.
'use strict';

const ZipWriter = (() => {
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });

  function crc32(bytes) {
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // DOS date and time of `date`, as the headers hold them.
  function dosDateTime(date) {
    const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    const day = ((date.getFullYear() - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    return [time, day];
  }

  // entries: [{name, bytes: Uint8Array}], stored, or [{name, bytes, deflated: {crc, size}}],
  // `bytes` raw deflate of `size` bytes; a name is a string or its UTF-8 bytes; an entry's DOS
  // `time` and `day` are `now`'s unless it has its own.
  // -> Blob of an application/zip archive.
  function archive(entries, now = new Date(), type = 'application/zip') {
    const encoder = new TextEncoder();
    const [nowTime, nowDay] = dosDateTime(now);
    const parts = [];
    const central = [];
    let offset = 0;
    for (const entry of entries) {
      const name = typeof entry.name === 'string' ? encoder.encode(entry.name) : entry.name;
      const deflated = entry.deflated;
      const crc = deflated ? deflated.crc : crc32(entry.bytes);
      const size = deflated ? deflated.size : entry.bytes.length;
      const method = deflated ? 8 : 0;
      const time = entry.time ?? nowTime;
      const day = entry.day ?? nowDay;
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);       // version needed: 2.0
      local.setUint16(6, 0x0800, true);   // names are UTF-8
      local.setUint16(8, method, true);   // stored or deflated
      local.setUint16(10, time, true);
      local.setUint16(12, day, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, entry.bytes.length, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      parts.push(local.buffer, name, entry.bytes);

      const header = new DataView(new ArrayBuffer(46));
      header.setUint32(0, 0x02014b50, true);
      header.setUint16(4, 20, true);
      header.setUint16(6, 20, true);
      header.setUint16(8, 0x0800, true);
      header.setUint16(10, method, true);
      header.setUint16(12, time, true);
      header.setUint16(14, day, true);
      header.setUint32(16, crc, true);
      header.setUint32(20, entry.bytes.length, true);
      header.setUint32(24, size, true);
      header.setUint16(28, name.length, true);
      header.setUint32(42, offset, true);
      central.push(header.buffer, name);
      offset += 30 + name.length + entry.bytes.length;
    }
    const centralSize = central.reduce((size, part) => size + part.byteLength, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end.buffer], { type });
  }

  return { archive, crc32 };
})();
