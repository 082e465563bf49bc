// Keeps the site's own files, so the page works again without network. The cache is named by
// the files' version: a new version fills its own cache, and once it takes over the old one
// is deleted. Only the site's own files are ever asked for.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = `pictavo-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('pictavo-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim())
    .then(() => self.clients.matchAll())
    .then((pages) => pages.forEach((page) => page.postMessage({ version: VERSION }))));
});

// A page asks which version keeps its files.
self.addEventListener('message', (event) => {
  if (event.data === 'version' && event.source) event.source.postMessage({ version: VERSION });
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
