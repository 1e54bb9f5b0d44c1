// FLAC files: the page's own decoder, so integer samples reach the engine as
// the file tool reads them (a 16-bit sample s is s / 32768, bit for bit),
// where browsers' decoders scale them otherwise. Every frame's header and
// contents are checked against their CRC-8 and CRC-16; a file that ends in
// the middle of a frame keeps the frames before it (the caller says it is
// cut). Bad input gives {error: one line}, never an exception or a loop.

const crc8Table = Uint8Array.from({ length: 256 }, (_, i) => {
  let c = i;
  for (let k = 0; k < 8; ++k) c = c & 0x80 ? ((c << 1) ^ 0x07) & 0xff : (c << 1) & 0xff;
  return c;
});
const crc16Table = Uint16Array.from({ length: 256 }, (_, i) => {
  let c = i << 8;
  for (let k = 0; k < 8; ++k) c = c & 0x8000 ? ((c << 1) ^ 0x8005) & 0xffff : (c << 1) & 0xffff;
  return c;
});

// Thrown inside the decoder only: the bytes ran out, or they are not FLAC.
class Stop {
  constructor(message) {
    this.message = message;
  }
}
const cut = new Stop('cut');

// A bit reader over bytes: byte index and bit offset (files beyond 512 MB
// have more bits than 32-bit arithmetic counts).
function reader(bytes, at) {
  return { bytes, i: at, o: 0 };
}

function bits(r, n) {
  let v = 0;
  while (n > 0) {
    if (r.i >= r.bytes.length) throw cut;
    const take = Math.min(8 - r.o, n);
    v = v * (1 << take) + ((r.bytes[r.i] >>> (8 - r.o - take)) & ((1 << take) - 1));
    r.o += take;
    n -= take;
    if (r.o === 8) {
      r.o = 0;
      ++r.i;
    }
  }
  return v;
}

function signed(r, n) {
  if (n === 0) return 0;
  const v = bits(r, n);
  return v >= 2 ** (n - 1) ? v - 2 ** n : v;
}

// Zeros before the next one bit.
function unary(r) {
  let q = 0;
  for (;;) {
    if (r.i >= r.bytes.length) throw cut;
    const rest = (r.bytes[r.i] << r.o) & 0xff;
    if (rest === 0) {
      q += 8 - r.o;
      r.o = 0;
      ++r.i;
      if (q > 1 << 26) throw new Stop('a residual beyond any sample');
      continue;
    }
    const zeros = Math.clz32(rest) - 24;
    q += zeros;
    r.o += zeros + 1;
    if (r.o >= 8) {
      r.o -= 8;
      ++r.i;
    }
    return q;
  }
}

// The residual of a subframe into out[order .. size).
function residual(r, out, size, order) {
  const method = bits(r, 2);
  if (method > 1) throw new Stop('a residual coding FLAC does not define');
  const paramBits = method === 0 ? 4 : 5, escape = method === 0 ? 15 : 31;
  const partitionOrder = bits(r, 4), partitions = 1 << partitionOrder;
  if (size % partitions || (size >> partitionOrder) < order) throw new Stop('a residual partition that does not fit');
  let at = order;
  for (let p = 0; p < partitions; ++p) {
    const end = (p + 1) * (size >> partitionOrder);
    const k = bits(r, paramBits);
    if (k === escape) {
      const n = bits(r, 5);
      for (; at < end; ++at) out[at] = signed(r, n);
    } else {
      for (; at < end; ++at) {
        const v = unary(r) * 2 ** k + bits(r, k);
        out[at] = v % 2 ? -(v + 1) / 2 : v / 2;
      }
    }
  }
}

const fixedCoefficients = [[], [1], [2, -1], [3, -3, 1], [4, -6, 4, -1]];

// One subframe of `size` samples of `bps` bits into out.
function subframe(r, out, size, bps) {
  if (bits(r, 1)) throw new Stop('a subframe without its zero bit');
  const type = bits(r, 6);
  let wasted = 0;
  if (bits(r, 1)) wasted = unary(r) + 1;
  const depth = bps - wasted;
  if (depth <= 0) throw new Stop('more wasted bits than the sample has');
  if (type === 0) {
    out.fill(signed(r, depth), 0, size);
  } else if (type === 1) {
    for (let i = 0; i < size; ++i) out[i] = signed(r, depth);
  } else if (type >= 8 && type <= 12) {
    const order = type - 8, c = fixedCoefficients[order];
    if (order > size) throw new Stop('a predictor longer than its block');
    for (let i = 0; i < order; ++i) out[i] = signed(r, depth);
    residual(r, out, size, order);
    for (let i = order; i < size; ++i) {
      let p = 0;
      for (let j = 0; j < order; ++j) p += c[j] * out[i - 1 - j];
      out[i] += p;
    }
  } else if (type >= 32) {
    const order = type - 31;
    if (order > size) throw new Stop('a predictor longer than its block');
    for (let i = 0; i < order; ++i) out[i] = signed(r, depth);
    const precision = bits(r, 4) + 1;
    if (precision === 16) throw new Stop('an invalid coefficient precision');
    const shift = signed(r, 5);
    if (shift < 0) throw new Stop('a negative prediction shift');
    const coefficients = Array.from({ length: order }, () => signed(r, precision));
    residual(r, out, size, order);
    const scale = 2 ** shift;
    for (let i = order; i < size; ++i) {
      let p = 0;
      for (let j = 0; j < order; ++j) p += coefficients[j] * out[i - 1 - j];
      out[i] += Math.floor(p / scale);
    }
  } else {
    throw new Stop(`a subframe type FLAC reserves (${type})`);
  }
  if (wasted) for (let i = 0; i < size; ++i) out[i] *= 2 ** wasted;
}

const blockSizes = [0, 192, 576, 1152, 2304, 4608, -8, -16, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768];
const rates = [0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000, -8, -16, -10, -1];
const depths = [0, 8, 12, 0, 16, 20, 24, 32];

// The frame header's and the frame's check sums over bytes[from, to).
export const crc8 = (bytes, from, to) => checksum(crc8Table, bytes, from, to, 8);
export const crc16 = (bytes, from, to) => checksum(crc16Table, bytes, from, to, 16);

function checksum(table, bytes, from, to, width) {
  let c = 0;
  for (let i = from; i < to; ++i) {
    c = width === 8 ? table[c ^ bytes[i]] : ((c << 8) & 0xffff) ^ table[(c >>> 8) ^ bytes[i]];
  }
  return c;
}

// The STREAMINFO block and where the frames start: {rate, channels, bits,
// totalFrames (0: unknown), maxBlock, frames (offset)}, or {error}, or null
// (no FLAC file).
export function flacHeader(bytes) {
  if (bytes.length < 4 || bytes[0] !== 0x66 || bytes[1] !== 0x4c || bytes[2] !== 0x61 || bytes[3] !== 0x43) return null;
  let info = null;
  for (let at = 4; ;) {
    if (at + 4 > bytes.length) return { error: 'its metadata is cut short' };
    const last = bytes[at] & 0x80, type = bytes[at] & 0x7f;
    const size = (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    if (type === 0) {
      if (size < 34 || at + 4 + 34 > bytes.length) return { error: 'its STREAMINFO block is cut short' };
      const r = reader(bytes, at + 4);
      const minBlock = bits(r, 16), maxBlock = bits(r, 16);
      bits(r, 24);
      bits(r, 24);
      const rate = bits(r, 20), channels = bits(r, 3) + 1, depth = bits(r, 5) + 1, totalFrames = bits(r, 36);
      if (rate === 0) return { error: 'its STREAMINFO says a sample rate of 0 Hz' };
      if (depth < 4) return { error: `its STREAMINFO says ${depth}-bit samples` };
      info = { rate, channels, bits: depth, totalFrames, maxBlock: Math.max(minBlock, maxBlock) };
    } else if (type === 127) {
      return { error: 'a metadata block type FLAC forbids' };
    }
    at += 4 + size;
    if (last) {
      if (!info) return { error: 'no STREAMINFO block' };
      return { ...info, frames: at };
    }
  }
}

// One frame at bytes[at]: {next (offset after it), size (frames)}; its
// samples into channels from frame `frame`.
function frame(bytes, at, info, work) {
  const r = reader(bytes, at);
  if (bits(r, 15) !== 0x7ffc) throw new Stop('lost its frame sync');
  bits(r, 1);
  const sizeCode = bits(r, 4), rateCode = bits(r, 4), assignment = bits(r, 4), depthCode = bits(r, 3);
  if (bits(r, 1)) throw new Stop('a frame header with its reserved bit set');
  // The frame or sample number, UTF-8 style: only its length matters.
  const first = bits(r, 8);
  const extra = first < 0x80 ? 0 : first >= 0xfe ? 6 : Math.clz32(~(first << 24)) - 1;
  if (first >= 0x80 && first < 0xc0) throw new Stop('a frame number that does not parse');
  for (let i = 0; i < extra; ++i) if ((bits(r, 8) & 0xc0) !== 0x80) throw new Stop('a frame number that does not parse');
  let size = blockSizes[sizeCode];
  if (size === 0) throw new Stop('a reserved block size');
  if (size === -8) size = bits(r, 8) + 1;
  else if (size === -16) size = bits(r, 16) + 1;
  const rateField = rates[rateCode];
  if (rateField === -1) throw new Stop('a reserved sample rate');
  if (rateField === -8) bits(r, 8);
  else if (rateField === -16 || rateField === -10) bits(r, 16);
  const depth = depthCode === 0 ? info.bits : depths[depthCode];
  if (!depth || depth !== info.bits) throw new Stop('a frame whose sample size differs from the stream\'s');
  if (assignment > 10) throw new Stop('a reserved channel assignment');
  const count = assignment < 8 ? assignment + 1 : 2;
  if (count !== info.channels) throw new Stop('a frame whose channels differ from the stream\'s');
  if (r.o !== 0) throw cut;
  const headerEnd = r.i;
  if (headerEnd >= bytes.length) throw cut;
  if (checksum(crc8Table, bytes, at, headerEnd, 8) !== bytes[headerEnd]) {
    throw new Stop('a frame header that fails its check');
  }
  r.i = headerEnd + 1;
  if (size > work[0].length) for (let c = 0; c < work.length; ++c) work[c] = new Float64Array(size);
  for (let c = 0; c < count; ++c) {
    // The side channel has one bit more.
    const side = (assignment === 8 && c === 1) || (assignment === 9 && c === 0) || (assignment === 10 && c === 1);
    subframe(r, work[c], size, depth + (side ? 1 : 0));
  }
  if (r.o) {
    r.o = 0;
    ++r.i;
  }
  if (r.i + 2 > bytes.length) throw cut;
  if (checksum(crc16Table, bytes, at, r.i, 16) !== ((bytes[r.i] << 8) | bytes[r.i + 1])) {
    throw new Stop('a frame that fails its check');
  }
  const [a, b] = work;
  if (assignment === 8) for (let i = 0; i < size; ++i) b[i] = a[i] - b[i];
  else if (assignment === 9) for (let i = 0; i < size; ++i) a[i] += b[i];
  else if (assignment === 10) {
    for (let i = 0; i < size; ++i) {
      const mid = a[i] * 2 + (b[i] & 1), side = b[i];
      a[i] = (mid + side) / 2;
      b[i] = (mid - side) / 2;
    }
  }
  return { next: r.i + 2, size };
}

// Decodes a FLAC file's bytes (a Uint8Array): {rate, channels (at most
// `keep`: Int16Arrays of 16-bit steps for up to 16 bits, else
// Float32Arrays), header: {format 'int', channels, rate, bits, frames,
// declaredFrames}}, or {error}, or null (no FLAC file). A file cut inside a
// frame keeps the frames before it. pause(): awaited after about every
// 2^20 frames (the page lets its progress show).
export async function decodeFlac(bytes, { keep = 2, progress = () => {}, pause = null } = {}) {
  let info;
  try {
    info = flacHeader(bytes);
  } catch (stop) {
    if (stop instanceof Stop) return { error: 'its metadata is cut short' };
    throw stop;
  }
  if (!info || info.error) return info;
  const steps = info.bits <= 16;
  const make = (n) => (steps ? new Int16Array(n) : new Float32Array(n));
  // The count STREAMINFO promises is only a first guess (it may lie), held
  // to what the file's size makes likely (four frames a byte: 16 to 1 for
  // 16-bit stereo); the arrays grow with what the frames hold. A long
  // song's honest count is taken as it is: no growth, no copy.
  let capacity = Math.min(Math.max(info.totalFrames, 4096), Math.max(1 << 22, 4 * bytes.length));
  const channels = Array.from({ length: Math.min(keep, info.channels) }, () => make(capacity));
  const work = Array.from({ length: info.channels }, () => new Float64Array(Math.max(1, info.maxBlock)));
  const scale = steps ? 2 ** (16 - info.bits) : 1 / 2 ** (info.bits - 1);
  let at = info.frames, done = 0, error = null;
  while (at < bytes.length) {
    let f;
    try {
      f = frame(bytes, at, info, work);
    } catch (stop) {
      if (!(stop instanceof Stop)) throw stop;
      // Cut inside a frame: what came before is kept.
      if (stop !== cut) error = `at byte ${at}: ${stop.message}`;
      break;
    }
    if (done + f.size > capacity) {
      capacity = Math.max(2 * capacity, done + f.size);
      try {
        for (let c = 0; c < channels.length; ++c) {
          const grown = make(capacity);
          grown.set(channels[c].subarray(0, done));
          channels[c] = grown;
        }
      } catch {
        return { error: 'it is longer than this browser can hold' };
      }
    }
    for (let c = 0; c < channels.length; ++c) {
      const out = channels[c], w = work[c];
      for (let i = 0; i < f.size; ++i) out[done + i] = w[i] * scale;
    }
    done += f.size;
    at = f.next;
    if (done % (1 << 20) < f.size) {
      progress(at / bytes.length);
      if (pause) await pause();
    }
  }
  if (error) return { error: `it is damaged ${error}` };
  if (done === 0) return { error: 'no audio frame could be decoded' };
  return {
    rate: info.rate,
    channels: channels.map((c) => (c.length === done ? c : c.slice(0, done))),
    header: { format: 'int', channels: info.channels, rate: info.rate, bits: info.bits, frames: done,
      declaredFrames: Math.max(done, info.totalFrames) },
  };
}
