// A FLAC encoder for the page's 16-bit exports: blocks of up to 4096 frames
// of stereo 16-bit samples, each channel the best of the fixed predictors
// (orders 0 to 4) with one Rice parameter, the stereo pair the cheapest of
// left/right, left/side, side/right and mid/side. Blocks carry their first
// sample's number (the variable block size strategy), so a render's pieces
// of any length are encoded apart and joined in order.

import { crc8, crc16 } from './flac.js';

const blockFrames = 4096;

function writer(capacity) {
  return { bytes: new Uint8Array(capacity), at: 0, bit: 0, acc: 0 };
}

function grow(w, more) {
  if (w.at + more <= w.bytes.length) return;
  const bigger = new Uint8Array(Math.max(2 * w.bytes.length, w.at + more));
  bigger.set(w.bytes.subarray(0, w.at));
  w.bytes = bigger;
}

// The n low bits of the non-negative value v (any n for v = 0, else at most
// 36), most significant first.
function put(w, v, n) {
  while (n > 0) {
    const take = Math.min(n, 8 - w.bit);
    const part = v === 0 ? 0 : Math.floor(v / 2 ** (n - take)) & ((1 << take) - 1);
    w.acc = (w.acc << take) | part;
    w.bit += take;
    n -= take;
    if (w.bit === 8) {
      grow(w, 1);
      w.bytes[w.at++] = w.acc;
      w.bit = 0;
      w.acc = 0;
    }
  }
}

function putSigned(w, v, n) {
  put(w, v < 0 ? v + 2 ** n : v, n);
}

function align(w) {
  while (w.bit) put(w, 0, 1);
}

// The frame or sample number in FLAC's UTF-8-like coding.
function putNumber(w, v) {
  if (v < 0x80) {
    put(w, v, 8);
    return;
  }
  const bytes = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : v < 0x80000000 ? 6 : 7;
  const lead = bytes === 7 ? 0xfe : (0xff00 >> bytes) & 0xff;
  put(w, lead | Math.floor(v / 2 ** (6 * (bytes - 1))), 8);
  for (let i = bytes - 2; i >= 0; --i) put(w, 0x80 | (Math.floor(v / 2 ** (6 * i)) & 0x3f), 8);
}

const fixed = [[], [1], [2, -1], [3, -3, 1], [4, -6, 4, -1]];

// The residual of a fixed predictor of `order` over samples[0 .. n).
function residualOf(samples, n, order, out) {
  const c = fixed[order];
  for (let i = order; i < n; ++i) {
    let p = 0;
    for (let j = 0; j < order; ++j) p += c[j] * samples[i - 1 - j];
    out[i] = samples[i] - p;
  }
}

// Bits of the residual out[order .. n) with Rice parameter k.
function riceBits(out, n, order, k) {
  let total = 0;
  for (let i = order; i < n; ++i) {
    const u = out[i] >= 0 ? 2 * out[i] : -2 * out[i] - 1;
    total += Math.floor(u / 2 ** k) + 1 + k;
  }
  return total;
}

// A channel's fixed subframe: the order whose residual is smallest, the
// best Rice parameter near its mean's: {order, k, bits}.
function plan(samples, n, depth, work) {
  let order = 0, smallest = Infinity;
  for (let o = 0; o <= Math.min(4, n - 1); ++o) {
    residualOf(samples, n, o, work);
    let sum = 0;
    for (let i = o; i < n; ++i) sum += Math.abs(work[i]);
    if (sum < smallest) {
      smallest = sum;
      order = o;
    }
  }
  residualOf(samples, n, order, work);
  const mean = smallest / Math.max(1, n - order);
  const guess = Math.max(0, Math.min(30, Math.floor(Math.log2(Math.max(1, mean)))));
  let best = null;
  for (const k of [guess - 1, guess, guess + 1]) {
    if (k < 0 || k > 30) continue;
    const bits = 8 + order * depth + 2 + 4 + (k > 14 ? 5 : 4) + riceBits(work, n, order, k);
    if (!best || bits < best.bits) best = { order, k, bits };
  }
  return best;
}

function putSubframe(w, samples, n, depth, choice, work) {
  const { order, k } = choice;
  put(w, 0, 1);
  put(w, 8 + order, 6);
  put(w, 0, 1);  // no wasted bits
  for (let i = 0; i < order; ++i) putSigned(w, samples[i], depth);
  residualOf(samples, n, order, work);
  put(w, k > 14 ? 1 : 0, 2);  // Rice or Rice2 parameters
  put(w, 0, 4);  // one partition
  put(w, k, k > 14 ? 5 : 4);
  for (let i = order; i < n; ++i) {
    const u = work[i] >= 0 ? 2 * work[i] : -2 * work[i] - 1;
    const q = Math.floor(u / 2 ** k);
    grow(w, (q >> 3) + 8);
    for (let z = 0; z < q; ++z) put(w, 0, 1);
    put(w, 1, 1);
    put(w, u % 2 ** k, k);
  }
}

// FLAC frames of 16-bit stereo samples (Int16Arrays left, right) whose first
// frame is the stream's `firstFrame`: the bytes.
export function encodeFlacFrames(left, right, firstFrame) {
  const frames = left.length;
  const w = writer(frames * 3 + 64);
  const channels = [new Float64Array(blockFrames), new Float64Array(blockFrames), new Float64Array(blockFrames),
    new Float64Array(blockFrames)];
  const work = new Float64Array(blockFrames);
  for (let at = 0; at < frames; at += blockFrames) {
    const n = Math.min(blockFrames, frames - at);
    const [l, r, m, s] = channels;
    for (let i = 0; i < n; ++i) {
      l[i] = left[at + i];
      r[i] = right[at + i];
      s[i] = l[i] - r[i];
      m[i] = Math.floor((l[i] + r[i]) / 2);
    }
    const pl = plan(l, n, 16, work), pr = plan(r, n, 16, work), pm = plan(m, n, 16, work), ps = plan(s, n, 17, work);
    // Channel assignment and its two channels: independent, left/side, side/right, mid/side.
    const options = [[1, [l, 16, pl], [r, 16, pr]], [8, [l, 16, pl], [s, 17, ps]], [9, [s, 17, ps], [r, 16, pr]],
      [10, [m, 16, pm], [s, 17, ps]]];
    let best = options[0];
    for (const o of options) if (o[1][2].bits + o[2][2].bits < best[1][2].bits + best[2][2].bits) best = o;
    const start = w.at;
    put(w, 0xfff9, 16);  // sync, variable block size
    put(w, 7, 4);  // block size: 16 bits at the end of the header
    put(w, 0, 4);  // sample rate: STREAMINFO's
    put(w, best[0], 4);
    put(w, 4, 3);  // 16 bits a sample
    put(w, 0, 1);
    putNumber(w, firstFrame + at);
    put(w, n - 1, 16);
    put(w, crc8(w.bytes, start, w.at), 8);
    for (const [samples, depth, choice] of [best[1], best[2]]) putSubframe(w, samples, n, depth, choice, work);
    align(w);
    put(w, crc16(w.bytes, start, w.at), 16);
  }
  return w.bytes.slice(0, w.at);
}

// The stream's start: 'fLaC' and its STREAMINFO (no MD5: 0 is allowed).
export function flacStreamHeader(frames, sampleRate, minBlock, maxBlock) {
  const w = writer(42);
  put(w, 0x664c6143, 32);
  put(w, 0x80, 8);  // the last metadata block, STREAMINFO
  put(w, 34, 24);
  put(w, Math.max(16, minBlock), 16);
  put(w, Math.max(16, maxBlock), 16);
  put(w, 0, 24);
  put(w, 0, 24);
  put(w, sampleRate, 20);
  put(w, 1, 3);  // two channels
  put(w, 15, 5);  // 16 bits
  put(w, Math.floor(frames / 2 ** 32), 4);
  put(w, frames % 2 ** 32, 32);
  for (let i = 0; i < 16; ++i) put(w, 0, 8);
  return w.bytes.slice(0, w.at);
}

export const flacBlockFrames = blockFrames;
