// The test song: a few seconds of stereo with a shared voice-like part
// (two tones and noise), different noise on each side, and a slow pan, so
// the center and the sides both carry sound. Deterministic (own generator).
export function testSong(rate, seconds) {
  const frames = Math.round(rate * seconds);
  const left = new Float32Array(frames), right = new Float32Array(frames);
  let seed = 12345;
  const noise = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 2 ** 31 - 1;
  };
  for (let i = 0; i < frames; ++i) {
    const t = i / rate;
    const voice = 0.3 * Math.sin(2 * Math.PI * 220 * t) * (0.6 + 0.4 * Math.sin(2 * Math.PI * 3 * t)) +
      0.1 * Math.sin(2 * Math.PI * 1250 * t);
    const common = voice + 0.05 * noise();
    const pan = 0.5 + 0.5 * Math.sin(2 * Math.PI * 0.25 * t);
    left[i] = common + 0.15 * pan * noise();
    right[i] = common + 0.15 * (1 - pan) * noise();
  }
  return [left, right];
}

// First index where two Float32Arrays differ in bits (-1: none), and the
// largest difference in float steps (units in the last place).
export function compareFloats(a, b) {
  const ai = new Int32Array(a.buffer, a.byteOffset, a.length), bi = new Int32Array(b.buffer, b.byteOffset, b.length);
  let first = a.length === b.length ? -1 : Math.min(a.length, b.length), ulps = 0, differing = 0;
  for (let i = 0; i < Math.min(a.length, b.length); ++i) {
    if (ai[i] === bi[i]) continue;
    if (first < 0) first = i;
    ++differing;
    // Ordered integers of the floats: their distance counts representable steps.
    const order = (x) => (x < 0 ? -2147483648 - x : x);
    ulps = Math.max(ulps, Math.abs(order(ai[i]) - order(bi[i])));
  }
  return { first, differing, ulps };
}
