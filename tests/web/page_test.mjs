// The page in Debian's headless chromium or Firefox ESR (WebDriver BiDi),
// served from 127.0.0.1: no console errors, labelled controls in a sensible
// focus order, inputs that do not fit refused or noted in one line, a
// generated song opened (float and 16-bit WAV and FLAC, read by the page), exported
// as what you hear, center, sides and the vocal remover and rendered through
// the live path in an OfflineAudioContext, each equal to the native file
// tool's output; exports after playing; the listener's keys and controls;
// the pictures drawn (checked on the screenshot itself); no request to any
// other origin; a phone-sized layout without sideways scrolling, the player
// above the controls; and the page reloaded and used with its server gone.
// Usage: node page_test.mjs SITE_DIR MIDSPLIT_TOOL SCRATCH_DIR [chromium|firefox]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

import { decodeWav, encodeWav } from '../../web/wav.js';
import { serve } from './serve.mjs';
import { compareFloats, testSong } from './signal.mjs';

const [site, tool, scratchRoot, browserName = 'chromium'] = process.argv.slice(2);
const firefox = browserName === 'firefox';
const scratch = join(scratchRoot, browserName);
mkdirSync(scratch, { recursive: true });
const rate = 44100;
const song = testSong(rate, 4);
const frames = song[0].length;
const songPath = join(scratch, 'test-song.wav');
writeFileSync(songPath, Buffer.from(encodeWav(song, rate)));
// The same song as 16-bit PCM: the page reads it itself, as the tool does.
const song16Path = join(scratch, 'song16.wav');
writeFileSync(song16Path, Buffer.from(encodeWav(song, rate, 16)));
// And as FLAC (sox's encoder): the page decodes it itself too.
const flacPath = join(scratch, 'song16.flac');
execFileSync('sox', [song16Path, flacPath]);
const toolOutput = (input, args, name) => {
  execFileSync(tool, [input, ...args, join(scratch, name), '--force', '--quiet']);
  return decodeWav(readFileSync(join(scratch, name)).buffer).channels;
};
const native = {
  center: toolOutput(songPath, ['--bits', 'float', '-c'], 'native-c.wav'),
  sides: toolOutput(songPath, ['--bits', 'float', '-s'], 'native-s.wav'),
  'vocal-remover': toolOutput(songPath, ['--bits', 'float', '-v'], 'native-v.wav'),
  center16: toolOutput(song16Path, ['--bits', 'float', '-c'], 'native-c16.wav'),
};

const server = await serve(site);
const origin = `http://127.0.0.1:${server.address().port}`;
// protocolTimeout: a call to the browser that does not return fails after it.
const launch = (protocolTimeout = 180000) => (firefox
  ? puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    protocolTimeout,
    userDataDir: mkdtempSync(join(scratch, 'profile-')),
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
  })
  : puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    protocolTimeout,
    userDataDir: mkdtempSync(join(scratch, 'profile-')),
    args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
  }));
const browser = await launch();
const failures = [];
const check = (ok, message) => {
  if (!ok) failures.push(message);
  console.log(`${ok ? 'ok  ' : 'FAIL'} [${browserName}] ${message}`);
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
  // Their values as their rows' display rules show them (Karaoke chosen).
  const texts = await page.$$eval('#controls output', (outputs) => outputs.map((o) => o.textContent).join(', '));
  check(/^off, 0 dB, \d+ Hz, center, [\d.]+, no limit, no limit/.test(texts), `the controls' values shown: ${texts}`);

  // Files that do not fit, each with its one line: one no browser decodes,
  // a WAV with no channels (once a loop for ever), a 6-channel WAV (refused,
  // as the tool does), a cut WAV, a mono one at 48 kHz.
  const bogus = join(scratch, 'notes.wav'), mono = join(scratch, 'mono-48k.wav');
  const noChannels = join(scratch, 'no-channels.wav'), six = join(scratch, 'six.wav'), cut = join(scratch, 'cut.wav');
  writeFileSync(bogus, 'not audio at all\n');
  writeFileSync(mono, Buffer.from(encodeWav([song[0].subarray(0, 48000)], 48000)));
  const zero = Buffer.from(encodeWav([song[0].subarray(0, 100)], rate, 16));
  zero.writeUInt16LE(0, 22);
  writeFileSync(noChannels, zero);
  writeFileSync(six, Buffer.from(encodeWav(Array.from({ length: 6 }, () => song[0].subarray(0, 4410)), rate, 16)));
  const whole = Buffer.from(encodeWav([song[0].subarray(0, 3 * rate), song[1].subarray(0, 3 * rate)], rate, 16));
  writeFileSync(cut, whole.subarray(0, Math.floor(whole.length * 0.3)));
  const flacBytes = readFileSync(flacPath), cutFlac = join(scratch, 'cut.flac'), damaged = join(scratch, 'damaged.flac');
  writeFileSync(cutFlac, flacBytes.subarray(0, Math.floor(flacBytes.length * 0.3)));
  const hurt = Buffer.from(flacBytes);
  hurt[Math.floor(hurt.length / 2)] ^= 0x10;
  writeFileSync(damaged, hurt);
  // An MP3 at 48 kHz: decoded at its own rate, read from its frame header.
  const mp3 = join(scratch, 'stereo-48k.mp3');
  writeFileSync(join(scratch, 'stereo-48k.wav'), Buffer.from(encodeWav([song[0].subarray(0, 48000),
    song[1].subarray(0, 48000)], 48000, 16)));
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', join(scratch, 'stereo-48k.wav'), '-c:a', 'libmp3lame', mp3]);
  for (const [path, expected] of [[bogus, 'Could not open notes.wav: this browser cannot decode it'],
    [mp3, 'stereo-48k.mp3: 0:01, 48000 Hz, stereo, decoded by the browser'],
    [noChannels, 'Could not open no-channels.wav: its header says it has no channels'],
    [six, 'Could not open six.wav: it has 6 channels; the effects take one or two'],
    [cut, 'The file is cut: its header promises 0:03, it holds 0:00'],
    [cutFlac, 'The file is cut: it promises 0:04, it holds 0:01'],
    [damaged, 'Could not open damaged.flac: it is damaged at byte'],
    [mono, 'mono-48k.wav: 0:01, 48000 Hz, mono']]) {
    await (await page.$('#file')).uploadFile(path);
    const shown = await page.waitForFunction((text) => document.body.textContent.includes(text), { timeout: 10000 },
      expected).then(() => true, () => false);
    check(shown, `${path.split('/').pop()}: "${expected}" shown` +
      (shown ? '' : ` (shown: ${await page.$eval('#status', (e) => e.textContent)})`));
  }

  const openSong = async (path, name) => {
    await (await page.$('#file')).uploadFile(path);
    await page.waitForFunction((n) => document.querySelector('#song').textContent.startsWith(`${n}:`), {}, name);
  };
  await openSong(songPath, 'test-song.wav');
  const decoded = await page.evaluate(() => [window.midsplit.state.song.frames, window.midsplit.state.song.rate]);
  check(decoded[0] === frames && decoded[1] === rate, `decoded at the song's own rate: ${decoded}`);
  check(await page.$eval('#progress', (e) => e.hidden), 'no progress bar while nothing is being worked on');

  // The focus walks the page top to bottom, the player first.
  await page.focus('#file');
  const order = ['file'];
  for (let i = 0; i < 28; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
  }
  const expected = ['file', 'play', 'position', 'bypass', 'loop', 'loop-from', 'loop-to', 'effect',
    'control-center_level', 'control-sides_level', 'control-bass_to_sides', 'control-bass_cutoff', 'control-position',
    'control-width', 'control-band_low', 'control-band_high', 'control-upmix-center_level',
    'control-upmix-surround_level', 'control-upmix-lfe', 'control-upmix-crossover', 'export-output', 'export-format',
    'export'];
  const walked = order.filter((id) => expected.includes(id));
  check(JSON.stringify(walked.slice(0, expected.length)) === JSON.stringify(expected), `focus order: ${order.join(' ')}`);

  const compare = (actual, wanted, what, allowUlps = 0) => {
    for (let c = 0; c < 2; ++c) {
      const d = compareFloats(actual[c], wanted[c]);
      check(d.first === -1 || d.ulps <= allowUlps, `${what}, channel ${c}: ` +
        (d.first === -1 ? 'bit for bit' : `${d.differing} samples differ (by up to ${d.ulps} float steps)`));
    }
  };
  const floats = (base64) => new Float32Array(new Uint8Array(Buffer.from(base64, 'base64')).buffer);

  // An export: the WAV file the download link offers, decoded by the test.
  const exportBytes = async (output, format, ending) => {
    await page.select('#export-output', output);
    await page.select('#export-format', format);
    await page.click('#export');
    await page.waitForFunction((e) => {
      const link = document.querySelector('#download');
      return !link.hidden && link.download.endsWith(e);
    }, { timeout: 60000 }, ending);
    const bytes = await page.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch(document.querySelector('#download').href)).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
      return btoa(text);
    });
    return Buffer.from(bytes, 'base64');
  };
  const exportFile = async (output, format, ending) => {
    const file = decodeWav(new Uint8Array(await exportBytes(output, format, ending)).buffer);
    check(file.rate === rate && file.channels.length === 2 && file.channels[0].length === frames,
      `${ending} export: ${file.channels.length} channels, ${file.channels[0].length} frames at ${file.rate} Hz`);
    return file;
  };
  // The tool's options for the mix as the page's controls stand.
  const pageMixArgs = async () => {
    const value = await page.evaluate(() => Object.fromEntries(window.midsplit.state.controls
      .filter((c) => c.effect === 'mix').map((c) => [c.symbol, c.value])));
    return ['--center-level', String(value.center_level), '--sides-level',
      String(value.sides_level), '--position', String(value.position), '--width', String(value.width),
      '--band', `${value.band_low}:${value.band_high}`,
      ...(value.bass_to_sides ? ['--bass-cutoff', String(value.bass_cutoff)] : []),
      ...('mask' in value ? ['--mask', value.mask ? 'clean' : 'classic'] : []), '-m'];
  };
  // The export folder's files: name -> bytes.
  const exportFiles = () => page.evaluate(async () => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('exports');
    const files = {};
    for await (const [name, handle] of folder.entries()) files[name] = (await handle.getFile()).size;
    return files;
  }).catch((error) => ({ error: String(error) }));
  // Three exports in a row: each one's samples are files on the disk (the
  // origin's private file system), written by the workers, so neither the
  // page nor the browser holds the file. The last finished export's files
  // and download stay while the next is made (the browser may still be
  // saving it); the third export removes the first's.
  const made = [];  // per export: its files, its URL and its bytes
  for (const output of ['center', 'sides', 'vocal-remover']) {
    const before = await exportFiles();
    const bytes = await exportBytes(output, '32', `-${output}.wav`);
    const file = decodeWav(new Uint8Array(bytes).buffer);
    check(file.rate === rate && file.channels.length === 2 && file.channels[0].length === frames,
      `-${output}.wav export: ${file.channels.length} channels, ${file.channels[0].length} frames at ${file.rate} Hz`);
    compare(file.channels, native[output], `${output} export against the native tool`);
    const after = await exportFiles();
    const own = Object.keys(after).filter((name) => !(name in before));
    const size = own.reduce((sum, name) => sum + after[name], 0);
    check(own.length > 0 && size === 2 * 4 * frames,
      `${output}: the export's samples written to the private file system: ${size} bytes in ${own.length} files`);
    made.push({ own, url: await page.$eval('#download', (e) => e.href), bytes });
    if (made.length < 2) continue;
    const last = made[made.length - 2];
    const again = await page.evaluate(async (url) => {
      try {
        const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
        let text = '';
        for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
        return btoa(text);
      } catch (error) {
        return { error: String(error) };
      }
    }, last.url);
    check(typeof again === 'string' && Buffer.from(again, 'base64').equals(last.bytes) &&
      last.own.every((name) => name in after),
      `${output}: the export before it still downloads, the same ${last.bytes.length} bytes from its files`);
    const names = Object.keys(after);
    const older = made.slice(0, -2).flatMap((k) => k.own);
    check(older.every((name) => !(name in after)) && names.length === own.length + last.own.length,
      `${output}: only the last two exports' files are left (${names.length} files, ` +
      `${older.filter((name) => name in after).length} of older exports)`);
  }
  // Out of room in the site's storage: the export fails in one line, its
  // files go and the last finished one's stay (Chromium lets the test set
  // the site's quota; Firefox does not).
  if (firefox) {
    console.log(`skip [${browserName}] export out of room: no way to set the site's quota`);
  } else {
    const cdp = await page.createCDPSession();
    const { usage } = await page.evaluate(() => navigator.storage.estimate());
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: usage + 100000 });
    const before = await exportFiles();
    await page.select('#export-output', 'center');
    await page.click('#export');
    await page.waitForFunction(() => /^Export failed|is ready/.test(document.querySelector('#status').textContent) &&
      !document.querySelector('#export').disabled, { timeout: 60000 });
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    const line = await page.$eval('#status', (e) => e.textContent);
    const after = await exportFiles();
    check(line === 'Export failed: no room left for the export in the browser\'s storage for this site' &&
      JSON.stringify(Object.keys(after).sort()) === JSON.stringify([...made.at(-1).own].sort()),
      `out of room: "${line}", the last finished export's ${Object.keys(after).length} files left ` +
      `(were ${Object.keys(before).length})`);
  }
  // The upmix: one stream on a worker of its own, a float WAV whose channel
  // mask names the speakers, against the tool's --upmix (the module's own
  // sin and cos tables: a float step in a few samples near silence).
  const channelMask = (bytes) => {
    for (let at = 12; at + 8 <= bytes.length;) {
      const size = bytes.readUInt32LE(at + 4);
      if (bytes.toString('latin1', at, at + 4) === 'fmt ') return bytes.readUInt32LE(at + 8 + 20);
      at += 8 + size + (size & 1);
    }
    return -1;
  };
  // The export takes the page's mask controls as they are (a preset may
  // have set them): the tool gets the same.
  const maskNow = await page.evaluate(() => Object.fromEntries(['position', 'width', 'band_low', 'band_high']
    .map((s) => [s, window.midsplit.state.controls.find((c) => c.symbol === s).value])));
  const maskOptions = ['--position', String(maskNow.position), '--width', String(maskNow.width),
    '--band', `${maskNow.band_low}:${maskNow.band_high}`];
  for (const layout of ['5.1', '7.1']) {
    const path = join(scratch, `upmix-${layout}.wav`);
    execFileSync(tool, [songPath, '--upmix', path, '--layout', layout, ...maskOptions, '--bits', 'float', '--force',
      '--quiet']);
    const wanted = readFileSync(path), got = await exportBytes(`upmix-${layout}`, '32', `-upmix-${layout}.wav`);
    const expected = decodeWav(new Uint8Array(wanted).buffer).channels;
    const file = decodeWav(new Uint8Array(got).buffer).channels;
    check(channelMask(got) === channelMask(wanted) && channelMask(got) > 0 && file.length === expected.length &&
      file[0].length === frames, `${layout} export: ${file.length} channels of ${file[0].length} frames, channel ` +
      `mask ${channelMask(got)} (the tool's ${channelMask(wanted)})`);
    let differing = 0, largest = 0;
    for (let c = 0; c < Math.min(file.length, expected.length); ++c) {
      differing += compareFloats(file[c], expected[c]).differing;
      for (let i = 0; i < frames; ++i) largest = Math.max(largest, Math.abs(file[c][i] - expected[c][i]));
    }
    check(differing <= 8 && largest < 1e-6, `${layout} upmix export against the native tool: ${differing} ` +
      `samples differ, by up to ${largest}`);
  }
  await page.select('#export-format', '16');
  await page.select('#export-output', 'upmix-5.1');
  await page.click('#export');
  await page.waitForFunction(() => /Export failed: the upmix exports as 32-bit float WAV/.test(
    document.querySelector('#status').textContent), { timeout: 10000 }).then(() => check(true,
    'the upmix refuses a 16-bit export in one line'), () => check(false, 'the upmix refuses a 16-bit export'));

  // What you hear: the effect as set, named after it, equal to the tool's
  // mix at the same controls (a preset with a band, the bass moved too).
  await page.select('#effect', 'dialogue');
  await page.click('#control-bass_to_sides');
  const mixArgs = ['--bits', 'float', ...await pageMixArgs()];
  const heard = await exportFile('mix', '32', '-custom.wav');
  compare(heard.channels, toolOutput(songPath, mixArgs, 'native-heard.wav'),
    `what you hear (dialogue, bass to sides: ${mixArgs.slice(2, -1).join(' ')}) against the tool's mix`);
  await page.select('#effect', 'karaoke');
  await page.click('#export');
  check(await page.waitForFunction(() => document.querySelector('#download').download.endsWith('-karaoke.wav'),
    { timeout: 60000 }).then(() => true, () => false), 'the export is named after the effect: test-song-karaoke.wav');
  const exportStatus = await page.$eval('#status', (e) => e.textContent);
  const speed = Number((/(\d+) times real time/.exec(exportStatus) || [])[1]);
  check(speed > 0 && speed < 20000, `the export's own timing: "${exportStatus}"`);

  // A slider moved: the pictures follow without a word to screen readers.
  const before = await page.$eval('#status', (e) => e.textContent);
  await page.focus('#control-width');
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => window.midsplit.state.rendering, { timeout: 5000 }).catch(() => {});
  await page.waitForFunction(() => !window.midsplit.state.rendering, { timeout: 60000 });
  check(await page.$eval('#status', (e) => e.textContent) === before, 'a slider move leaves the announced status');

  // The live path: the page's own playback (pieces of the song scheduled
  // into the worklet, the engine run through its latency at once) in an
  // OfflineAudioContext, from the start and from 16 hops in: the sound
  // from the first frame on, the tool's bit for bit. Then the song is still
  // whole and exports as before (Firefox takes away arrays handed to the
  // audio system).
  const block = await page.evaluate(() => window.midsplit.state.engine.block);
  for (const [output, hops] of [['center', 0], ['sides', 0], ['center', 16]]) {
    const channels = await page.evaluate(async (o, hops) => {
      const { state, engineNode, outputSettings, playback } = window.midsplit;
      const start = hops * state.engine.block, frames = state.song.frames - start, rate = state.song.rate;
      const context = new OfflineAudioContext(2, frames, rate);
      const { node } = await engineNode(context, outputSettings(o));
      node.connect(context.destination);
      await playback(context, node, state.song, start / rate, null, Infinity, state.engine).ready;
      const rendered = await context.startRendering();
      const text = (c) => {
        const bytes = new Uint8Array(rendered.getChannelData(c).buffer);
        let s = '';
        for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
        return btoa(s);
      };
      return [text(0), text(1)];
    }, output, hops).catch((error) => [error.message, '']);
    const what = `${output} through the page's playback from ${hops} hops in (OfflineAudioContext), away from ` +
      "the song's ends";
    // Playback is a stream: from the song's start its center fades in from
    // silence and at the end out into it, where the file tool (and the
    // export) see the song's own edges; elsewhere the two agree bit for bit.
    const skip = hops === 0 ? 2 * 8192 : 0;
    const cut = (c) => c.subarray(skip, c.length - 8192);
    if (channels[1] === '') check(false, `${what}: ${channels[0]}`);
    else compare(channels.map(floats).map(cut), native[output].map((c) => cut(c.subarray(hops * block))), what);
  }
  // The upmix's preview through the page's playback (OfflineAudioContext):
  // on two channels its fold-back to stereo, on six its speakers, against
  // the tool's --upmix (folded the same way) within float rounding (the
  // module's own sin and cos tables: the export's few samples); with the
  // levels moved the fold is not the input, at the defaults it is.
  const setSlider = (id, v) => page.$eval(id, (e, value) => {
    e.value = String(value);
    e.dispatchEvent(new Event('input'));
  }, v);
  const foldBack = (speakers) => {
    // FL FR FC LFE SL SR: L = FL + k (FC + SL), R likewise, in the module's order.
    const k = Math.SQRT1_2, out = [new Float32Array(frames), new Float32Array(frames)];
    for (let i = 0; i < frames; ++i) {
      let l = 0, r = 0;
      l += speakers[0][i];
      r += speakers[1][i];
      l += k * speakers[2][i];
      r += k * speakers[2][i];
      l += k * speakers[4][i];
      r += k * speakers[5][i];
      out[0][i] = l;
      out[1][i] = r;
    }
    return out;
  };
  await page.select('#effect', 'upmix-5.1');
  check(await page.$eval('#mix', (e) => e.disabled), 'the upmix chosen: the Mix\'s levels and bass are disabled');
  for (const [centerDb, surroundDb, speakers] of [[3, -6, 2], [3, -6, 6], [0, 0, 2]]) {
    await setSlider('#control-upmix-center_level', centerDb);
    await setSlider('#control-upmix-surround_level', surroundDb);
    const settings = await page.evaluate(() => window.midsplit.upmixSettings());
    const path = join(scratch, `preview-${centerDb}-${surroundDb}.wav`);
    execFileSync(tool, [songPath, '--upmix', path, '--layout', '5.1', '--center-level', String(settings.center_level),
      '--surround-level', String(settings.surround_level), '--crossover', String(settings.crossover),
      ...(settings.lfe ? [] : ['--no-lfe']), '--position', String(settings.position), '--width',
      String(settings.width), '--band', `${settings.band_low}:${settings.band_high}`, '--bits', 'float', '--force',
      '--quiet']);
    const toolSpeakers = decodeWav(new Uint8Array(readFileSync(path)).buffer).channels;
    const wanted = speakers === 2 ? foldBack(toolSpeakers) : toolSpeakers;
    const heard = await page.evaluate(async (count) => {
      const { state, engineNode, upmixSettings, liveEngine, playback } = window.midsplit;
      const context = new OfflineAudioContext(count, state.song.frames, state.song.rate);
      const { node } = await engineNode(context, undefined, count, upmixSettings());
      node.connect(context.destination);
      await playback(context, node, state.song, 0, null, Infinity, liveEngine()).ready;
      const rendered = await context.startRendering();
      return Array.from({ length: count }, (_, c) => {
        const bytes = new Uint8Array(rendered.getChannelData(c).buffer);
        let s = '';
        for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
        return btoa(s);
      });
    }, speakers).catch((error) => [error.message]);
    const what = `upmix preview (center ${centerDb} dB, surround ${surroundDb} dB) on ${speakers} channels`;
    if (heard.length !== speakers) {
      check(false, `${what}: ${heard[0]}`);
      continue;
    }
    const got = heard.map(floats);
    let differing = 0, largest = 0, fromInput = 0;
    for (let c = 0; c < speakers; ++c) {
      differing += compareFloats(got[c], wanted[c]).differing;
      for (let i = 0; i < frames; ++i) largest = Math.max(largest, Math.abs(got[c][i] - wanted[c][i]));
    }
    check(got[0].length === frames && differing <= 16 && largest < 1e-6, `${what} against the tool's --upmix` +
      `${speakers === 2 ? ' folded back' : ''}: ${differing} samples differ, by up to ${largest}`);
    if (speakers === 2) {
      for (let c = 0; c < 2; ++c) for (let i = 0; i < frames; ++i) fromInput = Math.max(fromInput, Math.abs(got[c][i] - song[c][i]));
      const moved = centerDb !== 0 || surroundDb !== 0;
      check(moved ? fromInput > 0.01 : fromInput < 1e-5, `${what}: folded, ${moved ? 'not ' : ''}the input ` +
        `(largest difference ${fromInput.toExponential(2)})`);
    }
  }
  await page.select('#effect', 'karaoke');
  check(!await page.$eval('#mix', (e) => e.disabled), 'back to the Mix: its controls enabled');

  // A loop of 1 s to 2 s played from 1.5 s: the pieces scheduled for the
  // next 4 s run to the loop's end, then from its start again.
  const looped = await page.evaluate(async () => {
    const { state, engineNode, playback } = window.midsplit;
    const context = new OfflineAudioContext(2, state.song.frames, state.song.rate);
    const { node } = await engineNode(context);
    const player = playback(context, node, state.song, 1.5, { from: 1, to: 2 }, 4, state.engine);
    await player.ready;
    return player.pieces.map((p) => `${p.from}-${p.to}`).join(' ');
  });
  {
    const latency = await page.evaluate(() => window.midsplit.state.engine.latency);
    const wanted = [`${1.5 * rate + latency}-${2 * rate}`, ...Array(4).fill(`${rate}-${2 * rate}`)].join(' ');
    check(looped.startsWith(wanted), `a loop of 1 s to 2 s from 1.5 s: pieces ${looped}`);
  }
  const kept = await page.evaluate(() => window.midsplit.state.song.channels.map((c) => c.length));
  check(kept[0] === frames && kept[1] === frames, `after playing, the song is still whole: ${kept} frames`);
  compare((await exportFile('center', '32', '-center.wav')).channels, native.center, 'center exported after playing');

  // Switched while it plays: center to sides in the middle of an offline
  // render. Before the switch the output is the center, a ramp's length after
  // it the sides, bit for bit; in between no step larger than either has.
  // (Firefox's OfflineAudioContext cannot be suspended at a frame.)
  if (!firefox) {
    const switched = await page.evaluate(async () => {
      const { state, engineNode, outputSettings, playback } = window.midsplit;
      const latency = state.engine.latency, frames = state.song.frames, rate = state.song.rate;
      const context = new OfflineAudioContext(2, frames + latency, rate);
      const { node } = await engineNode(context, outputSettings('center'));
      node.connect(context.destination);
      await playback(context, node, state.song, 0, null, Infinity).ready;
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
      // Away from the song's ends, where the stream and the tool's edges differ.
      let first = 2 * 8192;
      while (first < frames && out[first] === center[first]) ++first;
      let last = frames - 1 - 8192;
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
  }

  // Playing live (a browser with an audio device: headless Firefox has one
  // under tests/web/with_audio.sh): the latency shown, an effect switched
  // while it plays, the upmix's preview chosen while it plays (its own
  // latency: the pieces start again), the song whole after playing, the keys.
  const live = !firefox || Boolean(process.env.MIDSPLIT_AUDIO_DEVICE);
  if (!live) console.log(`skip [${browserName}] live playback: no audio device (tests/web/with_audio.sh gives one)`);
  const playLive = async (livePage, record) => {
    await livePage.click('#play');
    await livePage.waitForFunction(() => document.querySelector('#latency').textContent.includes('engine'),
      { timeout: 10000 });
    await livePage.select('#effect', 'center');
    await new Promise((r) => setTimeout(r, 300));
    const heardAt = () => livePage.$eval('#position', (e) => Number(e.value));
    const before = await heardAt();
    await livePage.select('#effect', 'upmix-5.1');
    await new Promise((r) => setTimeout(r, 600));
    const previewed = await livePage.evaluate(() => [window.midsplit.state.playing, window.midsplit.state.preview,
      document.querySelector('#upmix-speakers').textContent]);
    const after = await heardAt();
    record(previewed[0] && previewed[1] && after > before && /channels/.test(previewed[2]),
      `the upmix previewed while playing: playing on, ${before.toFixed(2)} s -> ${after.toFixed(2)} s; "${previewed[2]}"`);
    await livePage.select('#effect', 'center');
    await new Promise((r) => setTimeout(r, 300));
    await livePage.click('#play');
    record(true, `latency shown: ${await livePage.$eval('#latency', (e) => e.textContent)}`);
    const whole = await livePage.evaluate(() => window.midsplit.state.song.channels.map((c) => c.length));
    record(whole[0] === frames && whole[1] === frames, `after playing live, the song is still whole: ${whole} frames`);
    await livePage.evaluate(() => document.activeElement.blur());
    const playing = async () => livePage.evaluate(() => window.midsplit.state.playing);
    const settle = () => new Promise((r) => setTimeout(r, 200));
    await livePage.keyboard.press(' ');
    await settle();
    const spaceOn = await playing();
    await livePage.keyboard.press(' ');
    await settle();
    record(spaceOn && !(await playing()), 'Space plays and pauses');
    await livePage.keyboard.press('b');
    record(await livePage.$eval('#bypass', (e) => e.getAttribute('aria-pressed')) === 'true', 'B turns the original on');
    await livePage.keyboard.press('b');
    // At the end, Play starts over.
    await livePage.evaluate(() => {
      const p = document.querySelector('#position');
      p.value = p.max;
      p.dispatchEvent(new Event('input'));
    });
    await livePage.click('#play');
    await new Promise((r) => setTimeout(r, 300));
    const at = await livePage.$eval('#position', (e) => Number(e.value));
    record(at < 1, `Play at the end starts over (position ${at.toFixed(2)} s)`);
    await livePage.click('#play');
  };
  if (live && !firefox) await playLive(page, check);
  // Firefox's live audio (cubeb through PipeWire's PulseAudio protocol) once
  // hung its content process on a loaded machine (1 run in 9): its live
  // checks run in a browser of their own, each call bounded, up to three
  // times.
  for (let attempt = 1; live && firefox; ++attempt) {
    const results = [];
    const liveBrowser = await launch(60000);
    try {
      const livePage = await liveBrowser.newPage();
      await livePage.goto(`${origin}/index.html`);
      await livePage.evaluate(() => window.midsplit.ready);
      await (await livePage.$('#file')).uploadFile(songPath);
      await livePage.waitForFunction(() => window.midsplit.state.song);
      await playLive(livePage, (ok, message) => results.push([ok, message]));
      for (const [ok, message] of results) check(ok, message);
      break;
    } catch (error) {
      const why = String(error.message || error).split('\n')[0];
      if (attempt === 3) {
        check(false, `live playback: ${why}`);
        break;
      }
      console.log(`retry [${browserName}] live playback: attempt ${attempt} stopped (${why})`);
    } finally {
      await Promise.race([liveBrowser.close(), new Promise((resolve) => setTimeout(resolve, 10000))]).catch(() => {});
      if (liveBrowser.process()?.exitCode === null) liveBrowser.process().kill('SIGKILL');
    }
  }
  // A click on a picture: the position there.
  await page.$eval('#input-wave', (e) => e.scrollIntoView());
  const box = await (await page.$('#input-wave')).boundingBox();
  await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
  const clicked = await page.$eval('#position', (e) => Number(e.value));
  check(Math.abs(clicked - 3) < 0.1, `a click three quarters into a picture: position ${clicked.toFixed(2)} s of 4`);
  await page.keyboard.press('ArrowLeft');
  const back = await page.$eval('#position', (e) => Number(e.value));
  check(Math.abs(back - (clicked - 5 < 0 ? 0 : clicked - 5)) < 0.1, `← goes back five seconds: ${back.toFixed(2)} s`);

  // 16-bit PCM: read by the page, so the export is the tool's bit for bit;
  // exported as 16 bits, the tool's rounding.
  await openSong(song16Path, 'song16.wav');
  check((await page.$eval('#song', (e) => e.textContent)).includes('16-bit PCM WAV read by the page, bit for bit'),
    `16-bit song: "${await page.$eval('#song', (e) => e.textContent)}"`);
  compare((await exportFile('center', '32', '-center.wav')).channels, native.center16,
    '16-bit input: center export against the tool');
  await openSong(flacPath, 'song16.flac');
  check((await page.$eval('#song', (e) => e.textContent)).includes('16-bit FLAC read by the page, bit for bit'),
    `16-bit FLAC: "${await page.$eval('#song', (e) => e.textContent)}"`);
  compare((await exportFile('center', '32', '-center.wav')).channels, native.center16,
    '16-bit FLAC input: center export against the tool');
  // At 16 bits the page writes the tool's own samples (its rounding of the
  // engine's doubles, the sides as the input's steps minus the center's,
  // the classic mask's and the vocal remover's player words): every output
  // and mask from 16-bit and float input, bit for bit with --bits 16.
  const setEffect = async (effect, bass, classic) => {
    await page.select('#effect', effect);
    const now = await page.evaluate(() => Object.fromEntries(window.midsplit.state.controls.map((c) => [c.symbol,
      c.value])));
    if (Boolean(now.bass_to_sides) !== bass) await page.click('#control-bass_to_sides');
    if ('mask' in now && Boolean(now.mask) === classic) await page.click('#control-mask');
  };
  const sixteen = [
    // [song, output, effect (for the mix), bass to sides, classic mask, the tool's output option]
    ['song16.wav', 'center', null, false, false, ['-c']],
    ['song16.wav', 'sides', null, false, false, ['-s']],
    ['song16.wav', 'vocal-remover', null, false, false, ['-v']],
    ['song16.wav', 'mix', 'dialogue', true, false, null],
    ['song16.wav', 'mix', 'karaoke', false, true, null],
    ['test-song.wav', 'sides', null, false, false, ['-s']],
    ['test-song.wav', 'mix', 'dialogue', true, false, null],
  ];
  let sixteenFile = null;
  for (const [name, output, effect, bass, classic, option] of sixteen) {
    const path = name === 'song16.wav' ? song16Path : songPath;
    if (await page.$eval('#song', (e, n) => !e.textContent.startsWith(`${n}:`), name)) await openSong(path, name);
    if (effect) await setEffect(effect, bass, classic);
    const args = ['--bits', '16', ...(option || await pageMixArgs())];
    const wanted = toolOutput(path, args, `native16-${output}-${effect}.wav`);
    const file = await exportFile(output, '16', `-${output === 'mix' ? await page.$eval('#effect', (e) => e.value)
      : output}.wav`);
    compare(file.channels, wanted, `16-bit ${output} export of ${name} against the tool's ${args.join(' ')}`);
    if (!sixteenFile) sixteenFile = file;
    if (effect) await setEffect('karaoke', false, false);
  }
  {
    // As FLAC: sox decodes the page's file to the same samples.
    await openSong(song16Path, 'song16.wav');
    const flac = join(scratch, 'page-export.flac'), back = join(scratch, 'page-export-flac.wav');
    writeFileSync(flac, await exportBytes('center', 'flac', '-center.flac'));
    execFileSync('sox', [flac, '-b', '16', back]);
    compare(decodeWav(readFileSync(back).buffer).channels, sixteenFile.channels,
      `16-bit FLAC export (${readFileSync(flac).length} bytes) decoded by sox against the 16-bit WAV export`);
  }
  await openSong(songPath, 'test-song.wav');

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

  // A phone: nothing wider than the screen, the player above the controls.
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await new Promise((resolve) => setTimeout(resolve, 500));  // the pictures redrawn at the new width
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
  check(overflow <= 0, `phone layout: no sideways scrolling (${overflow} px too wide)`);
  const [playTop, sliderTop] = await page.evaluate(() => ['#play', '#control-center_level']
    .map((s) => document.querySelector(s).getBoundingClientRect().top));
  check(playTop < sliderTop && playTop < 844, `phone layout: Play at ${Math.round(playTop)} px, above the sliders`);
  await page.screenshot({ path: join(scratch, 'page-phone.png'), fullPage: true });

  // axe-core's accessibility rules over the page with a song open and
  // exported (run through the driver: the page's own policy allows no
  // script from elsewhere).
  await page.setViewport({ width: 1100, height: 1400 });
  await page.evaluate(readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8'));
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id} (${v.nodes.length}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')})`));
  check(violations.length === 0, `axe-core: ${violations.length} violations ${violations.join('; ')}`);

  const foreign = requests.filter((u) => u && !u.startsWith(`${origin}/`) && !/^(blob:|data:|about:)/.test(u));
  check(foreign.length === 0, `requests: ${requests.length}, none off 127.0.0.1 (${foreign.join(' ') || 'none'})`);
  check(errors.length === 0, `console errors: ${errors.join(' | ') || 'none'}`);

  // Offline once loaded: with the server gone the page reloads from its
  // service worker's copies and still exports.
  await page.setViewport({ width: 1100, height: 1400 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  const leftBehind = Object.keys(await exportFiles()).length;
  await page.reload();
  await page.evaluate(() => window.midsplit.ready);
  const afterReload = await exportFiles();
  check(leftBehind > 0 && (afterReload.error ? /NotFound/.test(afterReload.error)
    : Object.keys(afterReload).length === 0),
    `a reload removes the ${leftBehind} export files an earlier visit left ` +
    `(${afterReload.error ? 'the folder is gone' : 'the folder is empty'})`);
  check(await page.$eval('#file', (e) => e.files.length === 0), 'after a reload no file is chosen');
  await openSong(songPath, 'test-song.wav');
  await page.select('#export-output', 'center');
  await page.click('#export');
  await page.waitForFunction(() => !document.querySelector('#download').hidden, { timeout: 60000 });
  check(true, `offline: reloaded without the server and exported (${await page.$eval('#status', (e) => e.textContent)})`);
} finally {
  await browser.close();
  if (server.listening) server.close();
}
if (failures.length) {
  console.log(`${failures.length} page checks failed (${browserName})`);
  process.exit(1);
}
console.log(`page tests passed (${browserName})`);
