// The page in Debian's headless chromium, served from 127.0.0.1: no console
// errors, labelled controls in a sensible focus order, a generated song
// opened, exported as center, sides and the vocal remover and rendered
// through the live path in an OfflineAudioContext, each equal to the native
// file tool's float output; the pictures drawn (checked on the screenshot itself); no request
// to any other origin; a phone-sized layout without sideways scrolling; and
// the page reloaded and used with its server gone.
// Usage: node page_test.mjs SITE_DIR MIDSPLIT_TOOL SCRATCH_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

import { decodeWav, encodeWav } from '../../web/wav.js';
import { serve } from './serve.mjs';
import { compareFloats, testSong } from './signal.mjs';

const [site, tool, scratch] = process.argv.slice(2);
const rate = 44100;
const song = testSong(rate, 6);
const frames = song[0].length;
const songPath = join(scratch, 'test-song.wav');
writeFileSync(songPath, Buffer.from(encodeWav(song, rate)));
execFileSync(tool, [songPath, '-c', join(scratch, 'native-c.wav'), '-s', join(scratch, 'native-s.wav'),
  '-v', join(scratch, 'native-v.wav'), '--bits', 'float', '--force', '--quiet']);
const native = {
  center: decodeWav(readFileSync(join(scratch, 'native-c.wav')).buffer).channels,
  sides: decodeWav(readFileSync(join(scratch, 'native-s.wav')).buffer).channels,
  'vocal-remover': decodeWav(readFileSync(join(scratch, 'native-v.wav')).buffer).channels,
};

const server = await serve(site);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: mkdtempSync(join(scratch, 'profile-')),
  args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
});
const failures = [];
const check = (ok, message) => {
  if (!ok) failures.push(message);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
};
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1400 });
  const errors = [], requests = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => requests.push(r.url()));
  browser.on('targetcreated', (t) => requests.push(t.url()));

  await page.goto(`${origin}/index.html`);
  await page.evaluate(() => window.midsplit.ready);

  // Every control has a name a screen reader reads, and the pictures are labelled images.
  const unnamed = await page.evaluate(() => [...document.querySelectorAll('input, select, button, progress, canvas')]
    .filter((e) => !(e.labels?.length || e.getAttribute('aria-label') || e.getAttribute('aria-labelledby') ||
      e.textContent.trim()))
    .map((e) => e.id || e.outerHTML));
  check(unnamed.length === 0, `controls labelled (${unnamed.join(', ') || 'all named'})`);
  const controls = await page.$$eval('#mix input, #mask input', (inputs) => inputs.map((i) => i.labels[0].textContent));
  check(controls.length >= 8, `Mix and mask controls from the engine: ${controls.join(', ')}`);

  // Other files first: one the browser cannot decode, a mono one at 48 kHz.
  const bogus = join(scratch, 'notes.wav'), mono = join(scratch, 'mono-48k.wav');
  writeFileSync(bogus, 'not audio at all\n');
  writeFileSync(mono, Buffer.from(encodeWav([song[0].subarray(0, 48000)], 48000)));
  for (const [path, expected] of [[bogus, 'Could not open notes.wav'], [mono, 'mono-48k.wav: 0:01, 48000 Hz, mono']]) {
    await (await page.$('#file')).uploadFile(path);
    const shown = await page.waitForFunction((text) => document.body.textContent.includes(text), {}, expected)
      .then(() => true, () => false);
    check(shown, `${path.split('/').pop()}: "${expected}" shown`);
  }

  // The song, opened through the file chooser.
  await (await page.$('#file')).uploadFile(songPath);
  await page.waitForFunction(() => document.querySelector('#song').textContent.startsWith('test-song.wav:'));
  const decoded = await page.evaluate(() => {
    const c = window.midsplit.state.song.channels;
    return [c[0].length, window.midsplit.state.song.rate];
  });
  check(decoded[0] === frames && decoded[1] === rate, `decoded at the song's own rate: ${decoded}`);

  // Focus order: the tab key walks the page top to bottom.
  await page.focus('#file');
  const order = ['file'];
  for (let i = 0; i < 16; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
  }
  const expected = ['file', 'effect', 'control-center_level', 'control-sides_level', 'control-bass_to_sides',
    'control-bass_cutoff', 'control-position', 'control-width', 'control-band_low', 'control-band_high', 'play',
    'position', 'export-output', 'export'];
  const walked = order.filter((id) => expected.includes(id));
  check(JSON.stringify(walked.slice(0, expected.length)) === JSON.stringify(expected), `focus order: ${order.join(' ')}`);

  const compare = (actual, expected, what, allowUlps = 0) => {
    for (let c = 0; c < 2; ++c) {
      const d = compareFloats(actual[c], expected[c]);
      check(d.first === -1 || d.ulps <= allowUlps, `${what}, channel ${c}: ` +
        (d.first === -1 ? 'bit for bit' : `${d.differing} samples differ (by up to ${d.ulps} float steps)`));
    }
  };
  const floats = (base64) => new Float32Array(new Uint8Array(Buffer.from(base64, 'base64')).buffer);

  // Exports: the WAV file the download link offers, decoded by the test.
  for (const output of ['center', 'sides', 'vocal-remover']) {
    await page.select('#export-output', output);
    await page.click('#export');
    await page.waitForFunction((o) => {
      const link = document.querySelector('#download');
      return !link.hidden && link.download.endsWith(`-${o}.wav`);
    }, { timeout: 60000 }, output);
    const wav = await page.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch(document.querySelector('#download').href)).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
      return btoa(text);
    });
    const file = decodeWav(new Uint8Array(Buffer.from(wav, 'base64')).buffer);
    check(file.rate === rate && file.channels.length === 2 && file.channels[0].length === frames,
      `${output} export: ${file.channels.length} channels, ${file.channels[0].length} frames at ${file.rate} Hz`);
    compare(file.channels, native[output], `${output} export against the native tool`);
  }

  // The live path: the worklet in an OfflineAudioContext, its output the engine's latency late.
  for (const output of ['center', 'sides']) {
    const channels = await page.evaluate(async (o) => {
      const { state, engineNode, outputSettings } = window.midsplit;
      const latency = state.engine.latency, frames = state.song.buffer.length;
      const context = new OfflineAudioContext(2, frames + latency, state.song.rate);
      const { node } = await engineNode(context, outputSettings(o));
      const source = new AudioBufferSourceNode(context, { buffer: state.song.buffer });
      source.connect(node);
      node.connect(context.destination);
      source.start(0);
      const rendered = await context.startRendering();
      const text = (c) => {
        const bytes = new Uint8Array(rendered.getChannelData(c).slice(latency).buffer);
        let s = '';
        for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
        return btoa(s);
      };
      return [text(0), text(1)];
    }, output);
    compare(channels.map(floats), native[output], `${output} through the worklet (OfflineAudioContext)`);
  }

  // Switched while it plays: center to sides in the middle of an offline
  // render. Before the switch the output is the center, a ramp's length after
  // it the sides, bit for bit; in between no step larger than either has.
  const switched = await page.evaluate(async () => {
    const { state, engineNode, outputSettings } = window.midsplit;
    const latency = state.engine.latency, frames = state.song.buffer.length, rate = state.song.rate;
    const context = new OfflineAudioContext(2, frames + latency, rate);
    const { node } = await engineNode(context, outputSettings('center'));
    const source = new AudioBufferSourceNode(context, { buffer: state.song.buffer });
    source.connect(node);
    node.connect(context.destination);
    source.start(0);
    const at = Math.floor((frames + latency) / 2 / 128) * 128;
    context.suspend(at / rate).then(() => {
      node.port.postMessage({ controls: outputSettings('sides') });
      context.resume();
    });
    const rendered = await context.startRendering();
    return { at, left: [...rendered.getChannelData(0).slice(latency)], latency };
  });
  {
    const out = Float32Array.from(switched.left), at = switched.at - switched.latency;
    const center = native.center[0], sides = native.sides[0];
    let first = 0;
    while (first < frames && out[first] === center[first]) ++first;
    let last = frames - 1;
    while (last > first && out[last] === sides[last]) --last;
    const step = (x, from, to) => {
      let m = 0;
      for (let i = Math.max(1, from); i < to; ++i) m = Math.max(m, Math.abs(x[i] - x[i - 1]));
      return m;
    };
    const largest = Math.max(step(center, 1, frames), step(sides, 1, frames));
    check(first >= at && last - first < 0.03 * rate && step(out, first, last + 2) <= largest,
      `switched center to sides while playing: the center until ${first - at} frames after the switch, ` +
      `the sides from ${last + 1 - at} on, the largest step between ${step(out, first, last + 2).toFixed(4)} ` +
      `(the outputs' own up to ${largest.toFixed(4)})`);
  }

  // Playing live: the button, the latency shown, the effect switched while it plays.
  await page.click('#play');
  await page.waitForFunction(() => document.querySelector('#latency').textContent.includes('engine'), { timeout: 10000 });
  await page.select('#effect', 'center');
  await new Promise((r) => setTimeout(r, 300));
  await page.click('#play');
  check(true, `latency shown: ${await page.$eval('#latency', (e) => e.textContent)}`);

  // The pictures, on the screenshot itself: each canvas's area holds drawn pixels.
  await page.waitForFunction(() => window.midsplit.state.rendered && !window.midsplit.state.rendering,
    { timeout: 60000 });
  const shot = join(scratch, 'page.png');
  await page.screenshot({ path: shot, fullPage: true });
  const drawn = await page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const scale = image.width / document.documentElement.clientWidth;
    return [...document.querySelectorAll('canvas')].map((c) => {
      const r = c.getBoundingClientRect();
      const data = context.getImageData(Math.round((r.left + scrollX) * scale), Math.round((r.top + scrollY) * scale),
        Math.round(r.width * scale), Math.round(r.height * scale)).data;
      let lit = 0;
      for (let i = 0; i < data.length; i += 4) lit += data[i] + data[i + 1] + data[i + 2] > 120;
      return [c.id, lit / (data.length / 4)];
    });
  }, readFileSync(shot).toString('base64'));
  for (const [id, share] of drawn) check(share > 0.05, `screenshot: ${id} drawn (${(100 * share).toFixed(1)} % lit)`);

  // A phone: nothing wider than the screen.
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await new Promise((resolve) => setTimeout(resolve, 500));  // the pictures redrawn at the new width
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
  check(overflow <= 0, `phone layout: no sideways scrolling (${overflow} px too wide)`);
  await page.screenshot({ path: join(scratch, 'page-phone.png'), fullPage: true });

  const foreign = requests.filter((u) => u && !u.startsWith(`${origin}/`) && !/^(blob:|data:|about:)/.test(u));
  check(foreign.length === 0, `requests: ${requests.length}, none off 127.0.0.1 (${foreign.join(' ') || 'none'})`);
  check(errors.length === 0, `console errors: ${errors.join(' | ') || 'none'}`);

  // Offline once loaded: with the server gone the page reloads from its
  // service worker's copies and still exports.
  await page.setViewport({ width: 1100, height: 1400 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  await page.reload();
  await page.evaluate(() => window.midsplit.ready);
  await (await page.$('#file')).uploadFile(songPath);
  await page.waitForFunction(() => document.querySelector('#song').textContent.startsWith('test-song.wav:'));
  await page.select('#export-output', 'center');
  await page.click('#export');
  await page.waitForFunction(() => !document.querySelector('#download').hidden, { timeout: 60000 });
  check(true, `offline: reloaded without the server and exported (${await page.$eval('#status', (e) => e.textContent)})`);
} finally {
  await browser.close();
  if (server.listening) server.close();
}
if (failures.length) {
  console.log(`${failures.length} page checks failed`);
  process.exit(1);
}
console.log('page tests passed');
