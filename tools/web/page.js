// The page around the game: the game folder's packs (the menu's first, the
// music after), loading bar, the canvas scaled to the window, touch, full
// screen, sound once the player presses a key or clicks, messages, the home
// folder kept in the browser's storage (storage.js), replay files in and out,
// and the offline copy (sw.js).
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  // ?step: the test drives passes itself with a fixed clock (no storage, no
  // sound), so its pages equal the runner's.
  const stepped = params.has('step');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const image = ctx.createImageData(640, 480);
  const bar = document.getElementById('bar');
  const home = '/home/web_user';
  // The build's version (build.sh writes it in): every file is asked for
  // with it, so the offline copy of one build never answers for another.
  const version = (document.querySelector('meta[name="hk-version"]') || {}).content || '';
  const versioned = (name) => (/^[0-9a-f]+$/.test(version) ? name + '?v=' + version : name);
  const unzips = typeof DecompressionStream === 'function';
  // The page's own words, in the game's language: the game tells it
  // (hkLanguage, from its settings) and the page keeps the last it was told
  // for its next opening, before the game runs; Russian until then.
  // Each text as [Russian, English].
  const pageTexts = {
    title: ['Hoverkin — дуэль вертолётов', 'Hoverkin — a helicopter duel'],
    help: ['Игрок 1: <kbd>W</kbd><kbd>A</kbd><kbd>S</kbd><kbd>D</kbd> полёт, <kbd>Y</kbd> пушка, <kbd>U</kbd> ракета, ' +
      '<kbd>I</kbd> бомба · Игрок 2: стрелки — полёт, на цифровой клавиатуре <kbd>7</kbd> пушка, <kbd>8</kbd> ракета, ' +
      '<kbd>9</kbd> бомба · <kbd>Enter</kbd> — начать матч, <kbd>P</kbd> — пауза, <kbd>Esc</kbd> — выйти из матча',
    'Player 1: <kbd>W</kbd><kbd>A</kbd><kbd>S</kbd><kbd>D</kbd> fly, <kbd>Y</kbd> gun, <kbd>U</kbd> rocket, ' +
      '<kbd>I</kbd> bomb · Player 2: arrows — fly, on the number pad <kbd>7</kbd> gun, <kbd>8</kbd> rocket, ' +
      '<kbd>9</kbd> bomb · <kbd>Enter</kbd> — start a match, <kbd>P</kbd> — pause, <kbd>Esc</kbd> — leave the match'],
    fullscreen: ['Во весь экран (Alt+Enter)', 'Full screen (Alt+Enter)'],
    download: ['Скачать последнюю запись', 'Download the newest replay'],
    open: ['Открыть запись…', 'Open a replay…'],
    again: ['Играть снова', 'Play again'],
    rotate: ['Поверните телефон', 'Turn the phone sideways'],
    gun: ['Пушка', 'Gun'],
    rocket: ['Ракета', 'Rocket'],
    bomb: ['Бомба', 'Bomb'],
    noStorage: ['Браузер не даёт странице своё хранилище (IndexedDB): играть можно, но настройки и записи ' +
      'матчей не сохранятся после закрытия страницы.',
    'The browser gives the page no storage of its own (IndexedDB): you can play, but settings and ' +
      'replays will not be kept once the page is closed.'],
    writeFailed: [(e) => 'Браузер не сохранил изменения в своём хранилище' + (e && e.name ? ' (' + e.name + ')' : '') +
      ': настройки и записи матчей, изменённые дальше, могут не сохраниться после закрытия страницы.',
    (e) => 'The browser did not keep the changes in its storage' + (e && e.name ? ' (' + e.name + ')' : '') +
      ': settings and replays changed from now on may not be kept once the page is closed.'],
    noReplays: ['Записей пока нет: запись матча остаётся, когда он кончается.',
      'No replays yet: a match is kept as a replay when it ends.'],
    pickerNeedsKey: ['Браузер показывает выбор файла только сразу после нажатия клавиши или щелчка: ' +
      'нажмите Enter или щёлкните «Открыть запись...».',
    'The browser shows its file picker only right after a key press or a click: ' +
      'press Enter or click «Open a replay...».'],
    tooLarge: [(name, mb) => 'Файл ' + name + ' слишком велик для записи матча: ' + mb + ' МБ (не больше 50 МБ).',
      (name, mb) => 'The file ' + name + ' is too large for a replay: ' + mb + ' MB (50 MB at most).'],
    openNeedsStorage: ['Без хранилища браузера (IndexedDB) страница не может открыть запись матча.',
      'Without the browser\'s storage (IndexedDB) the page cannot open a replay.'],
    packDamaged: [(name) => name + ': пакет игры повреждён', (name) => name + ': the game\'s pack is damaged'],
    notLoaded: [(why) => 'Игра не загрузилась: ' + why + '. Проверьте связь и откройте страницу снова.',
      (why) => 'The game did not load: ' + why + '. Check the connection and open the page again.'],
    notStarted: [(what) => 'Игра не запустилась в этом браузере: ' + what,
      (what) => 'The game did not start in this browser: ' + what],
    noWasm: ['Этот браузер не запускает WebAssembly, а без него игры нет. Откройте страницу ' +
      'в свежей версии браузера или включите в нём WebAssembly.',
    'This browser does not run WebAssembly, and without it there is no game. Open the page ' +
      'in a recent browser or turn WebAssembly on in it.'],
  };
  let language = 'ru';
  try { if (localStorage.getItem('hoverkin-language') === 'en') language = 'en'; } catch (e) {}
  const say = (id) => pageTexts[id][language === 'en' ? 1 : 0];
  function showLanguage() {
    document.documentElement.lang = language;
    document.title = say('title');
    // The keys' line is what comes before the line break; the buttons after
    // it stay as they are, with their handlers.
    const help = document.getElementById('help');
    const lineEnd = help.querySelector('br');
    while (help.firstChild && help.firstChild !== lineEnd) help.removeChild(help.firstChild);
    const keys = document.createElement('template');
    keys.innerHTML = say('help');
    help.insertBefore(keys.content, lineEnd);
    for (const id of ['fullscreen', 'download', 'open', 'rotate']) document.getElementById(id).textContent = say(id);
    document.getElementById('again-button').textContent = say('again');
    document.querySelectorAll('[data-fire]').forEach((b) => { b.textContent = say(['gun', 'rocket', '', 'bomb'][b.dataset.fire - 1]); });
  }
  function setLanguage(code) {
    const next = code === 'en' ? 'en' : 'ru';
    try { localStorage.setItem('hoverkin-language', next); } catch (e) {}
    if (next === language) return;
    language = next;
    showLanguage();
  }
  if (language !== 'ru') showLanguage();
  // What the menu needs is asked for first thing, all at once: the game's
  // code, compiled while it downloads, and the menu's pack. Nothing of the
  // game where it cannot run (said below).
  const runs = typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
  const compiled = runs ? compileGame() : null;
  const menuPack = runs ? fetchPack('hoverkin-menu.pack', (part) => { bar.style.width = (100 * part).toFixed(1) + '%'; })
    : null;
  // A stepped run has all of the game from the start, as the runner.
  const musicPack = runs && stepped ? fetchPack('hoverkin-music.pack') : null;
  for (const p of [compiled, menuPack, musicPack]) if (p) p.catch(() => {});
  async function compileGame() {
    try {
      return await WebAssembly.compileStreaming(fetch(versioned('hoverkin.wasm'), { credentials: 'same-origin' }));
    } catch (e) {
      // A host that sends it as another type than application/wasm.
      const response = await fetch(versioned('hoverkin.wasm'), { credentials: 'same-origin' });
      if (!response.ok) throw new Error('hoverkin.wasm: ' + response.status + ' ' + response.statusText);
      return WebAssembly.compile(await response.arrayBuffer());
    }
  }
  let audio = null;
  let audioRate = 0;

  // Rooms: the server that served the page holds them (hoverkin-server
  // --web), on the port the page came from. A link's code is handed on only
  // as letters and digits; the game checks it further.
  function ownServer() {
    const port = location.port || (location.protocol === 'https:' ? '443' : '80');
    return location.hostname ? location.hostname + ':' + port : '';
  }
  function roomCode(name) {
    const code = (params.get(name) || '').trim();
    return /^[A-Za-z0-9]{1,6}$/.test(code) ? code : '';
  }
  // Called inside the player's click or key, as browsers ask of a page that
  // writes the clipboard; without the clipboard's interface (no secure
  // context) a selected text field is copied instead.
  function copyText(text) {
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).catch(() => {});
      window.hkCopied = text;
      return true;
    }
    const field = document.createElement('textarea');
    field.value = text;
    document.body.appendChild(field);
    field.select();
    let done = false;
    try { done = document.execCommand('copy'); } catch (e) { done = false; }
    field.remove();
    canvas.focus();
    if (done) window.hkCopied = text;
    return done;
  }

  // A phone or tablet: no keyboard to explain, the on-screen controls in a
  // match, and the computer as the other player until chosen otherwise.
  const touchDevice = navigator.maxTouchPoints > 0 && matchMedia('(pointer: coarse)').matches;
  let touchSeen = touchDevice;
  const help = document.getElementById('help');
  const rotate = document.getElementById('rotate');

  // The settings screen's window scale: 0 is the largest whole number that
  // fits; a larger one than fits is the largest that fits. Full screen
  // always takes the largest. A window smaller than the picture shrinks it,
  // keeping its proportions, and then shows no help below it.
  let windowScale = 0;
  function fit() {
    const full = document.fullscreenElement === stage;
    help.hidden = touchSeen;
    const below = full || help.hidden ? 0 : help.offsetHeight + 16;
    let scale = Math.min(innerWidth / 640, (innerHeight - below) / 480);
    if (scale < 1 && below) {
      help.hidden = true;
      scale = Math.min(innerWidth / 640, innerHeight / 480);
    }
    if (scale >= 1) {
      scale = Math.floor(scale);
      if (!full && windowScale > 0) scale = Math.min(scale, windowScale);
    }
    canvas.style.width = 640 * scale + 'px';
    canvas.style.height = 480 * scale + 'px';
    // The game is wider than high: a phone held upright is asked to turn.
    rotate.hidden = !(touchSeen && innerHeight > innerWidth);
  }
  addEventListener('resize', fit);
  fit();

  // Whether the page fills the screen is the player's and the browser's
  // doing (the button, Alt+Enter, Escape, a refused request): the game's
  // setting hears each change, so the settings screen shows the real state.
  const fullNow = () => document.fullscreenElement === stage;
  function reportFullscreen() {
    if (Module.hkStarted) Module._hk_web_fullscreen_changed(fullNow() ? 1 : 0);
  }
  document.addEventListener('fullscreenchange', () => { fit(); reportFullscreen(); });
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(reportFullscreen);
    else stage.requestFullscreen().catch(reportFullscreen);
  }
  document.getElementById('fullscreen').addEventListener('click', () => { toggleFullscreen(); canvas.focus(); });
  // The game's window settings, each time it applies them. The game starts
  // with the page's real state, so only a change made on the settings
  // screen (in the key's own event, which the browser allows it from)
  // differs from it and enters or leaves full screen.
  function windowMode(full, scale) {
    windowScale = scale;
    fit();
    if (full !== fullNow()) toggleFullscreen();
  }

  // Sound: `frames` of the mixer's 16-bit stereo, as floats.
  function pullMix(frames) {
    const out = new Float32Array(2 * frames);
    if (!Module.hkReady) return out;
    const at = Module._hk_web_mix(frames) >> 1;
    const heap = Module.HEAP16;
    for (let i = 0; i < 2 * frames; i++) out[i] = heap[at + i] / 32768;
    return out;
  }
  // The loudest sample the output has played (for the test that sound plays).
  function heard(peak) { window.hkAudioPeak = Math.max(window.hkAudioPeak || 0, Math.round(peak * 32768)); }
  // The output runs on the audio thread (audio_output.js) and plays what the
  // page hands it; the page keeps about 60 ms of the mix ahead of what the
  // output has played, reckoned by the audio clock, and tops it up every
  // 10 ms. Where no audio thread is offered (a page served over plain HTTP
  // from another machine is no secure context), the main thread's script
  // node pulls the mix instead.
  function feedWorklet(node) {
    const ahead = Math.round(0.06 * audioRate);
    const start = audio.currentTime;
    let produced = 0;
    setInterval(() => {
      const played = Math.round((audio.currentTime - start) * audioRate);
      // Behind: the output played silence meanwhile; that time is gone.
      if (produced < played) produced = played;
      const frames = played + ahead - produced;
      if (frames < 128) return;
      const block = pullMix(frames);
      node.port.postMessage(block, [block.buffer]);
      produced += frames;
    }, 10);
  }
  if (!stepped && window.AudioContext) {
    try {
      audio = new AudioContext();
      if (audio.sampleRate !== 44100 && audio.sampleRate !== 48000) {
        audio.close();
        audio = new AudioContext({ sampleRate: 48000 });
      }
      audioRate = audio.sampleRate;
      if (audio.audioWorklet) {
        audio.audioWorklet.addModule(versioned('audio_output.js')).then(() => {
          const node = new AudioWorkletNode(audio, 'hoverkin-output',
            { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
          node.port.onmessage = (e) => heard(e.data);
          node.connect(audio.destination);
          feedWorklet(node);
        }).catch((e) => console.log('Hoverkin: no sound output: ' + e));
      } else {
        const node = audio.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (e) => {
          const left = e.outputBuffer.getChannelData(0);
          const right = e.outputBuffer.getChannelData(1);
          const mix = pullMix(left.length);
          let peak = 0;
          for (let i = 0; i < left.length; i++) {
            left[i] = mix[2 * i];
            right[i] = mix[2 * i + 1];
            peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
          }
          heard(peak);
        };
        node.connect(audio.destination);
      }
    } catch (e) {
      audio = null;
      audioRate = 0;
    }
  }
  function startSound() { if (audio && audio.state === 'suspended') audio.resume(); }
  addEventListener('keydown', startSound, true);
  addEventListener('mousedown', startSound, true);
  // The browser lets sound start at the end of a touch, not at its start.
  addEventListener('touchend', startSound, true);

  // Touch. Outside a match a finger on the picture is the pointer there with
  // its button held; in a match the on-screen stick and fire buttons fly
  // the first player without a pad, each finger on its own.
  const controls = document.getElementById('touch');
  const stick = document.getElementById('stick');
  const knob = document.getElementById('knob');
  let inMatch = false;
  let pointerFinger = null;
  const fingers = new Map();  // identifier -> 'stick' or a fire button's bit
  let stickAt = { x: 0, y: 0 };
  function showControls() { controls.hidden = !(inMatch && touchSeen); }
  function gamePoint(t) {
    const r = canvas.getBoundingClientRect();
    return { x: Math.floor((t.clientX - r.left) * 640 / r.width), y: Math.floor((t.clientY - r.top) * 480 / r.height) };
  }
  function seen() {
    if (touchSeen) return;
    touchSeen = true;
    fit();
    showControls();
  }
  canvas.addEventListener('touchstart', (e) => {
    if (e.cancelable) e.preventDefault();
    seen();
    if (!Module.hkStarted || inMatch || pointerFinger !== null) return;
    const t = e.changedTouches[0];
    pointerFinger = t.identifier;
    const p = gamePoint(t);
    Module._hk_web_touch_point(p.x, p.y, 1);
  }, { passive: false });
  function pointerLifted(e) {
    for (const t of e.changedTouches) {
      if (t.identifier !== pointerFinger) continue;
      pointerFinger = null;
      if (Module.hkStarted) Module._hk_web_touch_point(0, 0, 0);
    }
  }
  canvas.addEventListener('touchend', pointerLifted);
  canvas.addEventListener('touchcancel', pointerLifted);
  function sendPad() {
    let buttons = 0;
    for (const f of fingers.values()) if (f !== 'stick') buttons |= f;
    const held = [...fingers.values()].includes('stick');
    const x = held ? stickAt.x : 0;
    const y = held ? stickAt.y : 0;
    knob.style.transform = `translate(${x * 0.04}px, ${y * 0.04}px)`;
    if (Module.hkStarted) Module._hk_web_touch_pad(Math.round(x), Math.round(y), buttons);
  }
  function moveStick(t) {
    const r = stick.getBoundingClientRect();
    const radius = r.width / 2;
    let x = (t.clientX - r.left - radius) / radius;
    let y = (t.clientY - r.top - radius) / radius;
    const length = Math.hypot(x, y);
    if (length > 1) { x /= length; y /= length; }
    stickAt = { x: 1000 * x, y: 1000 * y };
  }
  controls.addEventListener('touchstart', (e) => {
    if (e.cancelable) e.preventDefault();
    for (const t of e.changedTouches) {
      const at = document.elementFromPoint(t.clientX, t.clientY);
      const button = at && at.closest('[data-fire]');
      const key = at && at.closest('[data-key]');
      if (button) {
        fingers.set(t.identifier, Number(button.dataset.fire));
      } else if (key) {
        // The match's keys: pause, and leave (asked, then confirmed).
        for (const type of ['keydown', 'keyup'])
          dispatchEvent(new KeyboardEvent(type, { code: key.dataset.key, key: key.dataset.key }));
      } else if (t.clientX < innerWidth / 2) {
        fingers.set(t.identifier, 'stick');
        moveStick(t);
      }
    }
    sendPad();
  }, { passive: false });
  controls.addEventListener('touchmove', (e) => {
    if (e.cancelable) e.preventDefault();
    for (const t of e.changedTouches) if (fingers.get(t.identifier) === 'stick') moveStick(t);
    sendPad();
  }, { passive: false });
  function fingersLifted(e) {
    for (const t of e.changedTouches) fingers.delete(t.identifier);
    sendPad();
  }
  controls.addEventListener('touchend', fingersLifted);
  controls.addEventListener('touchcancel', fingersLifted);
  function matchChanged(on) {
    inMatch = on;
    fingers.clear();
    if (!on) sendPad();
    showControls();
  }

  const message = document.getElementById('message');
  function hideMessage() { message.style.display = 'none'; }
  function showMessage(title, text, final) {
    document.getElementById('message-title').textContent = title;
    document.getElementById('message-text').textContent = text;
    message.dataset.closes = final ? 'never' : 'key';
    message.style.display = 'block';
    // Every message shown, for the tests.
    (window.hkMessagesShown || (window.hkMessagesShown = [])).push(text);
  }
  addEventListener('keydown', (e) => { if (message.dataset.closes === 'key') hideMessage(); }, true);
  message.addEventListener('click', hideMessage);

  // The newest replay in the home folder's replay folder.
  function newestReplay() {
    const folder = home + '/.local/share/hoverkin/replays';
    try {
      const names = Module.FS.readdir(folder).filter((n) => n.endsWith('.hkr')).sort();
      return names.length ? folder + '/' + names[names.length - 1] : null;
    } catch (e) {
      return null;
    }
  }
  // The home folder's files in the browser's storage (storage.js); none in
  // a stepped run.
  let storage = null;
  const storageTexts = {
    get noStorage() { return say('noStorage'); },
    writeFailed: (e) => say('writeFailed')(e),
  };
  // The page is hidden or goes (a reload, a closed tab): the match being
  // played is kept as it stands, and everything changed is stored at once.
  function keepAll() {
    if (stepped) return;
    if (Module.hkStarted) Module._hk_web_keep_match_so_far();
    if (storage) storage.flushNow();
  }
  addEventListener('pagehide', keepAll);
  addEventListener('beforeunload', keepAll);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') keepAll(); });
  // The menu's «Скачать запись»: the newest replay as a file download.
  function downloadReplay() {
    const path = newestReplay();
    if (!path) { showMessage('Hoverkin', say('noReplays'), false); return; }
    const blob = new Blob([Module.FS.readFile(path)], { type: 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = path.substring(path.lastIndexOf('/') + 1);
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    canvas.focus();
  }
  // The menu's «Открыть запись...»: the browser's file picker. The game calls
  // this inside the player's key press or click; a pad's button is no such
  // event, and the browser would refuse silently.
  const openFile = document.getElementById('open-file');
  function openReplay() {
    if (navigator.userActivation && !navigator.userActivation.isActive) {
      showMessage('Hoverkin', say('pickerNeedsKey'), false);
      return;
    }
    // Which of the player's events opened it, for the test.
    window.hkPickerOpenedIn = window.event ? window.event.type : '';
    openFile.click();
  }
  // The classic presentation's menu has no such entries: the page's buttons.
  if (params.has('classic')) {
    for (const id of ['download', 'open']) document.getElementById(id).hidden = false;
    document.getElementById('download').addEventListener('click', downloadReplay);
    document.getElementById('open').addEventListener('click', () => openFile.click());
  }
  openFile.addEventListener('change', async () => {
    const file = openFile.files[0];
    openFile.value = '';
    if (!file) return;
    // No larger than all the replays the storage keeps.
    const limit = 50 * 1024 * 1024;
    if (file.size > limit) {
      showMessage('Hoverkin', say('tooLarge')(file.name, (Math.ceil(file.size / 104857.6) / 10).toFixed(1)), false);
      return;
    }
    if (!storage || !storage.available()) {
      showMessage('Hoverkin', say('openNeedsStorage'), false);
      return;
    }
    // Kept in the storage, then the page opens again playing it (the game
    // removes it again if it does not play).
    const bytes = new Uint8Array(await file.arrayBuffer());
    Module.FS.mkdirTree(home + '/.local/share/hoverkin');
    Module.FS.writeFile(home + '/.local/share/hoverkin/opened.hkr', bytes);
    await storage.idle();
    location.search = '?replay';
  });

  // The game folder comes in two packs (tools/web/pack.py): the menu's,
  // which the game starts with, and the music, which follows the menu. Each
  // is fetched gzipped and unpacked here, so it travels compressed from any
  // host; a browser that cannot unpack gzip gets the plain pack.
  async function fetchPack(name, progress) {
    const response = await fetch(versioned(name + (unzips ? '.gz' : '')));
    if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
    // Read whole: read through its stream, a fetch the offline copy answers
    // is recorded by Chromium as aborted (net::ERR_ABORTED), though it
    // arrived.
    let bytes = new Uint8Array(await response.arrayBuffer());
    if (progress) progress(1);
    // A host that labels .gz files as gzip-encoded has had them unpacked already.
    if (unzips && bytes[0] === 0x1f && bytes[1] === 0x8b)
      bytes = new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')))
        .arrayBuffer());
    return bytes;
  }
  // "HKPK", the index's length, the index ([[path, size], ...]), the files.
  function unpack(bytes, name) {
    const damaged = () => new Error(say('packDamaged')(name));
    if (bytes.length < 8 || String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]) !== 'HKPK') throw damaged();
    const length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
    if (length < 0 || 8 + length > bytes.length) throw damaged();
    let index;
    try {
      index = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + length)));
    } catch (e) {
      throw damaged();
    }
    if (!Array.isArray(index)) throw damaged();
    let at = 8 + length;
    for (const entry of index) {
      const [path, size] = Array.isArray(entry) ? entry : [];
      if (typeof path !== 'string' || !Number.isInteger(size) || size < 0 || at + size > bytes.length ||
          path.split('/').some((part) => part === '' || part === '.' || part === '..')) throw damaged();
      const slash = path.lastIndexOf('/');
      Module.FS.mkdirTree(slash < 0 ? '/game' : '/game/' + path.substring(0, slash));
      Module.FS.writeFile('/game/' + path, bytes.subarray(at, at + size));
      at += size;
    }
  }
  function failed(why) {
    document.getElementById('loading').style.display = 'none';
    showMessage('Hoverkin', say('notLoaded')(why), true);
  }
  function packDependency(pack, name) {
    Module.addRunDependency(name);
    pack.then((bytes) => {
      unpack(bytes, name);
      Module.removeRunDependency(name);
    }).catch((e) => failed(e.message));
  }
  // The music once the menu is on screen; then the offline copy, which
  // fetches the game's files once more, so after the rest.
  function afterMenu() {
    if (stepped) return;
    fetchPack('hoverkin-music.pack').then((bytes) => {
      unpack(bytes, 'hoverkin-music.pack');
      Module._hk_web_music_arrived();
      window.hkMusicArrived = true;
    }).catch((e) => console.log('Hoverkin: the music did not load: ' + e.message)).then(keepOffline);
  }
  function keepOffline() {
    if (!navigator.serviceWorker || !/^[0-9a-f]+$/.test(version)) return;
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
      .then(() => { window.hkOfflineReady = true; })
      .catch((e) => console.log('Hoverkin: no offline copy: ' + e));
  }

  window.Module = {
    canvas: canvas,
    locateFile: (name) => versioned(name),
    // The game's code, compiled since the page began.
    instantiateWasm: (imports, receive) => {
      compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch((e) => failed(e.message || String(e)));
      return {};
    },
    hkOptions: { stepped: stepped, seed: parseInt(params.get('seed') || '1', 10), classic: params.has('classic'),
                 replay: params.has('replay'), room: roomCode('room'), watch: roomCode('watch'), server: ownServer() },
    // The address a friend opens to join the room of `code`.
    hkRoomLink: (code) => location.origin + location.pathname + '?room=' + encodeURIComponent(code),
    hkCopyText: copyText,
    print: (text) => console.log(text),
    printErr: (text) => console.log(text),
    preRun: [function () {
      packDependency(menuPack, 'hoverkin-menu.pack');
      if (musicPack) packDependency(musicPack, 'hoverkin-music.pack');
      if (stepped) return;
      // Settings and replays live under the home folder, kept between visits
      // and shared with the game's other pages, file by file.
      storage = window.hkHomeStorage(Module.FS, home, {
        texts: storageTexts,
        notice: (text) => showMessage('Hoverkin', text, false),
        changedElsewhere: (path) => {
          if (Module.hkStarted) Module.ccall('hk_web_file_changed_elsewhere', null, ['string'], [path]);
        },
      });
      Module.hkStorage = storage;
      Module.addRunDependency('home');
      storage.load().then(() => Module.removeRunDependency('home'));
    }],
    // The game could not be compiled or started (a browser that refuses
    // WebAssembly code, not enough memory).
    onAbort: function (what) {
      document.getElementById('loading').style.display = 'none';
      showMessage('Hoverkin', say('notStarted')(what), true);
    },
    postRun: [afterMenu],
    onRuntimeInitialized: function () {
      Module.hkReady = true;
      document.getElementById('loading').style.display = 'none';
    },
    hkAudioRate: () => audioRate,
    hkTouchDevice: () => touchDevice,
    hkInMatch: matchChanged,
    hkToggleFullscreen: toggleFullscreen,
    hkWindowMode: windowMode,
    hkDownloadReplay: downloadReplay,
    hkOpenReplay: openReplay,
    hkPaint: function (rgba) {
      image.data.set(rgba);
      ctx.putImageData(image, 0, 0);
      if (!window.hkFirstPaint) window.hkFirstPaint = performance.now();
      window.hkPaints = (window.hkPaints || 0) + 1;
      // When each picture went to the canvas, by the refresh it is drawn in
      // (for the measurements of how evenly pictures come).
      const shown = window.hkShownAt || (window.hkShownAt = []);
      if (shown.length >= 4096) shown.shift();
      shown.push(document.timeline.currentTime);
    },
    hkMessage: showMessage,
    hkLanguage: setLanguage,
    hkFullscreen: fullNow,
    // Each drawn frame: the milliseconds its pass took (game frame and the
    // copy to the canvas) and its tick.
    hkFrameDrawn: function (ms, tick) {
      const f = window.hkFrames || (window.hkFrames = { ms: [], ticks: [] });
      if (f.ms.length >= 4096) { f.ms.shift(); f.ticks.shift(); }
      f.ms.push(ms);
      f.ticks.push(tick);
    },
    hkClosed: function () {
      if (storage) storage.flushNow();
      // The end of a replay: back to the game.
      if (params.has('replay')) { location.search = ''; return; }
      // Why the game could not start stays on the page.
      if (message.style.display === 'block' && message.dataset.closes === 'never') return;
      // ВЫХОД: the title, and a new game from it.
      hideMessage();
      controls.hidden = true;
      document.getElementById('again').hidden = false;
      document.getElementById('again-button').focus();
    },
  };
  canvas.focus();

  // The game itself, where the browser runs WebAssembly; else the page says
  // why nothing starts.
  if (!runs) {
    document.getElementById('loading').style.display = 'none';
    showMessage('Hoverkin', say('noWasm'), true);
    return;
  }
  document.getElementById('again-button').addEventListener('click', () => location.reload());
  const script = document.createElement('script');
  script.src = versioned('hoverkin.js');
  document.body.appendChild(script);
})();
