// Rooms from the page, through the hoverkin-server that serves it (the
// page's WebSocket, always relayed), against the native runner in headless
// Chromium: a page hosts a room and a runner joins by its code; a runner
// hosts and a page joins by the ?room= link while a second page watches by
// ?watch=. Each match is played to its agreed end: no desync, both replays
// verify in the runner and are the same bytes, and the watching page plays
// the whole match to its end. Every wait is for a condition, under one
// generous limit.
'use strict';
const puppeteer = require('puppeteer-core');
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const url = process.env.HK_URL;
const sim = process.env.HK_SIM;
const game = process.env.HK_GAME;
const scratch = process.env.HK_SCRATCH;
const server = new URL(url).host;
// A busy two-core machine gets all of it; a quiet one needs a few seconds.
const kPatience = 90000;
let failures = 0;

function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

// Until `test()` holds (polled), or the patience ends.
async function until(test, what) {
  const end = Date.now() + kPatience;
  for (;;) {
    const got = await test();
    if (got) return got;
    if (Date.now() > end) throw new Error('waited in vain: ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The runner's trace lines so far.
function trace(file) {
  try {
    return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.endsWith('}')).map((l) => JSON.parse(l));
  } catch (e) {
    return [];
  }
}
const lastNet = (file) => { const t = trace(file); return t.length && t[t.length - 1].net ? t[t.length - 1].net : null; };

// A runner in the room: its script, trace and replay under `name`.
function runner(name, args, script, passes) {
  const scriptFile = path.join(scratch, name + '.txt');
  fs.writeFileSync(scriptFile, script.join('\n') + '\n');
  const files = { trace: path.join(scratch, name + '.jsonl'), replay: path.join(scratch, name + '.hkr'),
                  err: path.join(scratch, name + '.err') };
  const child = spawn(sim, [...args, '--script', scriptFile, '--passes', String(passes), '--trace', files.trace,
    '--record', files.replay], { cwd: game, stdio: ['ignore', 'ignore', fs.openSync(files.err, 'w')] });
  files.exit = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  files.child = child;
  return files;
}

async function open(browser, query, log) {
  const page = await browser.newPage();
  page.on('console', (m) => {
    log.push(m.text());
    if (process.env.HK_VERBOSE) console.log('page: ' + m.text());
  });
  page.on('pageerror', (e) => log.push('error: ' + e.message));
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(url + query);
  await page.waitForFunction('window.Module && Module.hkStarted', { timeout: kPatience });
  await page.focus('#screen');
  return page;
}

// The newest replay the page kept, as bytes, once there is one newer than `before`.
async function pageReplay(page, before) {
  const b64 = await until(() => page.evaluate((known) => {
    const folder = '/home/web_user/.local/share/hoverkin/replays';
    let names = [];
    try { names = Module.FS.readdir(folder).filter((n) => n.endsWith('.hkr')).sort(); } catch (e) { return null; }
    const fresh = names.filter((n) => !known.includes(n));
    if (!fresh.length) return null;
    const bytes = Module.FS.readFile(folder + '/' + fresh[fresh.length - 1]);
    let s = '';
    for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  }, before), 'the page keeps its replay');
  return Buffer.from(b64, 'base64');
}
const keptReplays = (page) => page.evaluate(() => {
  try { return Module.FS.readdir('/home/web_user/.local/share/hoverkin/replays'); } catch (e) { return []; }
});

// Both replays verify in the runner and are the same match, byte for byte.
function sameMatch(name, pageBytes, runnerFile) {
  const pageFile = path.join(scratch, name + '-page.hkr');
  fs.writeFileSync(pageFile, pageBytes);
  for (const [who, file] of [['page', pageFile], ['runner', runnerFile]]) {
    const r = spawnSync(sim, ['--replay', file, '--verify', '--trace', '/dev/null'], { cwd: game, encoding: 'utf8' });
    const frames = parseInt((/verified: (\d+) frames/.exec(r.stderr) || [0, 0])[1], 10);
    check(r.status === 0 && frames > 80, `${name}: the ${who}'s replay verifies (${frames} frames)`);
  }
  check(fs.existsSync(runnerFile) && Buffer.compare(pageBytes, fs.readFileSync(runnerFile)) === 0,
    `${name}: the page's and the runner's replays are the same match`);
}

function noDesync(name, files) {
  const net = lastNet(files.trace);
  check(net && net.desyncs === 0 && net.path === 'relay', `${name}: the runner went through the relay, 0 desyncs`);
}

// Each player's page in a browser of its own: a page in a tab behind
// another gets no animation frames, as in any browser.
const launch = () => puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--mute-audio'] });

(async () => {
  const browser = await launch();
  const second = await launch();
  try {
    // 1. The page hosts a room; the runner joins by the code the page shows.
    {
      const log = [];
      const page = await open(browser, '', log);
      const before = await keptReplays(page);
      // Up from ИГРА to «Записи», right to the online button; its first row makes a room.
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      const code = await until(() => {
        const line = log.find((l) => /room [A-Z2-9]{6}$/.test(l));
        return line && line.slice(-6);
      }, 'the page shows a room code');
      const link = await page.evaluate((c) => Module.hkRoomLink(c), code);
      check(link.endsWith('?room=' + code), 'the host sees the link ' + link);
      const joiner = runner('page-hosts-join', ['--room-join', `${server}/${code}`],
        ['12 down LEFT NUMPAD7', '35 up LEFT', '45 down UP', '65 up UP NUMPAD7'], 900);
      // Connected (the page says so in its log): its menu is back with ИГРА
      // chosen, which starts the match on both.
      await until(() => log.some((l) => l.endsWith(`room ${code}: playing, relay`)), 'the page meets the runner');
      await page.keyboard.press('Enter');
      await until(() => trace(joiner.trace).some((l) => l.in_game), 'the match starts');
      await page.keyboard.down('KeyD');
      await until(() => { const n = lastNet(joiner.trace); return n && n.confirmed_frame >= 60; }, 'frame 60');
      await page.keyboard.up('KeyD');
      await page.keyboard.down('KeyW');
      await page.keyboard.down('KeyY');
      await until(() => { const n = lastNet(joiner.trace); return n && n.confirmed_frame >= 150; }, 'frame 150');
      await page.keyboard.up('KeyW');
      await page.keyboard.up('KeyY');
      // Escape asks, a second Escape leaves: both end on the same frame.
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await until(() => { const t = trace(joiner.trace); return t.length && t[t.length - 1].in_menu; }, 'the match ends');
      const replay = await pageReplay(page, before);
      joiner.child.kill('SIGTERM');
      await joiner.exit;
      noDesync('page hosts', joiner);
      check(!log.some((l) => /desync|differ/i.test(l)), 'page hosts: the page saw no desync');
      sameMatch('page hosts', replay, joiner.replay);
      await page.close();
    }

    // 2. The runner hosts; a page joins by the link, and a second page watches.
    {
      // The runner waits 10 s for its joiner: the page is loaded once
      // before (its code compiled and cached), then opened by the link.
      const log = [];
      const page = await open(browser, '', log);
      const host = runner('runner-hosts', ['--room-host', server],
        ['5 start-match', '10 down D Y', '30 up D', '40 down W', '60 up W Y', '70 down A U', '90 up A U',
         '100 down S I', '110 up S I', '120 down D Y', '150 up D Y', '230 key ESCAPE'], 330);
      const code = await until(() => (/room ([A-Z2-9]{6})/.exec(fs.readFileSync(host.err, 'utf8')) || [])[1],
        'the runner prints its code');
      await page.goto(url + '?room=' + code);
      await page.waitForFunction('window.Module && Module.hkStarted', { timeout: kPatience });
      await page.focus('#screen');
      const before = await keptReplays(page);
      await until(() => log.some((l) => l.endsWith(`room ${code}: playing, relay`)), 'the page joins by the link');
      const watchLog = [];
      const watcher = await open(second, '?watch=' + code, watchLog);
      await until(() => { const n = lastNet(host.trace); return n && n.confirmed_frame >= 30; }, 'the match runs');
      await page.keyboard.down('ArrowLeft');
      await until(() => { const n = lastNet(host.trace); return n && n.confirmed_frame >= 90; }, 'frame 90');
      await page.keyboard.up('ArrowLeft');
      const code2 = await host.exit;
      check(code2 === 0, `runner hosts: the runner ends with 0 (${code2}: ${fs.readFileSync(host.err, 'utf8').trim()})`);
      noDesync('runner hosts', host);
      const t = trace(host.trace);
      check(t.length && t[t.length - 1].in_menu, 'runner hosts: the match ended');
      const net = lastNet(host.trace);
      check(net && net.watchers >= 1, 'runner hosts: the runner saw the page watch');
      sameMatch('runner hosts', await pageReplay(page, before), host.replay);
      // The watching page played the match to its end and went back to the menu.
      const frames = await until(() => {
        const line = watchLog.find((l) => /watched the match to its end, \d+ frames/.test(l));
        return line && parseInt(/(\d+) frames/.exec(line)[1], 10);
      }, 'the watcher sees the end');
      const verified = spawnSync(sim, ['--replay', host.replay, '--verify', '--trace', '/dev/null'],
        { cwd: game, encoding: 'utf8' });
      const total = parseInt((/verified: (\d+) frames/.exec(verified.stderr) || [0, -1])[1], 10);
      check(frames === total, `a second page watched all ${frames} of the match's ${total} frames`);
      await watcher.close();
      await page.close();
    }
  } catch (e) {
    check(false, 'online test: ' + (e.stack || e));
  } finally {
    await browser.close();
    await second.close();
  }
  console.log(failures ? `${failures} FAILED` : 'all passed');
  process.exit(failures ? 1 : 0);
})();
