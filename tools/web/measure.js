// Measures the page in headless Chromium (run by tests/web/run.sh BUILD_DIR
// tools/web/measure.js): the bytes that arrive before the menu is on the
// canvas, the time from opening the page to the menu (on loopback, and
// throttled to 10 Mbit/s with 40 ms of latency), and, in a busy match on a
// map of 100 blocks with both choppers firing, what a drawn frame costs, how
// far apart frames come and how evenly new pictures come at the browser's
// refresh. Prints medians; screenshots go to $HK_SHOTS (if set).
'use strict';
const puppeteer = require('puppeteer-core');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const url = process.env.HK_URL;
const build = process.env.HK_BUILD;
const scratch = process.env.HK_SCRATCH;
const shots = process.env.HK_SHOTS;

function quantile(values, q) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor(q * v.length))];
}
const median = (v) => quantile(v, 0.5);

// FuelFight's 22 blocks and 78 more (13 x 6, 32 x 32 pictures) over its sky.
function busyMap() {
  const decoded = spawnSync(path.join(build, 'tools/map/hoverkin-map'), ['decode', path.join(build, 'game/Maps/FuelFight.hmf')],
    { encoding: 'utf8' });
  if (decoded.status !== 0) throw new Error('hoverkin-map decode: ' + decoded.stderr);
  const lines = decoded.stdout.split('\n').filter((l) => l.trim() && !l.startsWith('#'));
  const out = [];
  for (const line of lines) {
    if (line.startsWith('block_count')) out.push('block_count 100');
    else out.push(line);
  }
  for (let row = 0; row < 6; row++)
    for (let col = 0; col < 13; col++) out.push(`block ${(row + col) % 2 ? 2 : 6} ${16 + 46 * col} ${40 + 40 * row}`);
  const text = path.join(scratch, 'busy.txt');
  const map = path.join(scratch, 'busy.hmf');
  fs.writeFileSync(text, out.join('\n') + '\n');
  const encoded = spawnSync(path.join(build, 'tools/map/hoverkin-map'), ['encode', text, '-o', map], { encoding: 'utf8' });
  if (encoded.status !== 0) throw new Error('hoverkin-map encode: ' + encoded.stderr);
  return fs.readFileSync(map);
}

(async () => {
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--mute-audio'] });
  try {
    // Bytes and time to the menu: fresh loads (no cache, no offline copy),
    // five on loopback, three through Chromium's throttling to 10 Mbit/s
    // with 40 ms of latency. The bytes are what arrived before the menu was
    // on the canvas (the music follows it), as they travelled.
    const load = async (throttle, shot) => {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      if (throttle) {
        await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
          downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
      }
      await page.setViewport({ width: 1000, height: 700 });
      await page.goto(url);
      await page.waitForFunction('window.hkFirstPaint', { timeout: 30000 });
      const at = await page.evaluate(() => window.hkFirstPaint);
      const before = await page.evaluate(() => {
        const all = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
        return all.filter((e) => e.responseEnd <= window.hkFirstPaint)
          .reduce((sum, e) => sum + e.transferSize, 0);
      });
      if (shot && shots) {
        await new Promise((r) => setTimeout(r, 500));
        await page.screenshot({ path: path.join(shots, 'web-menu.png') });
      }
      await context.close();
      return { at, before };
    };
    const opens = [];
    let bytes = 0;
    for (let i = 0; i < 5; i++) {
      const r = await load(false, i === 0);
      opens.push(r.at);
      bytes = r.before;
    }
    const slow = [];
    for (let i = 0; i < 3; i++) slow.push((await load(true, false)).at);
    console.log(`bytes before the menu is on screen: ${bytes} (${(bytes / 1e6).toFixed(2)} MB)`);
    console.log(`page open to menu on screen, loopback: median ${median(opens).toFixed(0)} ms of ${opens.length} cold loads ` +
      `(${opens.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(`page open to menu on screen, 10 Mbit/s and 40 ms: median ${median(slow).toFixed(0)} ms of ${slow.length} ` +
      `cold loads (${slow.map((t) => t.toFixed(0)).join(', ')})`);

    // The busy match.
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    await page.goto(url);
    await page.waitForFunction('window.Module && Module.hkStarted', { timeout: 20000 });
    const map = busyMap().toString('base64');
    await page.evaluate((b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      Module.FS.writeFile('/game/Maps/FuelFight.hmf', bytes);
    }, map);
    await page.keyboard.press('Enter');
    await new Promise((r) => setTimeout(r, 1000));
    await page.evaluate(() => { window.hkFrames = { ms: [], ticks: [] }; window.hkShownAt = []; });
    // Both players climb and fire their guns and rockets all along.
    for (const key of ['KeyW', 'KeyY', 'KeyU', 'ArrowUp', 'Numpad7', 'Numpad8']) await page.keyboard.down(key);
    await new Promise((r) => setTimeout(r, 1500));
    for (const key of ['KeyW', 'ArrowUp']) await page.keyboard.up(key);
    await new Promise((r) => setTimeout(r, 8500));
    const frames = await page.evaluate(() => window.hkFrames);
    const shownAt = await page.evaluate(() => window.hkShownAt);
    // The browser's refresh, as its animation frames come.
    const refresh = await page.evaluate(() => new Promise((resolve) => {
      const times = [];
      const step = (t) => {
        times.push(t);
        if (times.length < 61) { requestAnimationFrame(step); return; }
        const gaps = times.slice(1).map((x, i) => x - times[i]).sort((a, b) => a - b);
        resolve(gaps[gaps.length >> 1]);
      };
      requestAnimationFrame(step);
    }));
    if (shots) await page.screenshot({ path: path.join(shots, 'web-match.png') });
    const intervals = frames.ticks.slice(1).map((t, i) => t - frames.ticks[i]);
    console.log(`busy 100-block match: ${frames.ms.length} frames, a frame median ${median(frames.ms).toFixed(2)} ms, ` +
      `p99 ${quantile(frames.ms, 0.99).toFixed(2)} ms`);
    console.log(`frame interval: median ${median(intervals)} ms, p99 ${quantile(intervals, 0.99)} ms, ` +
      `max ${Math.max(...intervals)} ms`);
    // How evenly new pictures come: the gaps between them, in refreshes.
    const gaps = shownAt.slice(1).map((t, i) => t - shownAt[i]);
    const typical = median(gaps);
    const even = gaps.filter((g) => Math.abs(g - typical) < refresh / 2).length;
    const inRefreshes = {};
    for (const g of gaps) { const n = Math.round(g / refresh); inRefreshes[n] = (inRefreshes[n] || 0) + 1; }
    console.log(`pictures: ${gaps.length + 1} at a refresh of ${refresh.toFixed(2)} ms; gap median ` +
      `${typical.toFixed(1)} ms; ${(100 * even / gaps.length).toFixed(1)} % of gaps the median ` +
      `(gaps in refreshes: ${JSON.stringify(inRefreshes)})`);
    await page.close();
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
