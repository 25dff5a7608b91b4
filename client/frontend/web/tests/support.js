// What the browser tests share: the real wickspin-server serving the browser build, the stand-in
// identity provider, the native headless client, and Debian's Chromium driven by playwright-core.
// Every process listens on a port the system picks and says where in a ready file; every wait is
// on the event itself (a file appearing, a process's line, the page showing something).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {chromium} from 'playwright-core';

const need = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (CTest sets it; see client/frontend/web/tests/CMakeLists.txt)`);
  return value;
};

export const binaries = {
  get server() { return need('WICKSPIN_SERVER_BINARY'); },
  get client() { return need('WICKSPIN_CLIENT_BINARY'); },
  get idp() { return need('WICKSPIN_IDP_BINARY'); },
  get webRoot() { return need('WICKSPIN_WEB_ROOT'); },
  chromium: process.env.WICKSPIN_CHROMIUM || '/usr/bin/chromium',
};

// A generous bound for one step on a loaded two-core machine; each wait ends at its event.
export const patience = 60_000;

function scratch(name) { return fs.mkdtempSync(path.join(os.tmpdir(), `wickspin-${name}-`)); }

// Resolves with the file's text once it exists (written aside and renamed, so never half a line).
function readyFile(file, child, log) {
  return new Promise((resolve, reject) => {
    const folder = path.dirname(file);
    const look = () => {
      if (!fs.existsSync(file)) return false;
      watcher.close();
      resolve(fs.readFileSync(file, 'utf8').trim());
      return true;
    };
    const watcher = fs.watch(folder, look);
    child.once('exit', (code) => {
      watcher.close();
      reject(new Error(`${path.basename(child.spawnfile)} stopped (${code}) before it was ready:\n${log()}`));
    });
    look();
  });
}

function start(binary, args, options = {}) {
  const child = spawn(binary, args, {stdio: ['ignore', 'pipe', 'pipe'], ...options});
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  return {child, log: () => output};
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

// The stand-in identity provider; `url` is its base.
export async function startIdp() {
  const folder = scratch('idp');
  const ready = path.join(folder, 'ready');
  const {child, log} = start(binaries.idp, ['--listen', '127.0.0.1:0', '--ready-file', ready]);
  const address = await readyFile(ready, child, log);
  return {url: `http://${address}`, log, stop: async () => { await stop(child); fs.rmSync(folder, {recursive: true, force: true}); }};
}

// wickspin-server with both roles on SQLite in a scratch folder, serving the browser build at /play/.
// `origins`: pages elsewhere that may call the api (CORS).
export async function startServer({socialProvider, appSecret, origins = []} = {}) {
  const folder = scratch('server');
  const portFile = path.join(folder, 'api.port');
  const ready = path.join(folder, 'relay.ready');
  // A test ends its matches when it is done: the server then stops at once instead of letting
  // what its players left behind run on.
  fs.writeFileSync(path.join(folder, 'server.toml'),
                   `[api]\nport_file = ${JSON.stringify(portFile)}\nweb_origins = ${JSON.stringify(origins)}\n[relay]\nstop_grace_ms = 0\n`);
  const args = ['--config', path.join(folder, 'server.toml'), '--data', path.join(folder, 'data'), '--relay-listen', '127.0.0.1:0',
                '--api-listen', '127.0.0.1:0', '--ready-file', ready, '--web-root', binaries.webRoot];
  if (socialProvider) args.push('--social-provider', socialProvider);
  const env = {...process.env};
  if (appSecret) env.WICKSPIN_SOCIAL_APP_SECRET = appSecret;
  const {child, log} = start(binaries.server, args, {env});
  const [api, relay] = await Promise.all([readyFile(portFile, child, log), readyFile(ready, child, log)]);
  return {
    api: `http://${api}`,
    page: `http://${api}/play/`,
    relay: `ws://${relay}/relay`,
    log,
    stop: async () => { await stop(child); fs.rmSync(folder, {recursive: true, force: true}); },
  };
}

// The native headless client; resolves with its exit code and what it printed.
export function runNative(args) {
  const folder = scratch('native');
  const {child, log} = start(binaries.client, ['--headless', '--data', folder, ...args]);
  const done = new Promise((resolve) => child.once('exit', (code) => {
    fs.rmSync(folder, {recursive: true, force: true});
    resolve({code, output: log()});
  }));
  return {done, stop: () => stop(child), log};
}

// Debian's Chromium, headless; the sandbox is left off only when running as root, where it cannot start.
export function launchBrowser() {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({executablePath: binaries.chromium, headless: true, args: [...args, '--autoplay-policy=user-gesture-required']});
}

// A page of the game in a fresh browser context (its own local storage), once it is running.
export async function openGame(browser, url, contextOptions = {}) {
  const context = await browser.newContext({viewport: {width: 1280, height: 720}, ...contextOptions});
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.wickspin && window.wickspin.ready, null, {timeout: patience});
  return {context, page, problems};
}

export function waitShown(page, name, timeout = patience) {
  return page.waitForFunction((path) => window.wickspin.shown(path), name, {timeout});
}

// Presses a control where the page shows it, as a player would: a mouse click, or a finger's tap
// on a touch screen.
export async function press(page, name, {touch = false} = {}) {
  const where = await (await page.waitForFunction((path) => window.wickspin.where(path), name, {timeout: patience})).jsonValue();
  if (touch) {
    await page.touchscreen.tap(where.x, where.y);
  } else {
    await page.mouse.click(where.x, where.y);
  }
}

// Taps a text field and types into it with the keyboard (a phone's keyboard on a touch screen).
export async function type(page, name, text, options = {}) {
  await press(page, name, options);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text-field', null, {timeout: patience});
  await page.keyboard.type(text);
  await page.waitForFunction(([path, typed]) => window.wickspin.text(path) === typed, [name, text], {timeout: patience});
}

// Creates an account through the sign-up form and signs in with it through the sign-in form.
export async function signUpAndIn(page, name, email, password) {
  await waitShown(page, 'LoginChoices');
  await press(page, 'CreateAccountButton');
  await waitShown(page, 'SignUpScreen');
  await type(page, 'SignUpScreen/Name', name);
  await type(page, 'SignUpScreen/Email', email);
  await type(page, 'SignUpScreen/Password', password);
  await press(page, 'SignUpScreen/Submit');
  await page.waitForFunction(() => !window.wickspin.shown('SignUpScreen'), null, {timeout: patience});
  await press(page, 'SignInButton');
  await waitShown(page, 'SignInScreen');
  await type(page, 'SignInScreen/Email', email);
  await type(page, 'SignInScreen/Password', password);
  await press(page, 'SignInScreen/Submit');
  await waitShown(page, 'GameModeScreen');
}

// Plays the match the page's lobby or match scene is in until it shows its verdict: starts it when
// the lobby offers that (the opponent may start it first), spins whenever the spin button is
// offered. Returns "win" or "loss".
export async function playMatch(page, options = {}) {
  for (;;) {
    const state = await (await page.waitForFunction(() => {
      const verdict = window.wickspin.verdict();
      if (verdict) return {verdict};
      for (const control of ['StartMatchButton', 'SpinButton']) {
        const where = window.wickspin.where(control);
        if (where && where.interactable) return {control};
      }
      return false;
    }, null, {timeout: 5 * patience, polling: 100})).jsonValue();
    if (state.verdict) return state.verdict;
    // A moment's look first, as a player takes: the last ball settles on both devices.
    await page.waitForTimeout(400);
    await press(page, state.control, options);
    // A press that turns the wheel takes the button's offer away until the ball is scored; one the
    // match did not take leaves it, and the loop presses again.
    await page.waitForFunction((control) => {
      const where = window.wickspin.where(control);
      return window.wickspin.verdict() || !where || !where.interactable;
    }, state.control, {timeout: 3000, polling: 50}).catch(() => {});
  }
}

// Saves a screenshot under docs/ when WICKSPIN_BROWSER_SCREENSHOTS names that folder.
export async function keepScreenshot(page, name) {
  const folder = process.env.WICKSPIN_BROWSER_SCREENSHOTS;
  if (folder) await page.screenshot({path: path.join(folder, name)});
}
