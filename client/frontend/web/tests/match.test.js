// A guest in the browser and a native headless client meet in a random match on the real relay:
// the same balls, drawn by the relay, decide it for both, to opposite verdicts.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {keepScreenshot, launchBrowser, openGame, playMatch, press, runNative, startServer, type, waitShown} from './support.js';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a browser guest and a native client play one random match to opposite verdicts', async () => {
  const {page, problems, context} = await openGame(browser, server.page);
  await waitShown(page, 'LoginChoices');
  await press(page, 'GuestButton');
  await type(page, 'GuestName/Name', 'Webby');
  await press(page, 'GuestName/PlayAsGuest');
  await waitShown(page, 'GameModeScreen');
  await press(page, 'RandomMatchButton');
  // In the lobby, waiting for an opponent: the native player joins.
  await waitShown(page, 'MyPlayerPanel');
  const native = runNative(['--mode', 'random', '--name', 'Nat', '--relay', server.relay, '--api', server.api + '/api/']);
  const [browserVerdict, nativeRun] = await Promise.all([
    playMatch(page),
    native.done,
  ]);
  await keepScreenshot(page, 'browser-match-result.png');
  assert.equal(nativeRun.code, 0, nativeRun.output);
  const nativeVerdict = /verdict: (win|loss)/.exec(nativeRun.output)?.[1];
  assert.ok(nativeVerdict, nativeRun.output);
  assert.notEqual(browserVerdict, nativeVerdict, 'one wins what the other loses');
  assert.match(nativeRun.output, /Webby/, 'the native client saw the browser player by name');
  assert.deepEqual(problems, []);
  await context.close();
});
