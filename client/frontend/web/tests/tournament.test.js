// A tournament's league match between a player in the browser and native bots: the browser's
// account joins "Asia Cup" from the tournament browser, seven headless clients fill the other
// places, and the browser plays its scheduled opponent, a bot, to opposite verdicts.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {launchBrowser, openGame, patience, playMatch, press, runNative, signUpAndIn, startServer, waitShown} from './support.js';

// Resolves with the first match of `pattern` in what the native client `bot` printed, once it prints it.
async function printed(bot, pattern, timeout = patience) {
  const until = Date.now() + timeout;
  for (;;) {
    const found = bot.log().match(pattern);
    if (found) return found;
    if (Date.now() > until) throw new Error(`the bot never printed ${pattern}:\n${bot.log()}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

let server;
let browser;
const bots = [];
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  for (const bot of bots) await bot.stop();
  await browser?.close();
  await server?.stop();
});

test('a browser player plays its league match against a native bot', async () => {
  const {page, problems, context} = await openGame(browser, server.page);
  await signUpAndIn(page, 'Webster', 'webster@example.com', 'webster words');

  await press(page, 'TournamentButton');
  await press(page, 'TournamentList/Asia Cup');
  await press(page, 'JoinDialog/Result/Close');
  await press(page, 'Tab1');
  await press(page, 'MyContests/Asia Cup');
  await waitShown(page, 'ScheduleScreen');

  // Seven bots take the other places and play their own league matches.
  for (let i = 1; i <= 7; ++i) {
    bots.push(runNative(['--relay', server.relay, '--api', server.api + '/api/', '--mode', 'tournament', '--tournament', 'Asia Cup',
                         '--sign-up', `Bot${i}`, '--email', `bot${i}@example.com`, '--password', `bot password ${i}`]));
  }
  // Once the league screen lists all eight, this player's own match's Play meets its scheduled
  // opponent (pressed before, it would wait for nobody and play the computer). The opponent is the
  // other name of that match's pair, read now: the match scene replaces the league screen.
  const {play, opponent} = await (await page.waitForFunction(() => {
    const names = [];
    for (let place = 0; place < 8; ++place) names.push(window.wickspin.text(`ScheduleScreen/Place${place}`));
    if (names.includes('Open place')) return false;
    for (let match = 1; match <= 4; ++match) {
      const pair = names.slice(2 * match - 2, 2 * match);
      if (pair.includes('Webster') && window.wickspin.where(`PlayLeague${match}`)) {
        return {play: `PlayLeague${match}`, opponent: pair.find((name) => name !== 'Webster')};
      }
    }
    return false;
  }, null, {timeout: 3 * patience})).jsonValue();
  assert.match(opponent, /^Bot[1-7]$/);
  await press(page, play);
  const verdict = await playMatch(page);

  const bot = bots[Number(opponent.slice(3)) - 1];
  // The bot says how its league match went, once it is decided for it too.
  const [, botVerdict] = await printed(bot, /stage: league (win|loss) vs Webster/);
  assert.notEqual(botVerdict, verdict, 'one wins what the other loses');
  assert.deepEqual(problems, []);
  await context.close();
});
