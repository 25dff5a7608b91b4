// The social login from the page: the browser's redirect flow with PKCE in a window of its own,
// through the stand-in identity provider, back to the page, which goes on as after any login.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {launchBrowser, openGame, patience, press, startIdp, startServer, waitShown} from './support.js';

const demoSecret = 'stand-in-demo-application';
let idp;
let server;
let browser;
before(async () => {
  idp = await startIdp();
  server = await startServer({socialProvider: idp.url, appSecret: demoSecret});
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  await idp?.stop();
});

test('a social login through the stand-in provider signs the player in', async () => {
  const {page, problems, context} = await openGame(browser, server.page);
  await waitShown(page, 'LoginChoices');
  const window = context.waitForEvent('page', {timeout: patience});
  await press(page, 'FacebookButton');
  const provider = await window;
  await provider.waitForURL(/\/dialog\/oauth\?/, {timeout: patience});
  const asked = new URL(provider.url());
  assert.equal(asked.searchParams.get('code_challenge_method'), 'S256');
  assert.match(asked.searchParams.get('code_challenge'), /^[A-Za-z0-9_-]{43}$/);
  assert.equal(asked.searchParams.get('redirect_uri'), server.page + 'oauth_return.html');
  const closed = provider.waitForEvent('close', {timeout: patience});
  await provider.getByRole('button', {name: /^Continue as Anna$/}).click();
  await closed;
  await waitShown(page, 'GameModeScreen');
  // The social sign-up answered: the account the backend made, with its wallet.
  await page.waitForFunction(() => window.wickspin.text('GameModeScreen/Coins') === '1000', null, {timeout: patience});
  assert.deepEqual(problems, []);
  await context.close();
});
