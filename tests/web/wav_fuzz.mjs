// Fuzzes the page's own readers of untrusted files (web/wav.js: the WAV
// header and samples, whole and in pieces, and the rates it reads from
// FLAC, MP3 and Ogg heads; web/flac.js: the FLAC decoder) with mutated WAV
// files, FLAC files (given as FILES, e.g. made by sox) and MP3 heads: every
// answer is null, {error: one line} or audio whose arrays match its header,
// never an exception, and every case ends (a worker runs them; one that
// takes over 5 s is a hang and fails, its seed printed). Every 16th case
// also round-trips a random stretch through the page's FLAC encoder.
// Usage: node wav_fuzz.mjs [SECONDS (default 5)] [SEED] [FILES...]
import { readFileSync } from 'node:fs';
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads';

import { decodeFlac } from '../../web/flac.js';
import { encodeFlacFrames, flacStreamHeader } from '../../web/flac_encode.js';
import { declaredRate, decodeWav, encodeWav, readWavFile, wavHeader } from '../../web/wav.js';

function seeds(files) {
  const tone = (n) => Float32Array.from({ length: n }, (_, i) => 0.5 * Math.sin(i / 7));
  const wav = (bits, channels, n = 64) => new Uint8Array(encodeWav(Array.from({ length: channels }, () => tone(n)),
    44100, bits));
  // 8-, 24-bit and 64-bit float and extensible files: the 16-bit one rewritten.
  const retag = (bytes, format, bits, extensible = false) => {
    const frameBytes = 2 * (bits / 8), n = 32;
    const head = extensible ? 68 : 44;
    const out = new Uint8Array(head + n * frameBytes);
    out.set(bytes.subarray(0, 36));
    const v = new DataView(out.buffer);
    v.setUint32(4, out.length - 8, true);
    v.setUint32(16, extensible ? 40 : 16, true);
    v.setUint16(20, extensible ? 0xfffe : format, true);
    v.setUint32(28, 44100 * frameBytes, true);
    v.setUint16(32, frameBytes, true);
    v.setUint16(34, bits, true);
    if (extensible) {
      v.setUint16(36, 22, true);
      v.setUint16(38, bits, true);
      v.setUint16(44, format, true);
    }
    out.set([0x64, 0x61, 0x74, 0x61], head - 8);
    v.setUint32(head - 4, n * frameBytes, true);
    for (let i = head; i < out.length; ++i) out[i] = (i * 37) & 255;
    return out;
  };
  const pcm16 = wav(16, 2);
  const flac = new Uint8Array(64);
  flac.set([0x66, 0x4c, 0x61, 0x43, 0x80, 0, 0, 34, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0xc4, 0x42, 0xf0, 0, 0, 1, 0]);
  const mp3 = new Uint8Array(64);
  mp3.set([0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 0, 2, 0, 0, 0xff, 0xfb, 0x90, 0x64]);
  return [wav(32, 2), pcm16, wav(16, 1), retag(pcm16, 1, 8), retag(pcm16, 1, 24), retag(pcm16, 1, 32),
    retag(pcm16, 3, 64), retag(pcm16, 1, 24, true), retag(pcm16, 3, 32, true), flac, mp3,
    ...files.map((f) => new Uint8Array(readFileSync(f)))];
}

// A small generator of its own, so a failing case replays from its seed.
function generator(seed) {
  let s = seed >>> 0 || 1;
  return (n) => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) % n;
  };
}

function mutate(seed, bases) {
  const random = generator(seed);
  let bytes = Uint8Array.from(bases[random(bases.length)]);
  const edits = 1 + random(4);
  for (let e = 0; e < edits; ++e) {
    const kind = random(6);
    if (kind === 0) {
      bytes[random(Math.min(bytes.length, random(2) ? 80 : bytes.length))] = random(256);  // a header byte, or any
    } else if (kind === 1) {
      bytes = bytes.subarray(0, random(bytes.length + 1));  // cut
    } else if (kind === 2 && bytes.length >= 44) {
      // A field of the header set to an edge value.
      const at = [4, 16, 20, 22, 24, 32, 34, 40][random(8)], values = [0, 1, 2, 0xffff, 0xffffffff, 0x7fffffff, 3];
      const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
      const value = values[random(values.length)];
      if ([20, 22, 32, 34].includes(at)) v.setUint16(at, value & 0xffff, true);
      else v.setUint32(at, value >>> 0, true);
    } else if (kind === 3) {
      const grown = new Uint8Array(bytes.length + random(40));  // junk appended
      grown.set(bytes);
      for (let i = bytes.length; i < grown.length; ++i) grown[i] = random(256);
      bytes = grown;
    } else if (kind === 4 && bytes.length > 12) {
      // A chunk moved: bytes after the RIFF header shifted.
      const at = 12 + random(bytes.length - 12), n = random(9);
      const out = new Uint8Array(bytes.length + n);
      out.set(bytes.subarray(0, at));
      out.set(bytes.subarray(at), at + n);
      bytes = out;
    } else {
      bytes[random(bytes.length || 1)] ^= 1 << random(8);
    }
  }
  return Uint8Array.from(bytes);
}

function checkAnswer(answer, what) {
  if (answer === null) return;
  if (typeof answer !== 'object') throw new Error(`${what}: answered ${typeof answer}`);
  if ('error' in answer) {
    if (typeof answer.error !== 'string' || !answer.error || answer.error.includes('\n')) {
      throw new Error(`${what}: an error that is not one line: ${JSON.stringify(answer.error)}`);
    }
    return;
  }
  const { rate, channels, header } = answer;
  if (!(rate > 0) || !channels.length || channels.length > header.channels) throw new Error(`${what}: ${rate} Hz, ` +
    `${channels.length} channels of ${header.channels}`);
  for (const c of channels) {
    if (c.length !== header.frames) throw new Error(`${what}: ${c.length} frames, the header ${header.frames}`);
  }
}

// The page's FLAC encoder and decoder round trip: a random stretch of
// noise, silence, steps and full-scale extremes comes back exactly.
async function roundTrip(seed) {
  const random = generator(seed * 7919);
  const n = 1 + random(9000), left = new Int16Array(n), right = new Int16Array(n);
  const kind = random(4);
  for (let i = 0; i < n; ++i) {
    const v = kind === 0 ? random(65536) - 32768 : kind === 1 ? 0 : kind === 2 ? (i >> 6) * 97 % 65536 - 32768
      : [32767, -32768][random(2)];
    left[i] = v;
    right[i] = random(3) ? v : random(65536) - 32768;
  }
  const body = encodeFlacFrames(left, right, 0), head = flacStreamHeader(n, 44100, 16, 4096);
  const file = new Uint8Array(head.length + body.length);
  file.set(head);
  file.set(body, head.length);
  const back = await decodeFlac(file);
  if (back.error) throw new Error(`seed ${seed}: the encoder's FLAC does not decode: ${back.error}`);
  for (let i = 0; i < n; ++i) {
    if (back.channels[0][i] !== left[i] || back.channels[1][i] !== right[i]) {
      throw new Error(`seed ${seed}: the FLAC round trip changed frame ${i} of ${n}`);
    }
  }
}

async function runCase(seed, bases) {
  if (seed % 16 === 0) await roundTrip(seed);
  const bytes = mutate(seed, bases);
  const buffer = bytes.buffer;
  const header = wavHeader(new DataView(buffer));
  if (header && !header.error && !(header.frames >= 0 && header.frames <= header.declaredFrames)) {
    throw new Error(`seed ${seed}: ${header.frames} frames of ${header.declaredFrames} promised`);
  }
  checkAnswer(decodeWav(buffer.slice(0)), `seed ${seed}: decodeWav`);
  checkAnswer(await readWavFile(new Blob([bytes]), { piece: 1 + (seed % 97) }), `seed ${seed}: readWavFile`);
  const rate = declaredRate(buffer.slice(0));
  if (rate !== null && !(Number.isInteger(rate) && rate > 0)) throw new Error(`seed ${seed}: declared rate ${rate}`);
  const flac = await decodeFlac(bytes);
  checkAnswer(flac, `seed ${seed}: decodeFlac`);
  if (flac && !flac.error && !(flac.header.frames <= flac.header.declaredFrames)) {
    throw new Error(`seed ${seed}: FLAC ${flac.header.frames} frames of ${flac.header.declaredFrames} promised`);
  }
}

if (isMainThread) {
  const seconds = Number(process.argv[2] || 5), first = Number(process.argv[3] || 1), files = process.argv.slice(4);
  const worker = new Worker(new URL(import.meta.url), { workerData: { seconds, first, files } });
  let current = first, cases = 0, watchdog = 0;
  const arm = () => {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => {
      console.log(`FAIL wav fuzz: case with seed ${current} did not end within 5 s`);
      process.exit(1);
    }, 5000);
  };
  arm();
  worker.on('message', (m) => {
    if (m.seed !== undefined) {
      current = m.seed;
      cases = m.cases;
      arm();
    } else if (m.error) {
      clearTimeout(watchdog);
      console.log(`FAIL wav fuzz: ${m.error}`);
      process.exit(1);
    } else {
      clearTimeout(watchdog);
      console.log(`wav fuzz: ${m.cases} cases in ${seconds} s from seed ${first}, every answer null, one line or ` +
        'consistent audio');
      process.exit(0);
    }
  });
  worker.on('error', (e) => {
    console.log(`FAIL wav fuzz: seed ${current} threw ${e.stack || e}`);
    process.exit(1);
  });
  void cases;
} else {
  const { seconds, first, files } = workerData;
  const bases = seeds(files);
  const until = Date.now() + seconds * 1000;
  let seed = first, cases = 0;
  try {
    for (; Date.now() < until; ++seed, ++cases) {
      if (cases % 64 === 0) parentPort.postMessage({ seed, cases });
      await runCase(seed, bases);
    }
    parentPort.postMessage({ done: true, cases });
  } catch (error) {
    parentPort.postMessage({ error: `seed ${seed}: ${error.stack || error}` });
  }
}
