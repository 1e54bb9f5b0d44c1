// The page's memory with a long song: headless Chromium opens a generated
// stereo 16-bit WAV of MINUTES minutes (default 60), waits for the pictures,
// then exports it as 16-bit and as float WAV and as the 5.1 upmix; the browser's processes'
// proportional resident memory (PSS: shared pages divided among the
// processes that share them, summed over all of them, sampled every 100 ms)
// at its peak in each phase, right after it and once the page's garbage is
// collected (held; Chromium), and with the page open and no song.
// Usage: node bench/web_memory.mjs SITE_DIR SCRATCH_DIR [MINUTES] [chromium|firefox] [wav|flac]
// (flac: the same song as sox's FLAC, which the page decodes itself)
// (after scripts/web_test.sh or its npm ci; SCRATCH_DIR needs the file's
// room: 635 MB for 60 minutes).
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, readdirSync, writeSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;
const { serve } = await import('../tests/web/serve.mjs');
const { wavFileHeader } = await import('../web/wav.js');

const [site, scratch, minutes = '60', browserName = 'chromium', container = 'wav'] = process.argv.slice(2);
const rate = 44100, frames = Math.round(Number(minutes) * 60 * rate);
const wavPath = join(scratch, `long-${minutes}.wav`);
const path = container === 'flac' ? join(scratch, `long-${minutes}.flac`) : wavPath;
{
  // A tone and noise, written in pieces.
  const fd = openSync(wavPath, 'w');
  writeSync(fd, new Uint8Array(wavFileHeader(frames, 2, rate, 16)));
  const piece = 1 << 16;
  let seed = 1;
  for (let at = 0; at < frames; at += piece) {
    const n = Math.min(piece, frames - at), out = new Int16Array(2 * n);
    for (let i = 0; i < n; ++i) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      const common = 8000 * Math.sin((2 * Math.PI * 220 * (at + i)) / rate);
      out[2 * i] = common + (seed >>> 20) - 2048;
      out[2 * i + 1] = common - (seed >>> 21) + 1024;
    }
    writeSync(fd, new Uint8Array(out.buffer));
  }
  closeSync(fd);
  if (container === 'flac') {
    execFileSync('sox', [wavPath, path]);
    execFileSync('rm', ['-f', wavPath]);
  }
}

const server = await serve(site);
// The browser's profile holds the exports' files (its private file system): removed at the end.
const profile = mkdtempSync(join(scratch, 'profile-'));
const browser = await puppeteer.launch(browserName === 'firefox'
  ? { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, protocolTimeout: 600000,
    userDataDir: profile }
  : { executablePath: '/usr/bin/chromium', headless: true, protocolTimeout: 600000,
    userDataDir: profile,
    args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--no-first-run'] });
const root = browser.process().pid;
// Proportional resident memory of the browser and all its descendants, in MB.
const resident = () => {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const ppid = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch { /* gone */ }
  }
  let kb = 0;
  const walk = (pid) => {
    try {
      kb += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] || 0);
    } catch { /* gone */ }
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return kb / 1024;
};
let peak = 0;
const sampler = setInterval(() => { peak = Math.max(peak, resident()); }, 100);
let collect = async () => {};
const phase = async (name, action) => {
  peak = resident();
  const started = Date.now();
  await action();
  const seconds = (Date.now() - started) / 1000;
  const after = resident();
  await collect();
  await new Promise((resolve) => setTimeout(resolve, 500));
  console.log(`${name}: peak ${peak.toFixed(0)} MB, after ${after.toFixed(0)} MB, held ${resident().toFixed(0)} MB ` +
    `(${seconds.toFixed(1)} s)`);
};
try {
  const page = await browser.newPage();
  // Held: after the page's garbage is collected (Chromium's protocol).
  if (browserName !== 'firefox') {
    const client = await page.createCDPSession();
    collect = () => client.send('HeapProfiler.collectGarbage').catch(() => {});
  }
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.evaluate(() => window.midsplit.ready);
  console.log(`the page, no song: ${resident().toFixed(0)} MB`);
  await phase(`open ${minutes} min 16-bit ${container.toUpperCase()} and draw`, async () => {
    await (await page.$('#file')).uploadFile(path);
    await page.waitForFunction(() => window.midsplit.state.song, { timeout: 600000 });
    await page.waitForFunction(() => window.midsplit.state.rendered && !window.midsplit.state.rendering,
      { timeout: 600000 });
  });
  for (const bits of ['16', '32']) {
    await phase(`export ${bits}-bit`, async () => {
      await page.select('#export-format', bits);
      await page.click('#export');
      await page.waitForFunction(() => !document.querySelector('#download').hidden, { timeout: 600000 });
    });
  }
  console.log(`status: ${await page.$eval('#status', (e) => e.textContent)}`);
  await phase('export the 5.1 upmix (float)', async () => {
    await page.select('#export-format', '32');
    await page.select('#export-output', 'upmix-5.1');
    await page.click('#export');
    await page.waitForFunction(() => /upmix-5\.1\.wav is ready|failed/.test(document.querySelector('#status').textContent),
      { timeout: 600000 });
  });
  console.log(`status: ${await page.$eval('#status', (e) => e.textContent)}`);
} finally {
  clearInterval(sampler);
  await browser.close();
  server.close();
  execFileSync('rm', ['-rf', path, profile]);
}
