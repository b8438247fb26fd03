// The page after one visit with no network: every file of one build kept in a cache named after
// that build, so that a viewer never meets an old module beside a new archive. A new build is a
// new worker (its name below changes), which fills its own cache and, once it takes over, drops
// the caches of the builds before it. The build writes the name into the copy it serves.
'use strict';

const CACHE = 'skaldo-@SKALDO_BUILD@';
const FILES = [@SKALDO_FILES@];

// All or nothing: a cache with one file missing would be no show. The files are asked of the host
// again (not of the browser's HTTP cache, which may hold another build's), answered cheaply by a
// host that knows they are unchanged.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((name) => new Request(name, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith('skaldo-') && name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache, whatever options its address carries; anything else, and
// anything this build does not have, from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  const page = new URL('./', location.href).pathname;
  const path = new URL(request.url).pathname;
  const asked = path === page + 'index.html' ? page : request;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(asked, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
