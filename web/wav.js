// WAV files: the page's own reader (so integer samples reach the engine as
// the file tool reads them: a 16-bit sample s is s / 32768, bit for bit) and
// its encoders (32-bit float, the engine's output as it is, or 16-bit PCM).
// The reader takes the header from the file's first bytes and the samples
// in pieces, so a song of any length is never one buffer of file bytes.
// Bad input gives {error: one line}, never an exception or a loop.

const RIFF = 0x52494646, RIFX = 0x52494658, WAVE = 0x57415645, FMT = 0x666d7420, DATA = 0x64617461;
const PCM = 1, FLOAT = 3, EXTENSIBLE = 0xfffe;

// Bytes of a file the header is looked for in (chunks before 'data' are small).
export const headerBytes = 1 << 20;

// The header of a RIFF WAVE file from its first bytes: null when the bytes
// are no RIFF WAVE file at all; {error} when they are one the page cannot
// read; else {format ('int' | 'float'), channels, rate, bits, data (offset
// of the samples), frames (whole frames in the file), declaredFrames (what
// the header promises)}. fileSize: the whole file's size (the view may hold
// only its start).
export function wavHeader(view, fileSize = view.byteLength) {
  if (view.byteLength < 12 || view.getUint32(8, false) !== WAVE) return null;
  const id = view.getUint32(0, false);
  if (id === RIFX) return { error: 'a big-endian (RIFX) WAV file, which the page does not read' };
  if (id !== RIFF) return null;
  let fmt = null;
  for (let at = 12; at + 8 <= view.byteLength;) {
    const chunk = view.getUint32(at, false), size = view.getUint32(at + 4, true);
    if (chunk === FMT) {
      if (size < 16 || at + 8 + 16 > view.byteLength) return { error: 'its format chunk is cut short' };
      let tag = view.getUint16(at + 8, true);
      const bits = view.getUint16(at + 22, true);
      if (tag === EXTENSIBLE) {
        if (size < 40 || at + 8 + 40 > view.byteLength) return { error: 'its extensible format chunk is cut short' };
        tag = view.getUint16(at + 8 + 24, true);  // the subformat GUID's first two bytes
      }
      fmt = { tag, channels: view.getUint16(at + 10, true), rate: view.getUint32(at + 12, true), bits };
    } else if (chunk === DATA) {
      if (!fmt) return { error: 'its samples come before their format' };
      return headerOf(fmt, at + 8, size, fileSize);
    }
    at += 8 + size + (size & 1);
  }
  return { error: fmt ? 'no audio data chunk' : 'no format chunk' };
}

function headerOf(fmt, data, size, fileSize) {
  const { tag, channels, rate, bits } = fmt;
  const kind = tag === PCM && [8, 16, 24, 32].includes(bits) ? 'int'
    : tag === FLOAT && (bits === 32 || bits === 64) ? 'float' : null;
  if (!kind) return { error: `a WAV encoding the page does not read (format ${tag}, ${bits} bits)` };
  if (channels === 0) return { error: 'its header says it has no channels' };
  if (rate === 0) return { error: 'its header says a sample rate of 0 Hz' };
  const frameBytes = channels * (bits / 8);
  const available = Math.max(0, fileSize - data);
  // A size of 0 or 0xFFFFFFFF is a streamed file's "until the end"; RF64-like
  // files beyond 4 GiB say the same.
  const streamed = size === 0 || size === 0xffffffff;
  const declared = streamed ? available : size;
  return {
    format: kind, channels, rate, bits, data,
    frames: Math.floor(Math.min(declared, available) / frameBytes),
    declaredFrames: Math.floor(declared / frameBytes),
  };
}

// Frames [0, count) of the interleaved samples in `view` (from its byte
// offset 0) into planar Float32Arrays `out` at frame `at`.
export function samplesToFloat(view, header, count, out, at) {
  const { channels, bits, format } = header;
  const width = bits / 8;
  const read = format === 'float' ? (bits === 32 ? (p) => view.getFloat32(p, true) : (p) => view.getFloat64(p, true))
    : bits === 8 ? (p) => (view.getUint8(p) - 128) / 128
      : bits === 16 ? (p) => view.getInt16(p, true) / 32768
        : bits === 24 ? (p) => ((view.getUint8(p) | (view.getUint8(p + 1) << 8) | (view.getInt8(p + 2) << 16)) / 8388608)
          : (p) => view.getInt32(p, true) / 2147483648;
  for (let c = 0; c < Math.min(channels, out.length); ++c) {
    const channel = out[c];
    for (let i = 0, p = c * width; i < count; ++i, p += channels * width) channel[at + i] = read(p);
  }
}

// Planar Float32Arrays of a WAV file in an ArrayBuffer: {rate, channels,
// header}, or {error}, or null (no WAV file).
export function decodeWav(buffer) {
  const view = new DataView(buffer);
  const header = wavHeader(view);
  if (!header || header.error) return header;
  const channels = Array.from({ length: header.channels }, () => new Float32Array(header.frames));
  samplesToFloat(new DataView(buffer, header.data), header, header.frames, channels, 0);
  return { rate: header.rate, channels, header };
}

// 8- and 16-bit PCM as Int16Arrays of 16-bit steps (half the memory of
// floats; a step is 1 / 32768, exactly as samplesToFloat gives it).
function samplesToSteps(view, header, count, out, at) {
  const { channels, bits } = header, width = bits / 8;
  for (let c = 0; c < Math.min(channels, out.length); ++c) {
    const channel = out[c];
    for (let i = 0, p = c * width; i < count; ++i, p += channels * width) {
      channel[at + i] = bits === 8 ? (view.getUint8(p) - 128) * 256 : view.getInt16(p, true);
    }
  }
}

// Reads a WAV file (a Blob or File) in pieces: {rate, channels (planar, at
// most `keep` of them), header}, or {error}, or null (no WAV file).
// compact: 8- and 16-bit PCM kept as Int16Arrays of steps of 1 / 32768.
// progress(fraction) after each piece.
export async function readWavFile(file, { keep = 2, progress = () => {}, piece = 1 << 22, compact = false } = {}) {
  const head = await file.slice(0, Math.min(file.size, headerBytes)).arrayBuffer();
  const header = wavHeader(new DataView(head), file.size);
  if (!header || header.error) return header;
  const frameBytes = header.channels * (header.bits / 8);
  const perPiece = Math.max(1, Math.floor(piece / frameBytes));
  const steps = compact && header.format === 'int' && header.bits <= 16;
  const convert = steps ? samplesToSteps : samplesToFloat;
  const channels = Array.from({ length: Math.min(keep, header.channels) },
    () => (steps ? new Int16Array(header.frames) : new Float32Array(header.frames)));
  for (let frame = 0; frame < header.frames; frame += perPiece) {
    const count = Math.min(perPiece, header.frames - frame);
    const from = header.data + frame * frameBytes;
    const bytes = await file.slice(from, from + count * frameBytes).arrayBuffer();
    if (bytes.byteLength < count * frameBytes) return { error: 'the file changed or could not be read while opening' };
    convert(new DataView(bytes), header, count, channels, frame);
    progress((frame + count) / header.frames);
  }
  return { rate: header.rate, channels, header };
}

function writeHeader(view, format, count, sampleRate, bytesPerSample, dataBytes) {
  const ascii = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, format, true);
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * bytesPerSample, true);
  view.setUint16(32, count * bytesPerSample, true);
  view.setUint16(34, 8 * bytesPerSample, true);
  ascii(36, 'data');
  view.setUint32(40, dataBytes, true);
}

// The 44-byte header of a WAV file of `frames` frames: bits 32 (float) or
// 16; null when its sizes would pass the format's 4 GiB.
export function wavFileHeader(frames, count, sampleRate, bits = 32) {
  if (36 + frames * count * bits / 8 > 0xffffffff) return null;
  const header = new ArrayBuffer(44);
  writeHeader(new DataView(header), bits === 32 ? FLOAT : PCM, count, sampleRate, bits / 8, frames * count * bits / 8);
  return header;
}

// The 68-byte header of a 32-bit float WAVE_FORMAT_EXTENSIBLE file of
// `frames` frames of `count` channels with the speakers' channel mask (the
// upmix's); null when its sizes would pass the format's 4 GiB.
export function wavExtensibleHeader(frames, count, sampleRate, mask) {
  const dataBytes = frames * count * 4;
  if (60 + dataBytes > 0xffffffff) return null;
  const header = new ArrayBuffer(68), view = new DataView(header);
  const ascii = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 60 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 40, true);
  view.setUint16(20, 0xfffe, true);
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  view.setUint16(36, 22, true);  // the extension's size
  view.setUint16(38, 32, true);  // valid bits
  view.setUint32(40, mask, true);
  // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT: 00000003-0000-0010-8000-00aa00389b71
  [3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71].forEach((b, i) => view.setUint8(44 + i, b));
  ascii(60, 'data');
  view.setUint32(64, dataBytes, true);
  return header;
}

// Interleaved samples of planar channels, as a WAV file's data: 32-bit float
// as they are, or 16-bit PCM: Int16Array channels as they are, floats
// rounded at 16 bits, half up, saturated. into: an ArrayBuffer to write
// them at the start of (else a new one); returns the buffer.
export function interleave(channels, bits = 32, from = 0, to = channels[0].length, into = null) {
  const frames = to - from, count = channels.length;
  if (bits === 32) {
    const samples = into ? new Float32Array(into, 0, frames * count) : new Float32Array(frames * count);
    for (let c = 0; c < count; ++c) {
      const channel = channels[c];
      for (let i = 0; i < frames; ++i) samples[i * count + c] = channel[from + i];
    }
    return samples.buffer;
  }
  const samples = into ? new Int16Array(into, 0, frames * count) : new Int16Array(frames * count);
  for (let c = 0; c < count; ++c) {
    const channel = channels[c];
    if (channel instanceof Int16Array) {  // 16-bit samples already
      for (let i = 0; i < frames; ++i) samples[i * count + c] = channel[from + i];
    } else {
      for (let i = 0; i < frames; ++i) samples[i * count + c] = sixteenBits(channel[from + i]);
    }
  }
  return samples.buffer;
}

// A float sample as 16 bits by the file tool's rule: rounded at 16 bits,
// half up, saturated.
function sixteenBits(v) {
  const q = Math.floor(v * 32768 + 0.5);
  return q > 32767 ? 32767 : q > -32768 ? q : -32768;  // NaN: the bottom
}

// Interleaved 32-bit float WAV (WAVE_FORMAT_IEEE_FLOAT) of planar channels.
export function encodeWav(channels, sampleRate, bits = 32) {
  const header = wavFileHeader(channels[0].length, channels.length, sampleRate, bits);
  const data = interleave(channels, bits);
  const file = new Uint8Array(44 + data.byteLength);
  file.set(new Uint8Array(header), 0);
  file.set(new Uint8Array(data), 44);
  return file.buffer;
}

// The sample rate a WAV, FLAC or Ogg Opus file declares; null for others
// (the page then decodes at its context's default rate).
export function declaredRate(buffer) {
  const view = new DataView(buffer);
  const wav = wavHeader(view);
  if (wav && wav.rate) return wav.rate;
  // FLAC: 'fLaC', then STREAMINFO, whose 20-bit rate starts 10 bytes into its body.
  if (view.byteLength > 21 && view.getUint32(0, false) === 0x664c6143) {
    return (view.getUint32(18, false) >>> 12) || null;
  }
  const mp3 = mp3Rate(view);
  if (mp3) return mp3;
  // Ogg Opus always decodes at 48 kHz.
  const head = new TextDecoder('latin1').decode(new Uint8Array(buffer, 0, Math.min(64, buffer.byteLength)));
  if (head.startsWith('OggS') && head.includes('OpusHead')) return 48000;
  return null;
}

// The rate of an MP3 file's first frame header (after an ID3v2 tag), or null.
function mp3Rate(view) {
  let at = 0;
  if (view.byteLength >= 10 && view.getUint8(0) === 0x49 && view.getUint8(1) === 0x44 && view.getUint8(2) === 0x33) {
    const size = ((view.getUint8(6) & 0x7f) << 21) | ((view.getUint8(7) & 0x7f) << 14) |
      ((view.getUint8(8) & 0x7f) << 7) | (view.getUint8(9) & 0x7f);
    at = 10 + size + (view.getUint8(5) & 0x10 ? 10 : 0);
  }
  // Padding may follow the tag; a frame header starts within a few bytes.
  for (const end = Math.min(view.byteLength - 4, at + 4096); at <= end; ++at) {
    const h = view.getUint32(at, false);
    if (h >>> 21 !== 0x7ff) continue;
    const version = (h >>> 19) & 3, layer = (h >>> 17) & 3, bitrate = (h >>> 12) & 15, index = (h >>> 10) & 3;
    if (version === 1 || layer === 0 || bitrate === 0 || bitrate === 15 || index === 3) continue;
    const rate = [44100, 48000, 32000][index];
    return version === 3 ? rate : version === 2 ? rate / 2 : rate / 4;
  }
  return null;
}
