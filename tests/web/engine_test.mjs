// The browser's engine module under Node: its renders against the native
// file tool's float output, the export's segments against one run, the two
// kernel sets against each other, and the controls the page builds from it.
// Usage: node engine_test.mjs ENGINE.wasm MIDSPLIT_TOOL SCRATCH_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { createEngine, createUpmix, engineControls, enginePresets, loadEngineModule, renderSegment, renderUpmix,
  renderUpmixSegment, segmentInput,
  vocalRemover } from '../../web/engine.js';
import { decodeWav, encodeWav, wavFileHeader } from '../../web/wav.js';
import { compareFloats, testSong } from './signal.mjs';

const [wasmPath, tool, scratch] = process.argv.slice(2);
const bytes = readFileSync(wasmPath);
const rate = 44100;
const song = testSong(rate, 4);
const frames = song[0].length;

const exports = await loadEngineModule(bytes);
const controls = engineControls(exports);
const port = (symbol) => controls.find((c) => c.symbol === symbol).port;
const silence = controls.find((c) => c.symbol === 'center_level').min;
const outputs = {
  center: [[port('center_level'), 0], [port('sides_level'), silence]],
  sides: [[port('center_level'), silence], [port('sides_level'), 0]],
  mix: [[port('center_level'), 6], [port('sides_level'), -3], [port('bass_to_sides'), 1]],
  // The classic vocal remover, time-aligned like the others.
  'vocal remover': [[vocalRemover, true]],
  // The mask's controls: a center taken 30 % left, narrower, within a band.
  masked: [[port('center_level'), 0], [port('sides_level'), silence], [port('position'), -0.3], [port('width'), 0.7],
    [port('band_low'), 150], [port('band_high'), 6000]],
};

function render(exportsOf, controlsOf, segmentFrames) {
  const engine = createEngine(exportsOf, rate);
  const out = [new Float32Array(frames), new Float32Array(frames)];
  for (let start = 0; start < frames; start += segmentFrames) {
    const end = Math.min(frames, start + segmentFrames);
    const input = segmentInput(engine, start, end, frames);
    const part = renderSegment(engine, controlsOf, song[0].subarray(input.from, input.to),
      song[1].subarray(input.from, input.to), input.from, start, end);
    out[0].set(part[0], start);
    out[1].set(part[1], start);
  }
  engine.destroy();
  return out;
}

function assertSame(actual, expected, what) {
  for (let c = 0; c < 2; ++c) {
    const d = compareFloats(actual[c], expected[c]);
    assert.equal(d.first, -1, `${what}, channel ${c}: ${d.differing} samples differ, first at ${d.first}, ` +
      `by up to ${d.ulps} float steps`);
  }
}

// The controls the page shows, with their ranges: the engine's (the Mix's
// and the mask's), then the upmix's own and its center speaker's level.
assert.deepEqual(controls.map((c) => `${c.effect} ${c.symbol}`), ['mix center_level', 'mix sides_level',
  'mix bass_to_sides', 'mix bass_cutoff', 'mix position', 'mix width', 'mix band_low', 'mix band_high', 'mix mask',
  'upmix center_level', 'upmix surround_level', 'upmix lfe', 'upmix crossover']);
// The page runs the clean mask unless asked, as the file tool does.
assert.equal(controls.find((c) => c.symbol === 'mask').initial, 1);
for (const c of controls) assert.ok(c.min < c.max && c.initial >= c.min && c.initial <= c.max, c.symbol);
// The group and the display rule the page takes from each row.
const shown = Object.fromEntries(controls.map((c) => [`${c.effect} ${c.symbol}`, `${c.group} ${c.display}`]));
assert.deepEqual(shown, { 'mix center_level': 'mix level', 'mix sides_level': 'mix level',
  'mix bass_to_sides': 'mix toggle', 'mix bass_cutoff': 'mix number', 'mix position': 'mask pan',
  'mix width': 'mask number', 'mix band_low': 'mask none-at-minimum', 'mix band_high': 'mask none-at-maximum',
  'mix mask': 'mask toggle', 'upmix center_level': 'upmix level', 'upmix surround_level': 'upmix level',
  'upmix lfe': 'upmix toggle', 'upmix crossover': 'upmix number' });
assert.deepEqual([...new Set(controls.map((c) => c.groupTitle))], ['Mix', 'Mask: where the extracted part lies',
  'Upmix']);
// The presets are the plug-ins' (levels in dB, the floor for silence).
const presets = enginePresets(exports);
assert.deepEqual(presets.find((p) => p.label === 'Karaoke'), { label: 'Karaoke', center_level: silence,
  sides_level: 0, position: 0, width: Math.fround(1.1), band_low: 0, band_high: 20000, mask: 1 });
assert.deepEqual(presets.find((p) => p.label === 'Dialogue'), { label: 'Dialogue', center_level: 4, sides_level: -3,
  position: 0, width: Math.fround(0.8), band_low: 150, band_high: 6000, mask: 1 });
console.log(`kernel set: ${createEngine(exports, rate).kernels}`);
// An export's WAV header: refused where its sizes would pass 4 GiB (a
// 3-hour float file fits, a 4-hour one does not).
assert.ok(wavFileHeader(3 * 3600 * 44100, 2, 44100, 32));
assert.equal(wavFileHeader(4 * 3600 * 44100, 2, 44100, 32), null);
assert.ok(wavFileHeader(4 * 3600 * 44100, 2, 44100, 16));

// The native tool's float output for the same song.
const songPath = join(scratch, 'song.wav');
writeFileSync(songPath, Buffer.from(encodeWav(song, rate)));
const native = {};
const common = ['--bits', 'float', '--force', '--quiet'];
execFileSync(tool, [songPath, '-c', join(scratch, 'c.wav'), '-s', join(scratch, 's.wav'), ...common]);
execFileSync(tool, [songPath, '-m', join(scratch, 'm.wav'), '--center-level', '6', '--sides-level', '-3', '-b',
  ...common]);
native.center = decodeWav(readFileSync(join(scratch, 'c.wav')).buffer).channels;
native.sides = decodeWav(readFileSync(join(scratch, 's.wav')).buffer).channels;
native.mix = decodeWav(readFileSync(join(scratch, 'm.wav')).buffer).channels;
execFileSync(tool, [songPath, '-v', join(scratch, 'v.wav'), ...common]);
native['vocal remover'] = decodeWav(readFileSync(join(scratch, 'v.wav')).buffer).channels;
execFileSync(tool, [songPath, '-c', join(scratch, 'k.wav'), '--position', '-0.3', '--width', '0.7', '--band',
  '150:6000', ...common]);
native.masked = decodeWav(readFileSync(join(scratch, 'k.wav')).buffer).channels;

// The module's tables come from its own C library's sin and cos, a few
// entries in a hundred a few units in the last place off the native ones;
// in the float output that shows as one float step in a sample or two per
// million on long material, none on this song.
const wholeSong = frames + 1;
const portable = await loadEngineModule(bytes, 'portable');
assert.equal(createEngine(portable, rate).kernels, 'portable');
for (const name of ['center', 'sides', 'mix', 'vocal remover', 'masked']) {
  const one = render(exports, outputs[name], wholeSong);
  if (native[name]) assertSame(one, native[name], `${name} against the native tool`);
  // Segments of a few hops, as the export's workers cut them (whole hops).
  for (const segment of [16 * 2048, 5 * 2048, 2048]) {
    assertSame(render(exports, outputs[name], segment), one, `${name} in segments of ${segment}`);
  }
  assertSame(render(portable, outputs[name], wholeSong), one, `${name}, portable kernel set`);
  console.log(`${name}: ${native[name] ? 'equals the native tool bit for bit, ' : ''}` +
    'segments and both kernel sets bit for bit');
}
// The mask's controls reach the engine: the steered part differs from the
// center, and the band's top end means no limit (the center again).
const center = render(exports, outputs.center, wholeSong);
assert.notEqual(compareFloats(render(exports, outputs.masked, wholeSong)[0], center[0]).first, -1,
  'the mask controls change the output');
// A value from outside: NaN is the default, beyond the range the nearest end.
assertSame(render(exports, [[port('center_level'), NaN], [port('sides_level'), -1000]], wholeSong), center,
  'a NaN center level (the default, 0 dB) and the sides far below the floor');
const top = controls.find((c) => c.symbol === 'band_high').max;
assertSame(render(exports, [...outputs.center, [port('band_high'), top]], wholeSong), center,
  'the band at its top end (no limit) against the center');
// The upmix: one stream over the whole song, the tool's --upmix --bits
// float bit for bit on every layout, in both kernel sets.
const upmixCases = [
  ['5.1', {}, []],
  ['7.1', { surround_level: -3, crossover: 80, lfe: 0 }, ['--surround-level', '-3', '--crossover', '80', '--no-lfe']],
  ['3.0', { center_level: -6, position: 0.2 }, ['--center-level', '-6', '--position', '0.2']],
];
for (const [layout, settings, options] of upmixCases) {
  const path = join(scratch, `upmix-${layout}.wav`);
  execFileSync(tool, [songPath, '--upmix', path, '--layout', layout, ...options, ...common]);
  const expected = decodeWav(readFileSync(path).buffer).channels;
  assert.equal(expected.length, { '3.0': 3, '5.1': 6, '7.1': 8 }[layout]);
  const got = renderUpmix(exports, rate, layout, settings, song[0], song[1]);
  assert.equal(got.length, expected.length, `${layout}: its channels`);
  const portableGot = renderUpmix(portable, rate, layout, settings, song[0], song[1]);
  let differing = 0, ulps = 0, largest = 0;
  for (let c = 0; c < got.length; ++c) {
    const d = compareFloats(got[c], expected[c]);
    assert.equal(got[c].length, expected[c].length, `upmix ${layout}, channel ${c}: its length`);
    differing += d.differing;
    ulps = Math.max(ulps, d.ulps);
    for (let i = 0; i < frames; ++i) largest = Math.max(largest, Math.abs(got[c][i] - expected[c][i]));
    const k = compareFloats(portableGot[c], got[c]);
    assert.equal(k.first, -1, `upmix ${layout}, channel ${c}, portable kernel set: ${k.differing} samples differ`);
  }
  // The module's tables (its own sin and cos) against the native ones, as
  // above, through three engine passes: a few float steps in a few samples.
  assert.ok(differing <= 8 && largest < 1e-6,
    `upmix ${layout}: ${differing} samples differ, by up to ${ulps} float steps, ${largest}`);
  // In segments of 1, 5 and 16 hops, each on a fresh stream started its
  // restart lead early (as an export's workers render it): one stream's bits.
  const upmix = createUpmix(exports, rate, layout);
  upmix.set(settings);
  const lead = { restartLead: exports.msRestartLead(), latency: upmix.latency };
  for (const hops of [1, 5, 16]) {
    const size = hops * exports.msBlockFrames(), parts = got.map(() => new Float32Array(frames));
    for (let start = 0; start < frames; start += size) {
      const end = Math.min(frames, start + size), input = segmentInput(lead, start, end, frames);
      const part = renderUpmixSegment(upmix, song[0].subarray(input.from, input.to),
        song[1].subarray(input.from, input.to), input.from, start, end);
      part.forEach((c, k) => parts[k].set(c, start));
    }
    for (let c = 0; c < got.length; ++c) {
      const d = compareFloats(parts[c], got[c]);
      assert.equal(d.first, -1, `upmix ${layout} in segments of ${hops} hops, channel ${c}: ${d.differing} differ`);
    }
  }
  upmix.destroy();
  console.log(`upmix ${layout}: the native tool's but ${differing} of ${got.length * frames} samples ` +
    `(by up to ${ulps} float steps, ${largest.toExponential(1)}); both kernel sets and segments of 1, 5 and 16 ` +
    'hops bit for bit');
}
assert.throws(() => renderUpmix(exports, rate, '6.1', {}, song[0], song[1]), /no layout 6.1/);
console.log('engine module tests passed');
