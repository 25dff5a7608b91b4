// The page as the server serves it: the login choices in a real Chromium, the files with their
// types, compression and cache headers, and the api's CORS answers to pages of other origins.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {keepScreenshot, launchBrowser, openGame, startServer, waitShown} from './support.js';

let server;
let browser;
before(async () => {
  server = await startServer({origins: ['https://play.example']});
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the page loads and shows the login choices', async () => {
  const {page, problems, context} = await openGame(browser, server.page);
  await waitShown(page, 'LoginChoices');
  for (const button of ['GuestButton', 'SignInButton', 'FacebookButton', 'CreateAccountButton']) {
    assert.ok(await page.evaluate((name) => window.wickspin.shown(name), button), `${button} is shown`);
  }
  await keepScreenshot(page, 'browser-login.png');
  assert.deepEqual(problems, []);
  await context.close();
});

test('the files come with their types, gzip where asked, and cache headers', async () => {
  const cases = [
    {path: '', type: 'text/html; charset=utf-8', cache: 'no-cache'},
    {path: 'wickspin.wasm', type: 'application/wasm', cache: 'no-cache'},
    {path: 'wickspin.js', type: 'text/javascript; charset=utf-8', cache: 'no-cache'},
    {path: 'fonts/DejaVuSans.ttf', type: 'font/ttf', cache: 'public, max-age=86400'},
    {path: 'audio/music.wav', type: 'audio/wav', cache: 'public, max-age=86400'},
  ];
  for (const {path, type, cache} of cases) {
    const plain = await fetch(server.page + path, {headers: {'Accept-Encoding': 'identity'}});
    assert.equal(plain.status, 200, path);
    assert.equal(plain.headers.get('content-type'), type, path);
    assert.equal(plain.headers.get('cache-control'), cache, path);
    assert.equal(plain.headers.get('content-encoding'), null, `${path}: not compressed when not asked`);
    const tag = plain.headers.get('etag');
    const again = await fetch(server.page + path, {headers: {'If-None-Match': tag}});
    assert.equal(again.status, 304, `${path}: unchanged since the cache's copy`);
  }
  // Node's fetch asks for gzip and unpacks it: the wasm arrives whole, compressed on the way.
  const packed = await fetch(server.page + 'wickspin.wasm', {headers: {'Accept-Encoding': 'gzip'}});
  assert.equal(packed.headers.get('content-encoding'), 'gzip');
  assert.ok(WebAssembly.validate(new Uint8Array(await packed.arrayBuffer())), 'the unpacked module is WebAssembly');
  const missing = await fetch(server.page + '../api/../../etc/passwd');
  assert.notEqual(missing.status, 200);
  assert.equal((await fetch(server.page + 'no-such-file.js')).status, 404);
  const settings = await (await fetch(server.page + 'settings.json')).json();
  assert.match(settings.relay_urls[0], /^ws:\/\/\{page_host\}:[0-9]+\/relay$/);
});

test('the api answers CORS only for the origins configured', async () => {
  const ask = (origin) => fetch(server.api + '/api/wallet', {
    method: 'OPTIONS',
    headers: {'Origin': origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization'},
  });
  const allowed = await ask('https://play.example');
  assert.equal(allowed.status, 204);
  assert.equal(allowed.headers.get('access-control-allow-origin'), 'https://play.example');
  assert.match(allowed.headers.get('access-control-allow-headers'), /Authorization/);
  assert.equal(allowed.headers.get('access-control-allow-credentials'), null, 'no cookies are involved');
  assert.equal((await ask('https://elsewhere.example')).status, 403);
  for (const [origin, shared] of [['https://play.example', 'https://play.example'], ['https://elsewhere.example', null]]) {
    const answer = await fetch(server.api + '/api/tournament_list_api.php', {headers: {'Origin': origin}});
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('access-control-allow-origin'), shared, origin);
    assert.equal(answer.headers.get('vary'), 'Origin');
  }
});
