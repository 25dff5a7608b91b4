// The game on a phone-sized touch screen: the canvas letterboxed in portrait and in landscape, a
// finger's taps for presses, the page's field bringing up the keyboard for the guest's name, and a
// turn of the device laying the game out afresh.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {keepScreenshot, launchBrowser, openGame, press, startServer, type, waitShown} from './support.js';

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

const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true};

// Where the game's area lies on the page: the canvas's 16:9 fitted into the page.
function expectLetterbox(where, viewport) {
  const scale = Math.min(viewport.width / 1280, viewport.height / 720);
  assert.ok(Math.abs(where.width - 300 * scale) < 2, `a 300-unit button is ${300 * scale} px wide, not ${where.width}`);
}

test('portrait and landscape, tapped with a finger', async () => {
  const {page, problems, context} = await openGame(browser, server.page, phone);
  await waitShown(page, 'LoginChoices');
  const portrait = await page.evaluate(() => window.wickspin.where('GuestButton'));
  expectLetterbox(portrait, phone.viewport);
  await keepScreenshot(page, 'browser-phone-portrait.png');

  // The device turns: the page is laid out afresh on the next frame.
  const landscape = {width: 844, height: 390};
  await page.setViewportSize(landscape);
  await page.waitForFunction((width) => {
    const where = window.wickspin.where('GuestButton');
    return where && Math.abs(where.width - width) < 2;
  }, 300 * Math.min(landscape.width / 1280, landscape.height / 720));
  await keepScreenshot(page, 'browser-phone-landscape.png');

  await press(page, 'GuestButton', {touch: true});
  await type(page, 'GuestName/Name', 'Thumbs', {touch: true});
  await press(page, 'GuestName/PlayAsGuest', {touch: true});
  await waitShown(page, 'GameModeScreen');
  assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id), 'text-field',
                  'the keyboard goes away with the field');
  assert.deepEqual(problems, []);
  await context.close();
});
