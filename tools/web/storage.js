// The home folder (settings, replays) kept in the browser's storage file by
// file. Each file the game writes, renames or removes there is stored or
// deleted on its own just after; nothing ever copies the whole folder, so a
// second page of the game, open at the same time, loses nothing the first
// one saved: each page writes only what it changed, and tells the others,
// which update their copies. The records keep the layout the page used
// before (emscripten's IDBFS: one database named after the folder, one
// record per path), so what a player kept then is still read.
'use strict';
window.hkHomeStorage = function (FS, home, hooks) {
  const STORE = 'FILE_DATA';
  const VERSION = 21;
  const replays = home + '/.local/share/hoverkin/replays';
  // Replays kept: the newest 100, as on the desktop, and at most 50 MB in all
  // (the newest one always stays).
  const KEEP_REPLAYS = 100;
  const KEEP_BYTES = 50 * 1024 * 1024;
  // A path of the home folder, with no way out of it.
  const inHome = (path) => typeof path === 'string' && path.startsWith(home + '/') &&
    !path.split('/').some((part) => part === '..' || part === '.');

  let db = null;
  let channel = null;
  let noticed = false;
  let applying = false;      // writing what another page stored: not ours to store
  let lastStamp = 0;
  const stamps = new Map();  // path -> when the copy here was stored
  const dirty = new Set();
  let flushQueued = false;
  let pending = 0;
  let waiters = [];

  // Said once a page: the game goes on without keeping anything.
  function notice(text) {
    if (noticed) return;
    noticed = true;
    hooks.notice(text);
  }
  function settle() {
    if (pending || dirty.size) return;
    const w = waiters;
    waiters = [];
    for (const resolve of w) resolve();
  }

  function openDatabase() {
    return new Promise((resolve, reject) => {
      let request;
      try {
        request = window.indexedDB.open(home, VERSION);
      } catch (e) {
        reject(e);
        return;
      }
      if (!request) { reject(new Error('no IndexedDB')); return; }
      // A browser that never answers (some private modes) counts as none.
      const timer = setTimeout(() => reject(new Error('IndexedDB did not answer')), 10000);
      request.onupgradeneeded = (e) => {
        const database = e.target.result;
        const store = database.objectStoreNames.contains(STORE) ? e.target.transaction.objectStore(STORE)
          : database.createObjectStore(STORE);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = () => { clearTimeout(timer); resolve(request.result); };
      request.onerror = () => { clearTimeout(timer); reject(request.error || new Error('IndexedDB refused')); };
      request.onblocked = () => { clearTimeout(timer); reject(new Error('IndexedDB blocked')); };
    });
  }

  function readAll(database) {
    return new Promise((resolve, reject) => {
      const found = [];
      const tx = database.transaction([STORE], 'readonly');
      const cursor = tx.objectStore(STORE).openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        found.push([c.key, c.value]);
        c.continue();
      };
      tx.oncomplete = () => resolve(found);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  }

  function parent(path) { return path.substring(0, path.lastIndexOf('/')); }
  function kind(path) {
    try {
      const mode = FS.stat(path).mode;
      return FS.isFile(mode) ? 'file' : FS.isDir(mode) ? 'dir' : 'other';
    } catch (e) {
      return 'none';
    }
  }
  // Another page's file (or the stored one at start-up) into the copy here.
  function put(path, contents) {
    applying = true;
    try {
      FS.mkdirTree(parent(path));
      if (kind(path) === 'dir') return;
      FS.writeFile(path, contents);
    } finally {
      applying = false;
    }
  }
  function remove(path) {
    applying = true;
    try {
      if (kind(path) === 'file') FS.unlink(path);
    } finally {
      applying = false;
    }
  }

  function touch(path) {
    if (applying || !inHome(path)) return;
    dirty.add(path);
    if (!flushQueued) {
      flushQueued = true;
      // After the game's whole pass: a file written aside and renamed over
      // the old one is one change.
      queueMicrotask(() => { flushQueued = false; flush(); });
    }
  }

  // The newest replays that fit both limits stay; the rest go (here, and
  // through the hooks from the storage).
  function capReplays() {
    let names;
    try {
      names = FS.readdir(replays).filter((n) => n.endsWith('.hkr')).sort().reverse();
    } catch (e) {
      return;
    }
    let total = 0;
    let kept = 0;
    for (const name of names) {
      const path = replays + '/' + name;
      let size = 0;
      try { size = FS.stat(path).size; } catch (e) { continue; }
      if (kept === 0 || (kept < KEEP_REPLAYS && total + size <= KEEP_BYTES)) {
        total += size;
        kept++;
        continue;
      }
      try { FS.unlink(path); } catch (e) { /* gone already */ }
    }
  }

  // Stores or deletes each changed file, in one transaction started now.
  function flush() {
    if (!dirty.size) { settle(); return; }
    if ([...dirty].some((p) => parent(p) === replays)) capReplays();
    const paths = [...dirty];
    dirty.clear();
    if (!db) { settle(); return; }
    const stamp = lastStamp = Math.max(Date.now(), lastStamp + 1);
    const changes = [];
    for (const path of paths) {
      const k = kind(path);
      if (k === 'file') changes.push({ path, stamp, contents: FS.readFile(path), mode: FS.stat(path).mode });
      else if (k === 'none') changes.push({ path, stamp, deleted: true });
    }
    if (!changes.length) { settle(); return; }
    let tx;
    try {
      tx = db.transaction([STORE], 'readwrite');
    } catch (e) {
      notice(hooks.texts.writeFailed(e));
      settle();
      return;
    }
    pending++;
    let failure = null;
    const done = (ok) => {
      pending--;
      if (ok && channel) channel.postMessage(changes);
      if (!ok) notice(hooks.texts.writeFailed(failure || tx.error));
      settle();
    };
    tx.oncomplete = () => done(true);
    tx.onabort = () => done(false);
    try {
      const store = tx.objectStore(STORE);
      const time = new Date(stamp);
      const dirs = new Set();
      for (const c of changes) {
        stamps.set(c.path, stamp);
        if (c.deleted) {
          store.delete(c.path);
          continue;
        }
        store.put({ timestamp: time, mode: c.mode, contents: c.contents }, c.path);
        // The folders too, as the older page stored them and reads them back.
        for (let d = parent(c.path); d.length > home.length; d = parent(d)) dirs.add(d);
      }
      for (const d of dirs) store.put({ timestamp: time, mode: 16877 }, d);
      if (tx.commit) tx.commit();
    } catch (e) {
      // Refused at once (the storage is full, say): nothing of it is kept.
      failure = e;
      tx.abort();
    }
  }

  // What another page stored: newer than the copy here, it replaces it.
  function heard(changes) {
    if (!Array.isArray(changes)) return;
    for (const c of changes) {
      if (!c || !inHome(c.path) || typeof c.stamp !== 'number') continue;
      if ((stamps.get(c.path) || 0) >= c.stamp) continue;
      stamps.set(c.path, c.stamp);
      try {
        if (c.deleted) remove(c.path);
        else if (c.contents instanceof Uint8Array) put(c.path, c.contents);
        else continue;
      } catch (e) {
        continue;
      }
      hooks.changedElsewhere(c.path);
    }
  }

  // The game's file calls, watched for changes under the home folder.
  function watch() {
    const close = FS.close;
    const rename = FS.rename;
    const unlink = FS.unlink;
    FS.close = function (stream) {
      const written = stream && (stream.flags & 3) !== 0 ? stream.path : null;
      const result = close.apply(this, arguments);
      if (written) touch(written);
      return result;
    };
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      touch(from);
      touch(to);
      return result;
    };
    FS.unlink = function (path) {
      const result = unlink.apply(this, arguments);
      touch(path);
      return result;
    };
  }

  return {
    // Reads what the storage holds into the home folder, then watches the
    // game's writes. Resolves true when the storage works.
    load: async function () {
      let found;
      try {
        if (!window.indexedDB) throw new Error('no IndexedDB');
        db = await openDatabase();
        found = await readAll(db);
      } catch (e) {
        db = null;
        console.log('Hoverkin: no browser storage: ' + e);
        watch();
        notice(hooks.texts.noStorage);
        return false;
      }
      // Folders first, then their files.
      found.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
      for (const [path, value] of found) {
        if (!inHome(path) || !value) continue;
        try {
          if (FS.isDir(value.mode)) FS.mkdirTree(path);
          else if (value.contents) put(path, value.contents);
          else continue;
        } catch (e) {
          console.log('Hoverkin: ' + path + ' is not read from the browser storage: ' + e);
          continue;
        }
        const t = value.timestamp instanceof Date ? value.timestamp.getTime() : 0;
        stamps.set(path, t);
        lastStamp = Math.max(lastStamp, t);
      }
      if (window.BroadcastChannel) {
        channel = new BroadcastChannel('hoverkin-home:' + home);
        channel.onmessage = (e) => heard(e.data);
      }
      watch();
      // What older pages left beyond the limits goes.
      capReplays();
      return true;
    },
    // Starts storing what changed now (the page is about to go).
    flushNow: function () { flushQueued = false; flush(); },
    // Resolves once everything changed so far is stored (or failed).
    idle: function () {
      return new Promise((resolve) => {
        waiters.push(resolve);
        settle();
      });
    },
    available: function () { return db !== null; },
  };
};
