// The browser build against the native runner, in headless Chromium:
// the page loads without a console error and shows the menu, Return starts a
// match, whose replay outlives a reload and downloads from the menu; a
// stepped run with the runner's clock gives the runner's page pixel for pixel
// (keys flying both choppers); the replays the page records verify in the
// runner; the map chooser and the settings screen work in the page, and the
// settings outlive a reload; a replay file opened from the menu plays there,
// a bad one says why; a pad and the computer opponent fly their choppers;
// full screen comes and goes, by the page's button and keys and by the
// settings screen, whose scale row scales the canvas and whose screen row
// shows the page's real state. The browser's storage: two pages open at once
// lose nothing either saved; a refused replay file is not kept; the replays
// kept are capped; a reload mid-match keeps the match. Without WebAssembly
// the page says so; without IndexedDB the game plays and says once that
// nothing will be kept. The canvas fits small windows; on a phone taps press
// the menu's buttons and on-screen controls fly a chopper. The page installs
// (manifest, icons, link preview), and after one visit opens and plays with
// the network gone; a new build replaces its offline copy. ВЫХОД leads to a
// title from which the game starts again.
'use strict';
const puppeteer = require('puppeteer-core');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const url = process.env.HK_URL;
const sim = process.env.HK_SIM;
const game = process.env.HK_GAME;
const scratch = process.env.HK_SCRATCH;
let failures = 0;

function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The game started in the page, and (with `paints`) that many pages shown.
function started(page, paints = 0) {
  const shown = paints ? ` && window.hkPaints >= ${paints}` : '';
  return page.waitForFunction('window.Module && Module.hkStarted' + shown, { timeout: 20000 });
}

// `before` runs in the page before its own scripts (to take something away).
async function open(browser, query, errors, before) {
  const page = await browser.newPage();
  if (before) await page.evaluateOnNewDocument(before);
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
    if (process.env.HK_VERBOSE) console.log('page: ' + m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => {
    // The music follows the menu: a test that leaves the page sooner cuts it off.
    if (/hoverkin-music\.pack/.test(r.url()) && r.failure() && r.failure().errorText === 'net::ERR_ABORTED') return;
    errors.push('request failed: ' + r.url());
  });
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(url + query);
  return page;
}

// The canvas as RGB bytes, row by row.
async function canvasRgb(page) {
  const b64 = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let s = '';
    for (let i = 0; i < data.length; i += 4) s += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

function differing(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 3) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
  return n;
}

// The runner's page after `passes` passes of `script`, as RGB bytes.
function simShot(script, passes, name) {
  const scriptFile = path.join(scratch, name + '.txt');
  const png = path.join(scratch, name + '.png');
  fs.writeFileSync(scriptFile, script.map(([pass, line]) => pass + ' ' + line).join('\n') + '\n');
  const r = spawnSync(sim, ['--modern', '--seed', '1', '--step', '31', '--passes', String(passes), '--script', scriptFile,
    '--trace', '/dev/null', '--shot', `${passes - 1}=${png}`], { cwd: game });
  if (r.status !== 0) throw new Error('hoverkin-sim failed: ' + r.stderr);
  const rgb = spawnSync('convert', [png, 'rgb:-'], { maxBuffer: 1 << 24 });
  if (rgb.status !== 0) throw new Error('convert failed: ' + rgb.stderr);
  return rgb.stdout;
}

// The choppers' places, pass by pass, as the runner plays a replay file.
function replayFlights(file) {
  const r = spawnSync(sim, ['--replay', file], { cwd: game, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (r.status !== 0) throw new Error('hoverkin-sim --replay failed: ' + r.stderr);
  return r.stdout.split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l).objects)
    .filter((objects) => objects.length >= 2).map((objects) => ['Chopter1', 'Chopter2'].map((name) => {
      const o = objects.find((c) => c.name === name);
      return o ? { x: o.x, y: o.y } : null;
    }));
}

// The menu's buttons (slots 1..3: game, map, exit) as the runner places them.
function menuButtons() {
  const r = spawnSync(sim, ['--modern', '--passes', '1'], { cwd: game, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('hoverkin-sim failed: ' + r.stderr);
  const first = JSON.parse(r.stdout.split('\n')[0]);
  const [, play, , exit] = first.screen;
  const centre = (s) => ({ x: s.x + s.w / 2, y: s.y + s.h / 2 });
  return { play: centre(play), exit: centre(exit) };
}

// Whether any pass of a replay, as the runner plays it, sounds `field`.
function replaySounds(file, field) {
  const r = spawnSync(sim, ['--replay', file], { cwd: game, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (r.status !== 0) throw new Error('hoverkin-sim --replay failed: ' + r.stderr);
  return r.stdout.split('\n').filter((l) => l.trim()).some((l) => (JSON.parse(l).sounds || [])
    .some((op) => op.startsWith(field + ' ') && !op.endsWith(' load') && !op.endsWith(' release')));
}

// A static copy of the page's folder served by the game's server on its own
// port (an origin of its own): stops when asked, as a network that goes.
// Port 0 picks a free one; the same port again is the same origin.
async function serveCopy(folder, at = 0) {
  const { spawn } = require('child_process');
  const server = spawn(path.join(process.env.HK_BUILD, 'src/server/hoverkin-server'),
    ['--bind', '127.0.0.1', '--port', String(at), '--web', folder], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('hoverkin-server did not start: ' + said)), 10000);
    server.stderr.on('data', (d) => {
      said += d;
      const m = /listening on UDP port (\d+)/.exec(said);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
  });
  return {
    port,
    url: `http://127.0.0.1:${port}/index.html`,
    stop: () => new Promise((resolve) => { server.on('exit', resolve); server.kill(); }),
  };
}

// The newest replay in the page's storage, copied to `file`; false if none.
async function newestReplay(page, file) {
  const b64 = await page.evaluate(() => {
    const folder = '/home/web_user/.local/share/hoverkin/replays';
    if (!Module.FS.analyzePath(folder).exists) return '';
    const names = Module.FS.readdir(folder).filter((n) => n.endsWith('.hkr')).sort();
    if (!names.length) return '';
    const bytes = Module.FS.readFile(folder + '/' + names[names.length - 1]);
    let s = '';
    for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  });
  if (!b64) return false;
  fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  return true;
}

// The page's newest replay, copied to the scratch folder as `name`, and the
// choppers' places in it, pass by pass, first and last.
async function newestFlights(page, name) {
  const file = path.join(scratch, name);
  const flights = (await newestReplay(page, file)) ? replayFlights(file) : [];
  return { file, flights, first: flights[0], last: flights[flights.length - 1] };
}

const home = '/home/web_user';
const settingsFile = home + '/.config/hoverkin/settings.ini';
const replayFolder = home + '/.local/share/hoverkin/replays';

// Everything the page changed is in the browser's storage.
const stored = (page) => page.evaluate(() => Module.hkStorage.idle());

// What the browser's storage holds for the home folder: path -> bytes.
function storedFiles(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const r = indexedDB.open('/home/web_user');
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const db = r.result;
      const found = {};
      const cursor = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) { db.close(); resolve(found); return; }
        if (c.value.contents) found[c.key] = c.value.contents.length;
        c.continue();
      };
      cursor.onerror = () => reject(cursor.error);
    };
  }));
}

// The page's replay folder: names, oldest first.
function replayNames(page) {
  return page.evaluate((folder) => Module.FS.analyzePath(folder).exists
    ? Module.FS.readdir(folder).filter((n) => n.endsWith('.hkr')).sort() : [], replayFolder);
}

// The volumes in the page's copy of the settings file (100 without one).
function volumes(page) {
  return page.evaluate((f) => {
    const text = Module.FS.analyzePath(f).exists ? Module.FS.readFile(f, { encoding: 'utf8' }) : '';
    const v = (name) => { const m = new RegExp('^' + name + ' = (\\d+)', 'm').exec(text); return m ? Number(m[1]) : 100; };
    return { music: v('music_volume'), effects: v('effects_volume') };
  }, settingsFile);
}

// The settings screen from the menu, one step left on general row `row`,
// then back to the menu, which saves.
async function volumeStepDown(page, row) {
  for (const key of ['ArrowRight', 'Enter']) await page.keyboard.press(key);
  for (let i = 0; i < row; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Escape');
  // The highlight, left on the settings entry, back on the game entry above.
  await page.keyboard.press('ArrowUp');
}

// Return in the menu, and the match on the canvas.
async function startMatch(page) {
  const menu = await canvasRgb(page);
  await page.keyboard.press('Enter');
  let changed = 0;
  for (let i = 0; i < 50 && changed < 640 * 480 / 2; i++) {
    await sleep(100);
    changed = differing(menu, await canvasRgb(page));
  }
  return changed >= 640 * 480 / 2;
}

// A match flown a little and left: the name of the replay it left.
async function playMatch(page) {
  const before = await replayNames(page);
  if (!(await startMatch(page))) return '';
  await page.keyboard.down('KeyW');
  await sleep(300);
  await page.keyboard.up('KeyW');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await page.waitForFunction((folder, n) => Module.FS.analyzePath(folder).exists &&
    Module.FS.readdir(folder).filter((f) => f.endsWith('.hkr')).length > n, { timeout: 20000 },
  replayFolder, before.length).catch(() => {});
  const after = await replayNames(page);
  return after.find((n) => !before.includes(n)) || '';
}

// A replay in the page's folder, verified by the runner: its frame count, or
// the runner's complaint.
async function verifyReplay(page, name) {
  const b64 = await page.evaluate((f) => {
    const bytes = Module.FS.readFile(f);
    let s = '';
    for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  }, replayFolder + '/' + name);
  const file = path.join(scratch, 'verify.hkr');
  fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  const r = spawnSync(sim, ['--replay', file, '--verify', '--trace', '/dev/null'], { cwd: game, encoding: 'utf8' });
  const m = /replay verified: (\d+) frames/.exec(r.stderr);
  return r.status === 0 && m ? Number(m[1]) : r.stderr.trim();
}

// A scripted session: keys as the page's own events, before the pass they
// belong to, as the runner applies its script before each pass.
const VK = { Enter: 'RETURN', KeyW: 'W', KeyD: 'D', KeyY: 'Y', ArrowUp: '0x26', ArrowLeft: '0x25' };
const SCAN = { Enter: 'RETURN', KeyW: 'W', KeyD: 'D', KeyY: 'Y', ArrowUp: 'UP', ArrowLeft: 'LEFT' };
const session = [
  [0, 'press', 'Enter'],
  [10, 'down', 'ArrowUp'], [10, 'down', 'KeyW'],
  [40, 'up', 'ArrowUp'], [40, 'up', 'KeyW'],
  [40, 'down', 'ArrowLeft'], [40, 'down', 'KeyD'], [40, 'down', 'KeyY'],
  [60, 'up', 'ArrowLeft'], [60, 'up', 'KeyD'], [60, 'up', 'KeyY'],
];
const passes = 80;

function runnerScript(withFlight) {
  const lines = [];
  for (const [pass, what, key] of session) {
    if (!withFlight && pass > 0) continue;
    if (what === 'press') lines.push([pass, 'key ' + VK[key]]);
    if (what === 'down') lines.push([pass, 'down ' + SCAN[key]], [pass, 'key ' + VK[key]]);
    if (what === 'up') lines.push([pass, 'up ' + SCAN[key]]);
  }
  return lines;
}

(async () => {
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--mute-audio'] });
  try {
    // 1. The page as a player gets it.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await page.waitForFunction('window.hkFirstPaint', { timeout: 20000 });
      await page.waitForFunction('window.hkPaints >= 3', { timeout: 20000 });
      const menu = await canvasRgb(page);
      let lit = 0;
      for (let i = 0; i < menu.length; i += 3) if (menu[i] + menu[i + 1] + menu[i + 2] > 0) lit++;
      check(lit > 640 * 480 / 20, `the menu is on the canvas (${lit} lit pixels)`);
      await page.keyboard.press('Enter');
      let changed = 0;
      for (let i = 0; i < 40 && changed < 640 * 480 / 2; i++) {
        await sleep(100);
        changed = differing(menu, await canvasRgb(page));
      }
      check(changed >= 640 * 480 / 2, `Return starts a match (${changed} pixels changed)`);
      // The key started the sound, and the match's sounds reach the output.
      await page.waitForFunction('window.hkAudioPeak > 0', { timeout: 20000 }).catch(() => {});
      check(await page.evaluate('window.hkAudioPeak > 0'), 'the match is heard: peak sample ' +
        await page.evaluate('window.hkAudioPeak'));

      // Leaving the match keeps it as a replay in the browser's storage: it
      // is still there when the page opens again, and downloads as a file
      // the runner verifies.
      await page.keyboard.down('KeyW');
      await sleep(500);
      await page.keyboard.up('KeyW');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => {
        const folder = '/home/web_user/.local/share/hoverkin/replays';
        return Module.FS.analyzePath(folder).exists && Module.FS.readdir(folder).some((n) => n.endsWith('.hkr'));
      }, { timeout: 20000 });
      await stored(page);
      await page.reload();
      await started(page);
      const downloads = path.join(scratch, 'downloads');
      fs.mkdirSync(downloads);
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      // The menu's «Скачать запись»: it lies left of the game entry.
      for (const key of ['ArrowLeft', 'Enter']) await page.keyboard.press(key);
      let saved = [];
      for (let i = 0; i < 50 && !saved.some((n) => n.endsWith('.hkr')); i++) {
        await sleep(100);
        saved = fs.readdirSync(downloads);
      }
      const file = saved.find((n) => n.endsWith('.hkr'));
      check(file !== undefined, 'the replay outlives a reload and downloads: ' + JSON.stringify(saved));
      if (file) {
        const r = spawnSync(sim, ['--replay', path.join(downloads, file), '--verify', '--trace', '/dev/null'],
          { cwd: game, encoding: 'utf8' });
        check(r.status === 0 && /replay verified: \d+ frames/.test(r.stderr),
          'the downloaded replay verifies: ' + r.stderr.trim());
      }
      check(errors.length === 0, 'no console error: ' + JSON.stringify(errors));
      await page.close();
    }

    // 2. Stepped with the runner's clock: the runner's pages exactly.
    {
      const errors = [];
      const page = await open(browser, '?step&seed=1', errors);
      await started(page);
      for (let pass = 0; pass < passes; pass++) {
        for (const [at, what, key] of session) {
          if (at !== pass) continue;
          if (what === 'press') await page.keyboard.press(key);
          if (what === 'down') await page.keyboard.down(key);
          if (what === 'up') await page.keyboard.up(key);
        }
        await page.evaluate(() => Module._hk_web_stepped_pass(31));
      }
      const web = await canvasRgb(page);
      const flown = simShot(runnerScript(true), passes, 'flown');
      const still = simShot(runnerScript(false), passes, 'still');
      check(differing(flown, still) > 100, `the keys fly the choppers (${differing(flown, still)} pixels differ)`);
      const off = differing(web, flown);
      check(web.length === flown.length && off === 0, `pass ${passes - 1} equals hoverkin-sim --shot (${off} pixels differ)`);

      // 3. Escape twice leaves the match, which is kept as a replay.
      for (const key of ['Escape', 'Escape']) {
        await page.keyboard.press(key);
        for (let i = 0; i < 3; i++) await page.evaluate(() => Module._hk_web_stepped_pass(31));
      }
      const replay = await page.evaluate(() => {
        const folder = '/home/web_user/.local/share/hoverkin/replays';
        if (!Module.FS.analyzePath(folder).exists) return '';
        const names = Module.FS.readdir(folder).filter((n) => n.endsWith('.hkr'));
        return names.length === 1 ? btoa(String.fromCharCode(...Module.FS.readFile(folder + '/' + names[0]))) : '';
      });
      check(replay.length > 0, 'the match was kept as a replay');
      if (replay) {
        const file = path.join(scratch, 'browser.hkr');
        fs.writeFileSync(file, Buffer.from(replay, 'base64'));
        const r = spawnSync(sim, ['--replay', file, '--verify', '--trace', '/dev/null'], { cwd: game, encoding: 'utf8' });
        check(r.status === 0 && /replay verified: \d+ frames/.test(r.stderr),
          'hoverkin-sim --replay --verify accepts it: ' + r.stderr.trim());
      }
      check(errors.length === 0, 'no console error in the stepped run: ' + JSON.stringify(errors));
      await page.close();
    }

    // 4. The map chooser runs over the page's passes: it shows, takes keys,
    // and hands its answer to the menu, which then names the chosen map.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await started(page, 3);
      const menu = await canvasRgb(page);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      let shown = 0;
      for (let i = 0; i < 20 && shown < 640 * 480 / 10; i++) {
        await sleep(100);
        shown = differing(menu, await canvasRgb(page));
      }
      check(shown >= 640 * 480 / 10, `the map chooser shows (${shown} pixels changed)`);
      // From FuelFight, the map before it (the list starts with "..").
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Enter');
      const paints = await page.evaluate('window.hkPaints');
      await page.waitForFunction((n) => window.hkPaints > n + 5, { timeout: 20000 }, paints);
      const after = await canvasRgb(page);
      // The map's name beside the map button, and the rest of the menu (where
      // only the highlight, now on the map button, and the logo's shine move).
      let name = 0;
      let rest = 0;
      for (let y = 0; y < 480; y++)
        for (let x = 0; x < 640; x++) {
          const i = 3 * (640 * y + x);
          const d = menu[i] !== after[i] || menu[i + 1] !== after[i + 1] || menu[i + 2] !== after[i + 2];
          if (d && y >= 335 && y <= 375 && x >= 395) name++;
          else if (d) rest++;
        }
      check(name > 20 && rest < 640 * 480 / 20, `the menu names the chosen map (${name} pixels of the name ` +
        `changed, ${rest} elsewhere)`);
      check(errors.length === 0, 'no console error in the chooser: ' + JSON.stringify(errors));
      await page.close();
    }

    // 5. The settings screen's changes outlive a reload: the file the game
    // reads at start-up comes back from the browser's storage.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      const settings = '/home/web_user/.config/hoverkin/settings.ini';
      await started(page, 3);
      // Right from the game entry to the settings, then the music volume
      // (the first row) one step down, and back to the menu, which saves.
      for (const key of ['ArrowRight', 'Enter']) await page.keyboard.press(key);
      await sleep(200);
      await page.keyboard.press('ArrowLeft');
      await sleep(200);
      await page.keyboard.press('Escape');
      await page.waitForFunction((f) => Module.FS.analyzePath(f).exists, { timeout: 20000 }, settings);
      await stored(page);
      await page.reload();
      await started(page);
      const text = await page.evaluate((f) => Module.FS.analyzePath(f).exists ? Module.FS.readFile(f, { encoding: 'utf8' }) : '',
        settings);
      check(/music_volume = 95\b/.test(text), 'the settings outlive a reload: ' + JSON.stringify(text.split('\n')
        .filter((l) => l.includes('music_volume'))));
      check(errors.length === 0, 'no console error with the settings: ' + JSON.stringify(errors));
      await page.close();
    }

    // 6. The menu's «Открыть запись...», by keys, opens the browser's file
    // picker, and the chosen file plays in the page, which reopens for it.
    const recorded = path.join(scratch, 'browser.hkr');
    if (fs.existsSync(recorded)) {
      const errors = [];
      const page = await open(browser, '', errors);
      await started(page, 2);
      const menu = await canvasRgb(page);
      // The keys only after one more answer from the page, as the click of
      // section 7: sent at once after asking to catch the picker, puppeteer
      // missed the picker now and then, though the page had opened it.
      const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 20000 }),
        page.evaluate('0').then(async () => {
          for (const key of ['ArrowLeft', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
        })]);
      check(await page.evaluate('window.hkPickerOpenedIn') === 'keydown', 'the picker opens inside the key\'s own event: ' +
        await page.evaluate('window.hkPickerOpenedIn'));
      await Promise.all([page.waitForNavigation(), chooser.accept([recorded])]);
      check(new URL(page.url()).searchParams.has('replay'), 'the page reopens to play the replay: ' + page.url());
      await started(page, 10);
      const shown = differing(menu, await canvasRgb(page));
      check(shown >= 640 * 480 / 2, `the replay's match is on the canvas (${shown} pixels differ from the menu)`);
      check(errors.length === 0, 'no console error playing the replay: ' + JSON.stringify(errors));
      await page.close();
    }

    // 7. A bad replay file opened by a click on «Открыть запись...» shows why
    // over the menu. Then the settings screen seats the computer as player 2
    // (by keys); a fake standard pad's A chooses the menu's game entry and its
    // d-pad flies player 1's chopper while the computer flies player 2's with
    // no key held, as the match's replay shows; full screen comes and goes.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await started(page, 3);
      const bad = path.join(scratch, 'bad.hkr');
      fs.writeFileSync(bad, 'not a replay\n');
      // The game's pointer moves twice as far as the mouse: to the top left
      // corner of the screen (the mouse moving within the canvas), then onto
      // the entry (24..214, 381..415), whose rim lights up.
      const box = await (await page.$('#screen')).boundingBox();
      await page.mouse.move(box.x + box.width - 5, box.y + box.height - 5);
      await page.mouse.move(box.x + 5, box.y + 5);
      // A pass adds up the motion since the last, then holds the pointer on
      // the screen: the corner first, in a pass of its own.
      const paints = await page.evaluate('window.hkPaints');
      await page.waitForFunction((n) => window.hkPaints > n + 1, { timeout: 20000 }, paints);
      await page.mouse.move(box.x + 5 + 25, box.y + 5 + 195);
      await page.waitForFunction(() => {
        const [r, g, b] = document.getElementById('screen').getContext('2d').getImageData(30, 381, 1, 1).data;
        return r > 240 && g > 190 && g < 230 && b < 90;
      }, { timeout: 20000 });
      // The click only after one more answer from the page: a click sent at
      // once after asking to catch the picker was missed by puppeteer in
      // about half the runs here, though the page had opened it.
      const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 20000 }),
        page.evaluate('0').then(() => page.mouse.down())]);
      await page.mouse.up();
      check(await page.evaluate('window.hkPickerOpenedIn') === 'mousedown', 'a click on the entry opens the picker ' +
        'inside its own event: ' + await page.evaluate('window.hkPickerOpenedIn'));
      await Promise.all([page.waitForNavigation(), chooser.accept([bad])]);
      await started(page, 3);
      const said = await page.evaluate(() => document.getElementById('message').style.display === 'block' &&
        document.getElementById('message-text').textContent);
      check(typeof said === 'string' && /Запись матча не воспроизводится: .+/.test(said),
        'a bad replay file says why: ' + JSON.stringify(said));
      // And is not kept: not in the page's folder, not in the storage.
      await stored(page);
      const opened = home + '/.local/share/hoverkin/opened.hkr';
      const keptFiles = await storedFiles(page);
      check(!(opened in keptFiles) && !(await page.evaluate((f) => Module.FS.analyzePath(f).exists, opened)),
        'the refused replay file is not kept: ' + JSON.stringify(Object.keys(keptFiles)));

      const fakePad = () => page.evaluate(() => {
        const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
        window.hkPad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
          axes: [0, 0, 0, 0], buttons };
        navigator.getGamepads = () => [window.hkPad, null, null, null];
      });
      await fakePad();
      const pad = (button, down) => page.evaluate((b, d) => {
        hkPad.buttons[b] = { pressed: d, touched: d, value: d ? 1 : 0 };
        hkPad.timestamp = performance.now();
      }, button, down);
      const settings = '/home/web_user/.config/hoverkin/settings.ini';
      // Settings; from its first row up three rows to "Играет", player 2's
      // column, Return: the computer; Escape saves.
      for (const key of ['ArrowRight', 'Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp',
        'ArrowRight', 'Enter', 'Escape']) await page.keyboard.press(key);
      const read = (f) => Module.FS.analyzePath(f).exists ? Module.FS.readFile(f, { encoding: 'utf8' }) : '';
      await page.waitForFunction((f) => Module.FS.analyzePath(f).exists &&
        / computer/.test(Module.FS.readFile(f, { encoding: 'utf8' })), { timeout: 20000 }, settings).catch(() => {});
      const text = await page.evaluate(read, settings);
      check(/player2 = computer\b/.test(text) && /player1 = human\b/.test(text),
        'the settings screen seats the computer: ' + JSON.stringify(text.split('\n').filter((l) => /^player\d =/.test(l))));
      // The page opened again starts with the highlight on the game entry
      // (wherever the menu's layout puts the others), the settings kept:
      // the pad's A there.
      await stored(page);
      await page.reload();
      await started(page, 3);
      await fakePad();
      for (const button of [0]) {
        await pad(button, true);
        await sleep(150);
        await pad(button, false);
        await sleep(150);
      }
      // Held until the page has shown 40 more pictures (about 40 frames),
      // however slowly a busy machine runs it.
      const shown = await page.evaluate('window.hkPaints');
      await pad(12, true);
      await page.waitForFunction((n) => window.hkPaints > n + 40, { timeout: 20000 }, shown);
      await pad(12, false);
      await sleep(300);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await sleep(200);
      const { flights, first, last } = await newestFlights(page, 'pad.hkr');
      check(flights.length > 30 && first[0] && last[0] && last[0].y < first[0].y - 20,
        'the pad flies player 1\'s chopper: ' + JSON.stringify([flights.length, first, last]));
      check(flights.length > 30 && first[1] && last[1] && (last[1].x !== first[1].x || last[1].y !== first[1].y),
        'the computer flies player 2\'s chopper, no key held: ' + JSON.stringify([first && first[1], last && last[1]]));

      // The page's button asks for full screen, Alt+Enter leaves it.
      await page.click('#fullscreen');
      const full = await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage',
        { timeout: 20000 }).then(() => true, () => false);
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      const left = await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 20000 })
        .then(() => true, () => false);
      check(full && left, `full screen by the button, and back by Alt+Enter (${full}, ${left})`);
      check(errors.length === 0, 'no console error with the pad, the computer and full screen: ' + JSON.stringify(errors));
      await page.close();
    }

    // 8. The settings screen's window rows reach the page: the scale caps the
    // canvas's whole-number scale, and a change of «Экран» enters or leaves
    // full screen (the setting read at start-up does not: the page opens in
    // the window whatever it says).
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await page.setViewport({ width: 1400, height: 1100 });
      await started(page, 3);
      const width = () => page.evaluate(() => document.getElementById('screen').style.width);
      const largest = await width();
      const fullAtStart = await page.evaluate(() => document.fullscreenElement !== null);
      // Settings, then down four rows to the scale: one step right is 1x, one
      // back is the largest again.
      for (const key of ['ArrowRight', 'Enter']) await page.keyboard.press(key);
      await sleep(250);
      for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']) await page.keyboard.press(key);
      await page.keyboard.press('ArrowRight');
      await sleep(250);
      const one = await width();
      await page.keyboard.press('ArrowLeft');
      await sleep(250);
      const back = await width();
      check(largest === '1280px' && one === '640px' && back === '1280px',
        `the scale row scales the canvas: largest ${largest}, 1x ${one}, largest again ${back}`);
      // Up to «Экран»: the row shows the page in the window, so one step
      // enters full screen, the next leaves it.
      const isFull = () => page.evaluate(() => document.fullscreenElement !== null && document.fullscreenElement.id === 'stage');
      const fullIs = (want) => page.waitForFunction((w) => (document.fullscreenElement !== null) === w, { timeout: 20000 }, want)
        .then(() => true, () => false);
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowRight');
      const entered = await fullIs(true);
      await page.keyboard.press('ArrowRight');
      const left = await fullIs(false);
      check(!fullAtStart && entered && left,
        `the screen row enters and leaves full screen at one step each (at start ${fullAtStart}, entered ${entered}, ` +
        `left ${left})`);

      // The row shows the page's real state, whatever the setting said: the
      // runner's settings screen (highlight on the scale row) with «Экран»
      // as the page is, before and after the page's own button and keys.
      // (Right from the game entry is the settings entry, in the runner's
      // menu as in the page's.)
      const keys = [[0, 'key 0x27'], [1, 'key RETURN'],
        [6, 'key 0x28'], [7, 'key 0x28'], [8, 'key 0x28'], [9, 'key 0x28']];
      const fullShot = simShot(keys, 13, 'row-full');
      const windowShot = simShot(keys.concat([[13, 'key 0x26'], [14, 'key 0x27'], [15, 'key 0x28']]), 19, 'row-window');
      // The row's value, and none of the rows around it.
      const row = (rgb) => {
        const out = [];
        for (let y = 141; y < 161; y++) out.push(rgb.subarray(3 * (640 * y + 300), 3 * (640 * y + 640)));
        return Buffer.concat(out);
      };
      check(differing(row(fullShot), row(windowShot)) > 50, 'the two states of the row differ in the runner (' +
        differing(row(fullShot), row(windowShot)) + ' pixels)');
      const rowShows = async (shot) => {
        let off = -1;
        for (let i = 0; i < 30 && off !== 0; i++) {
          if (i) await sleep(100);
          off = differing(row(await canvasRgb(page)), row(shot));
        }
        return off;
      };
      await page.keyboard.press('ArrowDown');
      const inWindow = await rowShows(windowShot);
      await page.click('#fullscreen');
      const full = (await fullIs(true)) ? await rowShows(fullShot) : -1;
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      const again = (await fullIs(false)) ? await rowShows(windowShot) : -1;
      check(inWindow === 0 && full === 0 && again === 0, 'the screen row shows the real state: «В окне» in the window ' +
        `(${inWindow} pixels off), full screen by the button (${full} off), the window again by Alt+Enter (${again} off)`);
      check(errors.length === 0, 'no console error with the window rows: ' + JSON.stringify(errors));
      await page.close();
    }

    // 9. Two pages of the game at once, on the same origin: each saves its
    // settings and a replay, and neither loses what the other saved. Each
    // page hears the other's files (its copy of the settings, read again, is
    // what it saves next), and a page opened afterwards has them all.
    {
      const errors = [];
      // Tabs of one window: the one in front runs, the other is hidden.
      const a = await open(browser, '', errors);
      const b = await open(browser, '', errors);
      await a.bringToFront();
      await started(a, 3);
      await b.bringToFront();
      await started(b, 3);
      const has = async (page, name) => {
        for (let i = 0; i < 50; i++) {
          if ((await replayNames(page)).includes(name)) return true;
          await sleep(100);
        }
        return false;
      };
      const reach = async (page, want) => {
        let v = null;
        for (let i = 0; i < 50; i++) {
          v = await volumes(page);
          if (v.music === want.music && v.effects === want.effects) return true;
          await sleep(100);
        }
        console.log('      volumes: ' + JSON.stringify(v) + ', wanted ' + JSON.stringify(want));
        return false;
      };
      await a.bringToFront();
      const fromA = await playMatch(a);
      check(fromA !== '' && await has(b, fromA), `page A keeps a replay, and page B has it: ${fromA}`);
      // Replays are named by the second their match ends in: B's ends later.
      const next = (Math.floor(Date.now() / 1000) + 1) * 1000;
      await b.bringToFront();
      await b.waitForFunction((t) => Date.now() >= t, { timeout: 20000, polling: 50 }, next);
      const fromB = await playMatch(b);
      check(fromB !== '' && fromB !== fromA && await has(a, fromB) && await has(b, fromA),
        `page B keeps a replay, and page A has it: ${fromB}; B still has A's`);
      const v0 = await volumes(a);
      const v1 = { music: v0.music - 5, effects: v0.effects };
      const v2 = { music: v0.music - 5, effects: v0.effects - 5 };
      await a.bringToFront();
      await volumeStepDown(a, 0);
      check(await reach(a, v1) && await reach(b, v1), 'page A saves its music volume, and page B has it');
      await b.bringToFront();
      await volumeStepDown(b, 1);
      check(await reach(b, v2) && await reach(a, v2), 'page B saves its effects volume, keeping A\'s music volume; ' +
        'page A has both');
      await stored(a);
      await stored(b);
      const c = await open(browser, '', errors);
      await started(c);
      const names = await replayNames(c);
      const kept = await storedFiles(c);
      check(names.includes(fromA) && names.includes(fromB) && await reach(c, v2) &&
        [fromA, fromB].every((n) => (replayFolder + '/' + n) in kept),
      'a page opened afterwards has both pages\' replays and settings');
      check(errors.length === 0, 'no console error with two pages: ' + JSON.stringify(errors));
      for (const p of [a, b, c]) await p.close();
    }

    // 10. A page hidden in the middle of a match keeps the match so far; the
    // match goes on when it comes back, and its whole replay then replaces
    // that one. A reload in the middle of a match keeps the match so far, as
    // closing the desktop window does. Both replays the runner verifies.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await started(page, 3);
      const first = await replayNames(page);
      const flying = await startMatch(page);
      await page.keyboard.down('KeyW');
      await sleep(300);
      await page.keyboard.up('KeyW');
      // Hidden as a tab switched away from is (a real switch also takes the
      // focus, which headless Chromium does not give back).
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.visibilityState;
      });
      await page.waitForFunction((folder, n) => Module.FS.analyzePath(folder).exists &&
        Module.FS.readdir(folder).filter((f) => f.endsWith('.hkr')).length > n, { timeout: 20000, polling: 100 },
      replayFolder, first.length).catch(() => {});
      const hidden = (await replayNames(page)).filter((n) => !first.includes(n));
      const soFar = hidden.length === 1 ? await verifyReplay(page, hidden[0]) : 'no replay';
      // Its size now: the match may end and replace it as soon as Escape is in.
      const sizeSoFar = hidden.length === 1 ? await page.evaluate((f) => Module.FS.stat(f).size, replayFolder + '/' + hidden[0])
        : 0;
      await page.keyboard.down('KeyW');
      await sleep(300);
      await page.keyboard.up('KeyW');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      if (hidden.length === 1) {
        await page.waitForFunction((f, size) => !Module.FS.analyzePath(f).exists || Module.FS.stat(f).size !== size,
          { timeout: 20000 }, replayFolder + '/' + hidden[0], sizeSoFar).catch(() => {});
      }
      const whole = (await replayNames(page)).filter((n) => !first.includes(n));
      const all = whole.length === 1 ? await verifyReplay(page, whole[0]) : 'no single replay';
      check(flying && typeof soFar === 'number' && soFar > 5 && typeof all === 'number' && all > soFar,
        `a page hidden mid-match keeps it so far (${JSON.stringify(hidden)}, ${soFar} frames), and the whole match ` +
        `replaces it (${JSON.stringify(whole)}, ${all} frames)`);

      const before = await replayNames(page);
      const on = await startMatch(page);
      await page.keyboard.down('KeyW');
      await sleep(300);
      await page.keyboard.up('KeyW');
      await page.reload();
      await started(page);
      const added = (await replayNames(page)).filter((n) => !before.includes(n));
      const frames = added.length === 1 ? await verifyReplay(page, added[0]) : 'no replay';
      check(on && typeof frames === 'number' && frames > 5, 'a reload mid-match keeps the match: ' +
        JSON.stringify(added) + ', ' + frames + ' frames');
      check(errors.length === 0, 'no console error with the reload: ' + JSON.stringify(errors));
      await page.close();
    }

    // 11. The replays kept are capped, in the storage as in the page's
    // folder: the newest 100, and no more than 50 MB in all.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await started(page, 3);
      const real = await replayNames(page);
      const keptReplays = async () => {
        const files = await storedFiles(page);
        const out = {};
        for (const [p, size] of Object.entries(files))
          if (p.startsWith(replayFolder + '/') && p.endsWith('.hkr')) out[p.substring(replayFolder.length + 1)] = size;
        return out;
      };
      // 120 small ones, older than any real one.
      const small = Array.from({ length: 120 }, (_, i) => '1999-01-01_00-00-' + String(i).padStart(3, '0') + '_Cap.hkr');
      await page.evaluate((folder, names) => {
        Module.FS.mkdirTree(folder);
        for (const n of names) Module.FS.writeFile(folder + '/' + n, new Uint8Array(1000));
      }, replayFolder, small);
      await stored(page);
      const newest = real.concat(small).sort().slice(-100);
      let kept = await keptReplays();
      check(JSON.stringify(Object.keys(kept).sort()) === JSON.stringify(newest) &&
        JSON.stringify(await replayNames(page)) === JSON.stringify(newest),
      `the newest 100 replays stay (${Object.keys(kept).length} stored, ${(await replayNames(page)).length} in the page)`);
      // Three of 20 MB, newer than all: the oldest of them goes.
      const big = ['2100-01-01_00-00-01_Big.hkr', '2100-01-01_00-00-02_Big.hkr', '2100-01-01_00-00-03_Big.hkr'];
      await page.evaluate((folder, names) => {
        for (const n of names) Module.FS.writeFile(folder + '/' + n, new Uint8Array(20 * 1024 * 1024));
      }, replayFolder, big);
      await stored(page);
      kept = await keptReplays();
      const total = Object.values(kept).reduce((x, y) => x + y, 0);
      const inPage = await replayNames(page);
      check(!(big[0] in kept) && big[1] in kept && big[2] in kept && total <= 50 * 1024 * 1024 &&
        Object.keys(kept).length <= 100 && JSON.stringify(inPage) === JSON.stringify(Object.keys(kept).sort()),
      `at most 50 MB of replays stay: ${(total / 1048576).toFixed(2)} MB in ${Object.keys(kept).length} files, ` +
        `the oldest large one gone (${!(big[0] in kept)})`);
      // The made-up files go again.
      await page.evaluate((folder, names) => {
        for (const n of names) if (Module.FS.analyzePath(folder + '/' + n).exists) Module.FS.unlink(folder + '/' + n);
      }, replayFolder, small.concat(big));
      await stored(page);
      kept = await keptReplays();
      check(Object.keys(kept).every((n) => real.includes(n)), 'a removed file leaves the storage too: ' +
        Object.keys(kept).length + ' left');
      check(errors.length === 0, 'no console error with the caps: ' + JSON.stringify(errors));
      await page.close();
    }

    // 12. A browser without WebAssembly: the page says so, and loads nothing
    // of the game.
    {
      const errors = [];
      const page = await open(browser, '', errors, () => { delete window.WebAssembly; });
      const shown = await page.waitForFunction(() => document.getElementById('message').style.display === 'block',
        { timeout: 20000 }).then(() => true, () => false);
      const state = await page.evaluate(() => ({
        text: document.getElementById('message-text').textContent,
        loading: document.getElementById('loading').style.display,
        loaded: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /hoverkin\./.test(n)),
      }));
      check(shown && /WebAssembly/.test(state.text) && state.loading === 'none' && state.loaded.length === 0 &&
        errors.length === 0, 'without WebAssembly the page says so: ' + JSON.stringify(state) + ' ' + JSON.stringify(errors));
      await page.close();
    }

    // 13. Without IndexedDB, or with access to it refused, or with every
    // write refused, the game plays (a match, the settings saved) and says
    // once that nothing will be kept (at start-up, or at the first write).
    const noStorage = [
      ['no IndexedDB', () => { Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }); }],
      ['writes refused', () => {
        IDBObjectStore.prototype.put = function () { throw new DOMException('The quota is used up.', 'QuotaExceededError'); };
      }],
      ['access denied', () => {
        Object.defineProperty(window, 'indexedDB', { configurable: true,
          get() { throw new DOMException('The user denied permission to access the database.', 'SecurityError'); } });
      }],
      ['open refused', () => {
        IDBFactory.prototype.open = function () {
          const request = {};
          setTimeout(() => {
            request.error = new DOMException('refused', 'UnknownError');
            if (request.onerror) request.onerror({ target: request });
          }, 0);
          return request;
        };
      }],
    ];
    for (const [name, takeAway] of noStorage) {
      const errors = [];
      const page = await open(browser, '', errors, takeAway);
      await started(page, 3);
      const notice = await page.evaluate(() => (window.hkMessagesShown || []).slice());
      const played = await playMatch(page);
      const v = await volumes(page);
      await volumeStepDown(page, 0);
      await page.waitForFunction((f) => Module.FS.analyzePath(f).exists, { timeout: 20000 }, settingsFile).catch(() => {});
      const saved = (await volumes(page)).music === v.music - 5;
      const said = await page.evaluate(() => (window.hkMessagesShown || []).slice());
      const atStart = name !== 'writes refused';
      check(notice.length === (atStart ? 1 : 0) && said.length === 1 && /не сохран/.test(said[0]) && played !== '' &&
        saved && errors.length === 0, `${name}: the game plays (replay ${played}, settings saved ${saved}) and says ` +
        `once that nothing is kept (${notice.length} at start-up): ` + JSON.stringify(said) + ' ' + JSON.stringify(errors));
      await page.close();
    }

    // 14. A file larger than all the replays the storage keeps is refused
    // from the picker, before it is kept.
    {
      const errors = [];
      const page = await open(browser, '', errors);
      await started(page, 3);
      const large = path.join(scratch, 'large.hkr');
      fs.writeFileSync(large, Buffer.alloc(50 * 1024 * 1024 + 1));
      // The keys only after one more answer from the page, as in section 6.
      const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 20000 }),
        page.evaluate('0').then(async () => {
          for (const key of ['ArrowLeft', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
        })]);
      await chooser.accept([large]);
      const shown = await page.waitForFunction(() => /слишком велик/.test(document.getElementById('message-text').textContent),
        { timeout: 30000 }).then(() => true, () => false);
      await stored(page);
      const opened = home + '/.local/share/hoverkin/opened.hkr';
      const kept = await storedFiles(page);
      check(shown && !new URL(page.url()).searchParams.has('replay') && !(opened in kept), 'a file over 50 MB is ' +
        'refused and not kept: ' + JSON.stringify(await page.evaluate(() => document.getElementById('message-text').textContent)));
      fs.unlinkSync(large);
      check(errors.length === 0, 'no console error with the large file: ' + JSON.stringify(errors));
      await page.close();
    }

    // 15. Small windows and phones. The canvas fits any window, below 1x
    // too, keeping its proportions. On a phone held upright the page asks to
    // turn it; held across, taps on the menu's buttons press them, the
    // computer plays player 2, and the on-screen stick and fire buttons fly
    // player 1, two fingers at once.
    {
      const errors = [];
      const fits = async (page, w, h) => page.evaluate((w, h) => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
          inside: r.left >= 0 && r.top >= 0 && r.right <= w + 0.5 && r.bottom <= h + 0.5,
          proportions: Math.abs(r.width * 3 - r.height * 4) < 4 };
      }, w, h);
      const page = await open(browser, '', errors);
      const sizes = [[640, 480], [500, 360], [1000, 700]];
      const seen = [];
      for (const [w, h] of sizes) {
        await page.setViewport({ width: w, height: h });
        await started(page, 3);
        await page.waitForFunction((w) => innerWidth === w, { timeout: 20000 }, w);
        seen.push(Object.assign({ w, h }, await fits(page, w, h)));
      }
      check(seen.every((f) => f.inside && f.proportions) && seen[0].width === 640 && seen[1].width < 640,
        'the canvas fits the window, whole, below 1x too: ' + JSON.stringify(seen.map((f) =>
          `${f.w}x${f.h}: ${f.width.toFixed(0)}x${f.height.toFixed(0)} at ${f.left.toFixed(0)},${f.top.toFixed(0)}`)));
      await page.close();

      // A phone, in a context of its own (no settings kept yet).
      const context = await browser.createBrowserContext();
      const phone = await context.newPage();
      phone.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
      phone.on('pageerror', (e) => errors.push(e.message));
      await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
      await phone.goto(url);
      await started(phone, 3);
      const upright = await phone.evaluate(() => {
        const r = document.getElementById('rotate');
        return !r.hidden && getComputedStyle(r).display !== 'none' ? r.textContent.trim() : '';
      });
      check(upright === 'Поверните телефон', 'a phone held upright is asked to turn: ' + JSON.stringify(upright));
      await phone.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, isLandscape: true });
      await phone.waitForFunction(() => innerWidth === 844 && document.getElementById('rotate').hidden, { timeout: 20000 })
        .catch(() => {});
      const across = await fits(phone, 844, 390);
      const turned = await phone.evaluate(() => document.getElementById('rotate').hidden);
      check(turned && across.inside && across.proportions && across.height === 390,
        `held across it plays, the picture fitting: ${across.width}x${across.height}, notice gone ${turned}`);

      // A tap on «ИГРА», where the runner has it on the screen.
      const buttons = menuButtons();
      const toPage = (p) => ({ x: across.left + p.x * across.width / 640, y: across.top + p.y * across.height / 480 });
      const menu = await canvasRgb(phone);
      const tapAt = toPage(buttons.play);
      await phone.touchscreen.tap(tapAt.x, tapAt.y);
      let changed = 0;
      for (let i = 0; i < 50 && changed < 640 * 480 / 2; i++) {
        await sleep(100);
        changed = differing(menu, await canvasRgb(phone));
      }
      const shown = await phone.waitForFunction(() => !document.getElementById('touch').hidden, { timeout: 20000 })
        .then(() => true, () => false);
      check(changed >= 640 * 480 / 2 && shown, `a tap on the game button starts a match (${changed} pixels changed), ` +
        `with the on-screen controls (${shown})`);

      // Two fingers: the stick pushed up and the gun held, then lifted.
      const cdp = await phone.createCDPSession();
      const place = await phone.evaluate(() => {
        const centre = (id) => {
          const r = document.querySelector(id).getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2, r: r.width / 2 };
        };
        return { stick: centre('#stick'), gun: centre('[data-fire="1"]') };
      });
      const up = { x: place.stick.x, y: place.stick.y - place.stick.r * 0.9, id: 1 };
      const gun = { x: place.gun.x, y: place.gun.y, id: 2 };
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [up] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [up, gun] });
      const paints = await phone.evaluate('window.hkPaints');
      await phone.waitForFunction((n) => window.hkPaints > n + 40, { timeout: 30000 }, paints);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      // ✕ twice: the question, then leaving the match (its replay kept).
      const leave = await phone.evaluate(() => {
        const r = document.querySelector('[data-key="Escape"]').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await phone.touchscreen.tap(leave.x, leave.y);
      await sleep(100);
      await phone.touchscreen.tap(leave.x, leave.y);
      await phone.waitForFunction((folder) => Module.FS.analyzePath(folder).exists &&
        Module.FS.readdir(folder).some((f) => f.endsWith('.hkr')), { timeout: 20000 }, replayFolder).catch(() => {});
      const { file, flights, first, last } = await newestFlights(phone, 'touch.hkr');
      check(flights.length > 30 && first[0] && last[0] && last[0].y < first[0].y - 20,
        'the stick flies player 1\'s chopper up: ' + JSON.stringify([flights.length, first, last]));
      check(flights.length > 30 && replaySounds(file, 'GunSound'), 'the gun button fires, with the stick held');
      check(flights.length > 30 && first[1] && last[1] && (last[1].x !== first[1].x || last[1].y !== first[1].y),
        'the computer flies player 2\'s chopper on the phone: ' + JSON.stringify([first && first[1], last && last[1]]));
      const off = await phone.evaluate(() => document.getElementById('touch').hidden);
      check(off, 'the on-screen controls go with the match');

      // ВЫХОД: the title with «Играть снова», which starts the game again.
      const exitAt = toPage(buttons.exit);
      await phone.touchscreen.tap(exitAt.x, exitAt.y);
      const title = await phone.waitForFunction(() => {
        const again = document.getElementById('again');
        return !again.hidden && getComputedStyle(again).display !== 'none' && document.getElementById('again-button').textContent;
      }, { timeout: 20000 }).then((h) => h.jsonValue(), () => '');
      let again = false;
      if (title) {
        const at = await phone.evaluate(() => {
          const r = document.getElementById('again-button').getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        });
        await Promise.all([phone.waitForNavigation(), phone.touchscreen.tap(at.x, at.y)]);
        again = await started(phone, 3).then(() => true, () => false);
      }
      check(title === 'Играть снова' && again, `ВЫХОД shows the title with ${JSON.stringify(title)}, and it plays again ` +
        `(${again})`);
      check(errors.length === 0, 'no console error on small windows and the phone: ' + JSON.stringify(errors));
      await context.close();
    }

    // 16. Offline: after one visit, with the network gone (the server
    // stopped and the page offline), a reload reaches the menu and plays.
    // A new build, on the next visit, replaces the copy.
    {
      const errors = [];
      const folder = path.join(scratch, 'site');
      fs.cpSync(path.join(process.env.HK_BUILD, 'web'), folder, { recursive: true });
      let site = await serveCopy(folder);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      page.on('pageerror', (e) => errors.push(e.message));
      await page.setViewport({ width: 1000, height: 700 });
      await page.goto(site.url);
      await started(page, 3);
      // Installing and link previews: the manifest, its icons and the
      // preview picture as the page names them.
      const install = await page.evaluate(async () => {
        const size = (src) => new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(img.naturalWidth + 'x' + img.naturalHeight);
          img.onerror = () => resolve('none');
          img.src = src;
        });
        const manifest = await (await fetch(document.querySelector('link[rel="manifest"]').href)).json();
        const meta = (p) => (document.querySelector(`meta[property="${p}"]`) || {}).content || '';
        return { name: manifest.name, display: manifest.display, orientation: manifest.orientation,
          icons: await Promise.all(manifest.icons.map((i) => size(i.src).then((s) => s === i.sizes))),
          title: meta('og:title'), description: meta('og:description'), image: await size(meta('og:image')) };
      });
      check(install.name === 'Hoverkin' && install.display === 'fullscreen' && install.orientation === 'landscape' &&
        install.icons.length === 2 && install.icons.every((ok) => ok) && /Hoverkin/.test(install.title) &&
        install.description.length > 20 && install.image === '640x480', 'the manifest, its icons and the link ' +
        'preview: ' + JSON.stringify(install));
      const ready = await page.waitForFunction('window.hkOfflineReady', { timeout: 30000 }).then(() => true, () => false);
      const kept = () => page.evaluate(async () => {
        const names = await caches.keys();
        const out = {};
        for (const n of names) out[n] = (await (await caches.open(n)).keys()).length;
        return out;
      });
      const before = await kept();
      await site.stop();
      await page.setOfflineMode(true);
      await page.reload();
      await started(page, 3);
      const offlineMenu = await canvasRgb(page);
      let lit = 0;
      for (let i = 0; i < offlineMenu.length; i += 3) if (offlineMenu[i] + offlineMenu[i + 1] + offlineMenu[i + 2] > 0) lit++;
      const plays = await startMatch(page);
      const music = await page.waitForFunction('window.hkMusicArrived', { timeout: 30000 }).then(() => true, () => false);
      check(ready && lit > 640 * 480 / 20 && plays && music, `offline, a reload reaches the menu (${lit} lit pixels) and ` +
        `plays (${plays}), with its music (${music}); kept: ${JSON.stringify(before)}`);

      // The next build: another version in the page and the offline copy.
      await page.setOfflineMode(false);
      const old = /name="hk-version" content="([0-9a-f]+)"/.exec(fs.readFileSync(path.join(folder, 'index.html'), 'utf8'))[1];
      const next = 'ffff' + old.substring(4);
      for (const name of ['index.html', 'sw.js']) {
        const f = path.join(folder, name);
        fs.writeFileSync(f, fs.readFileSync(f, 'utf8').split(old).join(next));
        fs.rmSync(f + '.gz', { force: true });
      }
      site = await serveCopy(folder, site.port);
      await page.goto(site.url);
      await started(page, 3);
      await page.waitForFunction((v) => caches.has('hoverkin-' + v), { timeout: 30000 }, next).catch(() => {});
      await page.waitForFunction((v) => caches.keys().then((k) => k.length === 1), { timeout: 30000 }, next).catch(() => {});
      const after = await page.evaluate(() => caches.keys());
      await site.stop();
      check(JSON.stringify(after) === JSON.stringify(['hoverkin-' + next]),
        `a new build replaces the offline copy on the next visit: ${JSON.stringify(Object.keys(before))} -> ` +
        JSON.stringify(after));
      check(errors.length === 0, 'no page error offline: ' + JSON.stringify(errors));
      await context.close();
    }
  } finally {
    await browser.close();
  }
  console.log(failures ? `${failures} check(s) failed` : 'all browser checks passed');
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
