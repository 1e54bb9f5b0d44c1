// docs/web.png: the page in headless chromium with the demo clip open,
// Karaoke chosen and exported, 900 px wide.
// Usage: node screenshot.mjs SITE_DIR SONG OUT.png SCRATCH_DIR
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

import { serve } from './serve.mjs';

const [site, song, out, scratch] = process.argv.slice(2);
const server = await serve(site);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: mkdtempSync(join(scratch, 'profile-')),
  args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 1200 });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.evaluate(() => window.midsplit.ready);
  await (await page.$('#file')).uploadFile(song);
  await page.waitForFunction(() => window.midsplit.state.song);
  await page.select('#effect', 'karaoke');
  await page.click('#export');
  await page.waitForFunction(() => !document.querySelector('#download').hidden, { timeout: 60000 });
  await page.waitForFunction(() => window.midsplit.state.rendered && !window.midsplit.state.rendering,
    { timeout: 60000 });
  await page.evaluate(() => document.activeElement.blur());
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
  server.close();
}
