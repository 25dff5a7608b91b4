// An account in the browser: signed up and signed in through the forms, remembered across a
// reload by its device token (never its password), and logged out.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {keepScreenshot, launchBrowser, openGame, patience, press, signUpAndIn, startServer, waitShown} from './support.js';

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

test('sign up, sign in, remembered across a reload, log out', async () => {
  const {page, problems, context} = await openGame(browser, server.page);
  await signUpAndIn(page, 'Asha', 'asha@example.com', 's3cret pass');
  await keepScreenshot(page, 'browser-game-mode.png');
  const stored = await page.evaluate(() => ({...window.localStorage}));
  const remembered = JSON.parse(stored['wickspin.sign-in']);
  assert.equal(remembered.Email, 'asha@example.com');
  assert.ok(remembered.DeviceToken, 'the device token is remembered');
  assert.ok(!JSON.stringify(stored).includes('s3cret pass'), 'the password is kept nowhere in the page');

  await page.reload();
  await page.waitForFunction(() => window.wickspin && window.wickspin.ready, null, {timeout: patience});
  await waitShown(page, 'GameModeScreen');
  assert.equal(await page.evaluate(() => window.wickspin.text('GameModeScreen/Coins')), '1000', "the backend's wallet");

  await press(page, 'GameModeScreen/ProfileButton');
  await waitShown(page, 'LogoutButton');
  await press(page, 'LogoutButton');
  await waitShown(page, 'LoginChoices');
  assert.equal(await page.evaluate(() => window.localStorage.getItem('wickspin.sign-in')), null, 'nothing remembered');
  await page.reload();
  await page.waitForFunction(() => window.wickspin && window.wickspin.ready, null, {timeout: patience});
  await waitShown(page, 'LoginChoices');
  assert.ok(!(await page.evaluate(() => window.wickspin.shown('GameModeScreen'))));
  assert.deepEqual(problems, []);
  await context.close();
});
