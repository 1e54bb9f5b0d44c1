// The browser page's speed in Debian's headless chromium (not a test):
//  - offline export of a 10-minute stereo song at 44.1 kHz, the mix as set,
//    on one worker (one core) and on the workers the page uses, as times
//    real time;
//  - the live path: the worklet in an OfflineAudioContext over 60 s, its
//    cost per 128-frame quantum as a share of the quantum's duration.
//  - with the native tool's path, the same song through `midsplit -m` with
//    one job and with all, side by side (its times include reading and
//    writing the float WAV files; the page's is the render alone).
// Run after scripts/web.sh --build and the test's npm ci:
//   node bench/web_bench.mjs build/web [build/native/bin/midsplit]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { serve } from '../tests/web/serve.mjs';
import { encodeWav } from '../web/wav.js';

const puppeteer = createRequire(new URL('../tests/web/package.json', import.meta.url))('puppeteer-core');
const site = process.argv[2] || 'build/web', tool = process.argv[3];
const rate = 44100, seconds = 600;

// The song, the same in the page and for the tool.
function song(seconds, rate) {
  const frames = seconds * rate;
  const left = new Float32Array(frames), right = new Float32Array(frames);
  let seed = 1;
  for (let i = 0; i < frames; ++i) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    const common = Math.sin(i * 0.0314) * 0.3, noise = seed / 2 ** 32 - 0.5;
    left[i] = common + 0.2 * noise;
    right[i] = common - 0.1 * noise;
  }
  return [left, right];
}

function timeTool(jobs) {
  const folder = mkdtempSync(join(tmpdir(), 'midsplit-bench-song-'));
  const input = join(folder, 'song.wav');
  writeFileSync(input, Buffer.from(encodeWav(song(seconds, rate), rate)));
  const runs = [];
  for (let i = 0; i < 3; ++i) {
    const start = performance.now();
    execFileSync(tool, [input, '-m', join(folder, 'mix.wav'), '--center-level', '0', '--sides-level', '0',
      '--bits', 'float', '--force', '--quiet', ...(jobs ? ['--jobs', String(jobs)] : [])]);
    runs.push(seconds / ((performance.now() - start) / 1000));
  }
  rmSync(folder, { recursive: true });
  return runs.sort((a, b) => a - b)[1];
}
const server = await serve(site);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: mkdtempSync(join(tmpdir(), 'midsplit-bench-')),
  args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.setBypassCSP(true);  // the song is made in the page from this file's function
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.evaluate(() => window.midsplit.ready);
  const result = await page.evaluate(async (makeSong, rate, seconds) => {
    const { render, engineNode, outputSettings, state } = window.midsplit;
    const [left, right] = new Function(`return (${makeSong})`)()(seconds, rate);
    const song = { rate, frames: left.length, channels: [left, right] };
    const controls = outputSettings('mix');
    const cores = Math.min(8, navigator.hardwareConcurrency || 1);
    const timed = async (count) => {
      const warm = [left.subarray(0, 20 * rate), right.subarray(0, 20 * rate)];
      // Workers started, the module compiled.
      await render({ rate, frames: 20 * rate, channels: warm }, controls, () => {}, count);
      const start = performance.now();
      await render(song, controls, () => {}, count);
      return seconds / ((performance.now() - start) / 1000);
    };
    const one = [await timed(1), await timed(1), await timed(1)].sort((a, b) => a - b)[1];
    const all = [await timed(cores), await timed(cores), await timed(cores)].sort((a, b) => a - b)[1];

    // The live path: 60 s through the worklet, offline, as fast as it goes.
    const liveSeconds = 60, liveFrames = liveSeconds * rate;
    const live = async (withEngine) => {
      const context = new OfflineAudioContext(2, liveFrames, rate);
      const buffer = new AudioBuffer({ numberOfChannels: 2, length: liveFrames, sampleRate: rate });
      buffer.copyToChannel(left.subarray(0, liveFrames), 0);
      buffer.copyToChannel(right.subarray(0, liveFrames), 1);
      const source = new AudioBufferSourceNode(context, { buffer });
      const node = withEngine ? (await engineNode(context, controls)).node : new GainNode(context);
      source.connect(node);
      node.connect(context.destination);
      source.start(0);
      const start = performance.now();
      await context.startRendering();
      return (performance.now() - start) / 1000;
    };
    const graph = [await live(false), await live(false), await live(false)].sort((a, b) => a - b)[1];
    const worklet = [await live(true), await live(true), await live(true)].sort((a, b) => a - b)[1];
    const quanta = liveFrames / 128, budget = 128 / rate;
    return { one, all, cores, kernels: state.engine.kernels, worklet, graph, quanta, budget };
  }, song.toString(), rate, seconds);
  const perQuantum = result.worklet / result.quanta, graphQuantum = result.graph / result.quanta;
  console.log(`kernel set ${result.kernels}`);
  console.log(`export, 10-minute song, one worker: ${result.one.toFixed(0)} times real time`);
  console.log(`export, ${result.cores} workers: ${result.all.toFixed(0)} times real time`);
  if (tool) {
    const one = timeTool(1), all = timeTool(0);
    console.log(`native tool, one job: ${one.toFixed(0)} times real time (page / tool ${(result.one / one).toFixed(2)})`);
    console.log(`native tool, all jobs: ${all.toFixed(0)} times real time (page / tool ${(result.all / all).toFixed(2)})`);
  }
  console.log(`live worklet: ${(perQuantum * 1e6).toFixed(1)} us per 128-frame quantum, ` +
    `${(100 * perQuantum / result.budget).toFixed(2)} % of its ${(result.budget * 1e3).toFixed(2)} ms budget ` +
    `(the same graph with a gain node instead: ${(graphQuantum * 1e6).toFixed(1)} us, ` +
    `${(100 * graphQuantum / result.budget).toFixed(2)} %)`);
} finally {
  await browser.close();
  server.close();
}
