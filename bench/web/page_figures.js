// The browser build's figures, printed: what the page downloads (as sent, compressed), the time
// from opening the page to the login choices, the frame time while the wheel turns, and the main
// thread's work on a still screen. It serves the build with the real wickspin-server and measures
// in Debian's headless Chromium (software drawing, no GPU). Run from the repository's root:
//   WICKSPIN_SERVER_BINARY=build/server/wickspin-server WICKSPIN_CLIENT_BINARY=build/client/app/wickspin \
//   WICKSPIN_IDP_BINARY=build/tools/idp/wickspin-idp WICKSPIN_WEB_ROOT=build-web/web \
//   node bench/web/page_figures.js [--runs N]
import fs from 'node:fs';
import path from 'node:path';

import {launchBrowser, openGame, playMatch, press, startServer, type, waitShown} from '../../client/frontend/web/tests/support.js';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;

const server = await startServer();
const browser = await launchBrowser();
try {
  // What the page downloads up to the login choices, as sent (gzip where the build has a copy),
  // and the sound clips it fetches after the first tap, from the same server.
  const sent = {};
  const {page: first, context: firstContext} = await openGame(browser, server.page);
  await waitShown(first, 'LoginChoices');
  await firstContext.close();
  const byName = (file) => {
    const gz = path.join(process.env.WICKSPIN_WEB_ROOT, `${file}.gz`);
    return fs.existsSync(gz) ? fs.statSync(gz).size : fs.statSync(path.join(process.env.WICKSPIN_WEB_ROOT, file)).size;
  };
  for (const file of ['wickspin.html', 'wickspin.js', 'wickspin.wasm']) sent.code = (sent.code || 0) + byName(file);
  for (const file of ['fonts/DejaVuSans.ttf', 'fonts/DejaVuSans-Bold.ttf']) sent.fonts = (sent.fonts || 0) + byName(file);
  for (const file of fs.readdirSync(path.join(process.env.WICKSPIN_WEB_ROOT, 'audio')).filter((f) => f.endsWith('.wav')))
    sent.audio = (sent.audio || 0) + byName(`audio/${file}`);
  const total = sent.code + sent.fonts + sent.audio;
  console.log(`download, compressed: code ${kib(sent.code)} (html, js, wasm), fonts ${kib(sent.fonts)}, sounds ${kib(sent.audio)}; ` +
              `${(total / 1048576).toFixed(2)} MiB in all`);

  // From opening the page (navigation start, no cache: a fresh context each time) to the login
  // choices shown.
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext({viewport: {width: 1280, height: 720}});
    const page = await context.newPage();
    await page.goto(server.page);
    await page.waitForFunction(() => window.wickspin && window.wickspin.ready && window.wickspin.shown('LoginChoices'),
                               null, {polling: 'raf', timeout: 60_000});
    times.push(await page.evaluate(() => performance.now()));
    await context.close();
  }
  console.log(`page open to login choices: median ${median(times).toFixed(0)} ms over ${runs} loads ` +
              `(${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)})`);

  // A still screen: the login choices for 10 s; the main thread's busy time (Chromium's TaskDuration).
  const {page, context} = await openGame(browser, server.page);
  await waitShown(page, 'LoginChoices');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await busy();
  const framesBefore = await page.evaluate(() => window.wickspin.frames(true));
  await page.waitForTimeout(10_000);
  const after = await busy();
  const still = await page.evaluate(() => window.wickspin.frames(false));
  console.log(`still screen: main thread busy ${(100 * (after - before) / 10).toFixed(2)} % of 10 s; ` +
              `${still.frames} frames, ${(still.total_ms / still.frames).toFixed(3)} ms each, ` +
              `${still.drawn - framesBefore.drawn} drawn, ${still.kept - framesBefore.kept} kept as they were`);

  // The wheel turning: a guest's match against the computer (offered after the lobby's 30 s), the
  // frames of each spin's 4 s.
  await press(page, 'GuestButton');
  await type(page, 'GuestName/Name', 'Bench');
  await press(page, 'GuestName/PlayAsGuest');
  await waitShown(page, 'GameModeScreen');
  await press(page, 'RandomMatchButton');
  await waitShown(page, 'PlayComputerButton', 60_000);
  await press(page, 'PlayComputerButton');
  await page.waitForFunction(() => { const s = window.wickspin.where('SpinButton'); return s && s.interactable; }, null,
                             {timeout: 60_000});
  const spins = [];
  for (let spin = 0; spin < 3; ++spin) {
    await page.evaluate(() => window.wickspin.frames(true));
    await press(page, 'SpinButton');
    await page.waitForTimeout(3500); // inside the 4 s the wheel turns
    spins.push(await page.evaluate(() => window.wickspin.frames(false)));
    await page.waitForFunction(() => { const s = window.wickspin.where('SpinButton'); return window.wickspin.verdict() || (s && s.interactable); },
                               null, {timeout: 60_000});
    if (await page.evaluate(() => window.wickspin.verdict())) break;
  }
  const frames = spins.reduce((sum, s) => sum + s.frames, 0);
  const work = spins.reduce((sum, s) => sum + s.total_ms, 0);
  console.log(`wheel turning: ${frames} frames over ${spins.length} spins, ${(work / frames).toFixed(2)} ms of work each, ` +
              `longest ${Math.max(...spins.map((s) => s.longest_ms)).toFixed(2)} ms`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}
