// WAV files: the export's encoder (32-bit float, the engine's output as it
// is), a reader of the float and 16-bit PCM files the tests write and read,
// and the sample rate of a song before the browser decodes it (decoding
// resamples to the context's rate, so the page makes its context at the
// song's own).

// Interleaved 32-bit float WAV (WAVE_FORMAT_IEEE_FLOAT) of planar channels.
export function encodeWav(channels, sampleRate) {
  const frames = channels[0].length, count = channels.length;
  const dataBytes = frames * count * 4;
  const buffer = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(buffer);
  const ascii = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 3, true);  // IEEE float
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  ascii(36, 'data');
  view.setUint32(40, dataBytes, true);
  const samples = new Float32Array(buffer, 44);
  for (let c = 0; c < count; ++c) {
    const channel = channels[c];
    for (let i = 0; i < frames; ++i) samples[i * count + c] = channel[i];
  }
  return buffer;
}

// The chunks of a RIFF WAVE file: {format, channels, rate, bits, data offset, data bytes}, or null.
function wavChunks(view) {
  if (view.byteLength < 12 || view.getUint32(0, false) !== 0x52494646 || view.getUint32(8, false) !== 0x57415645) {
    return null;
  }
  const info = {};
  for (let at = 12; at + 8 <= view.byteLength;) {
    const id = view.getUint32(at, false), size = view.getUint32(at + 4, true);
    if (id === 0x666d7420) {  // 'fmt '
      info.format = view.getUint16(at + 8, true);
      info.channels = view.getUint16(at + 10, true);
      info.rate = view.getUint32(at + 12, true);
      info.bits = view.getUint16(at + 22, true);
    } else if (id === 0x64617461) {  // 'data'
      info.data = at + 8;
      info.bytes = Math.min(size, view.byteLength - at - 8);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return info.rate ? info : null;
}

// Planar Float32Arrays of a float or 16-bit PCM WAV file, or null.
export function decodeWav(buffer) {
  const view = new DataView(buffer);
  const info = wavChunks(view);
  if (!info || info.data === undefined) return null;
  const width = info.bits / 8, frames = Math.floor(info.bytes / (width * info.channels));
  const channels = Array.from({ length: info.channels }, () => new Float32Array(frames));
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < info.channels; ++c) {
      const at = info.data + (i * info.channels + c) * width;
      channels[c][i] = info.format === 3 && width === 4 ? view.getFloat32(at, true) : view.getInt16(at, true) / 32768;
    }
  }
  return { rate: info.rate, channels };
}

// The sample rate a WAV, FLAC or Ogg Opus file declares; null for others
// (the page then decodes at its context's default rate).
export function declaredRate(buffer) {
  const view = new DataView(buffer);
  const wav = wavChunks(view);
  if (wav) return wav.rate;
  // FLAC: 'fLaC', then STREAMINFO, whose 20-bit rate starts 10 bytes into its body.
  if (view.byteLength > 21 && view.getUint32(0, false) === 0x664c6143) {
    return (view.getUint32(18, false) >>> 12) || null;
  }
  // Ogg Opus always decodes at 48 kHz.
  const head = new TextDecoder('latin1').decode(new Uint8Array(buffer, 0, Math.min(64, buffer.byteLength)));
  if (head.startsWith('OggS') && head.includes('OpusHead')) return 48000;
  return null;
}
