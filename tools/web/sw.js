// The game's offline copy: every file of the game in a cache named by the
// build (tools/web/build.sh writes the version in). The page asks for each
// file with the build's version in its address; the copy answers those, and
// the page itself comes from the network whenever there is one, so a new
// build's page, on the next visit, asks for the new files, and the new copy
// replaces the old one.
'use strict';
const VERSION = '@VERSION@';
const CACHE = 'hoverkin-' + VERSION;
const FILES = ['page.js', 'storage.js', 'audio_output.js', 'hoverkin.js', 'hoverkin.wasm', 'hoverkin-menu.pack.gz',
  'hoverkin-music.pack.gz', 'manifest.json', 'icon-192.png', 'icon-512.png'];
// The page, kept under one address whatever its query (?classic, ?replay).
const PAGE = new URL('./', self.location).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((f) => f + '?v=' + VERSION));
    await cache.put(PAGE, await fetch('./', { cache: 'no-cache' }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('hoverkin-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page: from the network (kept for the next time without one), else the
// copy. A network that neither answers nor fails counts as none after 4 s.
async function page(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await Promise.race([fetch(request),
      new Promise((resolve, reject) => setTimeout(() => reject(new Error('no answer')), 4000))]);
    if (response.ok) await cache.put(PAGE, response.clone());
    return response;
  } catch (e) {
    const kept = await cache.match(PAGE);
    if (kept) return kept;
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(page(request));
    return;
  }
  // The manifest and icons the page names without the version: their copy,
  // when there is no network.
  event.respondWith(caches.match(request).then((kept) => kept ||
    fetch(request).catch((e) => caches.match(request, { ignoreSearch: true }).then((any) => any || Promise.reject(e)))));
});
