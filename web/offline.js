// The page's service worker: every file of the site answered from the
// network when it answers and from the copy kept then when it does not, so
// a page loaded once opens and works with no network (a new version of the
// site is fetched whenever the network is there).
const site = 'midsplit-site';
const files = ['./', 'index.html', 'style.css', 'app.js', 'engine.js', 'flac.js', 'flac_encode.js', 'pictures.js', 'wav.js', 'worklet.js',
  'export-worker.js', 'export_file.js', 'engine.wasm'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(site).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(site).then((cache) => cache.put(request, copy));
    }
    return response;
  }, () => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
