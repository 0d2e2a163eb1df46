// Writes RGBA PNG files (8 bits per channel, not interlaced) from rendered pixels, picking
// each row's filter by the usual smallest-sum heuristic and deflating at the highest level,
// which keeps the artwork well below what a renderer's default encoder produces.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// The renderer hands out premultiplied RGBA; PNG stores straight alpha. Fully transparent
// pixels become 0,0,0,0 so they compress to nothing.
export function unpremultiply(pixels) {
  const out = Buffer.from(pixels);
  for (let i = 0; i < out.length; i += 4) {
    const a = out[i + 3];
    if (a === 0) {
      out[i] = out[i + 1] = out[i + 2] = 0;
    } else if (a < 255) {
      for (let c = 0; c < 3; c++) out[i + c] = Math.min(255, Math.round((out[i + c] * 255) / a));
    }
  }
  return out;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

function filterByte(f, row, prev, i) {
  const left = i >= 4 ? row[i - 4] : 0;
  const up = prev[i];
  switch (f) {
    case 0: return row[i];
    case 1: return (row[i] - left) & 0xff;
    case 2: return (row[i] - up) & 0xff;
    case 3: return (row[i] - ((left + up) >> 1)) & 0xff;
    default: return (row[i] - paeth(left, up, i >= 4 ? prev[i - 4] : 0)) & 0xff;
  }
}

// Filters every row by the smallest-sum heuristic, or (chooseFilter = false) not at all.
function filterRows(width, height, rgba, chooseFilter) {
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  const zero = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const row = rgba.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? rgba.subarray((y - 1) * stride, y * stride) : zero;
    let best = 0;
    if (chooseFilter) {
      let bestScore = Infinity;
      for (let f = 0; f < 5; f++) {
        let score = 0;
        for (let i = 0; i < stride && score < bestScore; i++) {
          const v = filterByte(f, row, prev, i);
          score += v < 128 ? v : 256 - v;
        }
        if (score < bestScore) {
          bestScore = score;
          best = f;
        }
      }
    }
    const line = y * (stride + 1);
    raw[line] = best;
    for (let i = 0; i < stride; i++) raw[line + 1 + i] = filterByte(best, row, prev, i);
  }
  return raw;
}

// Large flat areas (the knob frames) deflate best unfiltered, gradients (the backdrop) with
// per-row filters: both are tried and the smaller stream is kept.
export function encodePng(width, height, rgba) {
  let idat = null;
  for (const chooseFilter of [true, false]) {
    const candidate = deflateSync(filterRows(width, height, rgba, chooseFilter), { level: 9, memLevel: 9 });
    if (!idat || candidate.length < idat.length) idat = candidate;
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  header[10] = 0; // deflate
  header[11] = 0; // adaptive filtering
  header[12] = 0; // not interlaced
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', idat),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
