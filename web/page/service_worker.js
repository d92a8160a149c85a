// Keeps the page and its converter for a visit without a network: every file the page needs is
// stored at the first visit. Each request goes to the server first, so that a new build is seen
// at once, and is answered from the store when the server cannot be reached.
'use strict';

const store = 'jwfilter-page';
// The site's files, filled in by the build (web/CMakeLists.txt).
const siteFiles = ['./', @JW_WEB_CACHED@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(store).then((cache) => cache.addAll(siteFiles))
                    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(store).then((cache) => cache.put(request, copy)));
    }
    return response;
  }, async () => {
    // The page's own settings travel in its address (?timeout=…): the stored page serves all.
    const stored = await caches.match(request, { ignoreSearch: true });
    if (stored) return stored;
    return Response.error();
  }));
});
