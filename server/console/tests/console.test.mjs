// The operator console in a real headless Chromium (Debian's), against a real wickspin-server with
// both roles and the console: sign-in, accounts (search, ledger, grant, disable and enable, end
// sessions, lift a lock-out), a tournament's bracket with a refused report, the rooms of the relay
// with live counts (a room closed, a player removed with a message), forms from another site
// refused, and the audit log of it all. WICKSPIN_SERVER_BINARY names the server; with
// WICKSPIN_CONSOLE_SCREENSHOTS=DIR the pages are kept there as PNG files (docs/ keeps a set).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import WebSocket from "ws";

const binary = process.env.WICKSPIN_SERVER_BINARY;
// The relay's protocol version, as the shared header states it.
const protocolVersion = Number(
  /relay_protocol_version = (\d+)/.exec(
    fs.readFileSync(new URL("../../../protocol/relay_protocol.h", import.meta.url), "utf8"),
  )[1],
);
const screenshots = process.env.WICKSPIN_CONSOLE_SCREENSHOTS;
const operatorPassword = "operator words that are long";

// Debian's chromium, found on PATH or named by CHROMIUM; never a browser downloaded by a tool.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(":")) {
    const candidate = path.join(folder, "chromium");
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error("chromium is not on PATH (Debian's package chromium; scripts/install-deps.sh installs it)");
}

async function waitFor(what, check, withinMs = 60000) {
  const start = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - start > withinMs) throw new Error("gave up waiting for " + what);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

function readyAddress(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8").trim() : "";
}

class Server {
  constructor() {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), "wickspin-console-"));
    this.config = path.join(this.folder, "server.toml");
    fs.writeFileSync(
      this.config,
      [
        "[api]",
        "argon2_opslimit = 1",
        "argon2_memlimit_kib = 64",
        `port_file = "${path.join(this.folder, "api.ready")}"`,
        "[relay]",
        "player_ttl_ms = 0",
        "[console]",
        "enabled = true",
        'listen = "127.0.0.1:0"',
        `port_file = "${path.join(this.folder, "console.ready")}"`,
        "",
      ].join("\n"),
    );
  }
  async start() {
    const log = fs.openSync(path.join(this.folder, "server.log"), "a");
    this.process = spawn(
      binary,
      ["--config", this.config, "--data", path.join(this.folder, "data"), "--relay-listen", "127.0.0.1:0",
        "--api-listen", "127.0.0.1:0", "--ready-file", path.join(this.folder, "relay.ready")],
      { stdio: ["ignore", log, log] },
    );
    this.api = await waitFor("the api", () => readyAddress(path.join(this.folder, "api.ready")));
    this.relay = await waitFor("the relay", () => readyAddress(path.join(this.folder, "relay.ready")));
    this.console = "http://" + (await waitFor("the console", () => readyAddress(path.join(this.folder, "console.ready"))));
  }
  admin(args, input) {
    return execFileSync(binary, ["--config", this.config, "--data", path.join(this.folder, "data"), "admin", ...args], {
      input: input ?? "",
      encoding: "utf8",
    });
  }
  // The exit status of a stop by SIGTERM (a sanitizer's report would make it other than 0).
  async stop() {
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) {
      const ended = once(this.process, "exit");
      this.process.kill("SIGTERM");
      await ended;
    }
    return this.process ? this.process.exitCode : null;
  }
  log() {
    return fs.readFileSync(path.join(this.folder, "server.log"), "utf8");
  }
}

async function postForm(address, target, fields, token) {
  const headers = { "Content-Type": "application/x-www-form-urlencoded" };
  if (token) headers.Authorization = "Bearer " + token;
  const answer = await fetch("http://" + address + target, { method: "POST", headers, body: new URLSearchParams(fields) });
  return { status: answer.status, body: await answer.text() };
}

async function signUp(server, name, email) {
  const signup = await postForm(server.api, "/api/signup_api.php", { name, email, password: "pass-word", type: "NORMAL" });
  assert.equal(JSON.parse(signup.body).data.status, "1", signup.body);
  return signIn(server, email, "pass-word");
}

async function signIn(server, email, password) {
  const login = await postForm(server.api, "/api/login_api.php", { email, password });
  const answer = login.status === 200 ? JSON.parse(login.body) : {};
  return { status: login.status, ok: answer.status === "1", id: answer.data?.tbl_users_id, token: answer.data?.session_token };
}

// A game client at the relay, speaking its protocol: it says hello and keeps every message.
class Player {
  constructor(server, nickname) {
    this.messages = [];
    this.socket = new WebSocket("ws://" + server.relay + "/relay");
    this.closed = new Promise((resolve) => this.socket.on("close", (code, reason) => resolve({ code, reason: String(reason) })));
    this.socket.on("message", (data) => this.messages.push(JSON.parse(String(data))));
    this.opened = once(this.socket, "open").then(() =>
      this.send({ op: "hello", protocol: protocolVersion, app_id: "wickspin", app_version: "1.0", nickname, user_id: "" }),
    );
  }
  send(message) {
    this.socket.send(JSON.stringify(message));
  }
  async next(op) {
    return waitFor("a " + op, () => this.messages.find((message) => message.op === op));
  }
}

async function shot(page, name) {
  if (!screenshots) return;
  fs.mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: path.join(screenshots, name + ".png"), fullPage: true });
}

describe("the operator console", () => {
  const server = new Server();
  let browser;
  let page;
  let asha;
  const players = [];

  before(async () => {
    assert.ok(binary, "WICKSPIN_SERVER_BINARY names the server to test");
    await server.start();
    assert.match(server.admin(["operators", "add", "ops"], operatorPassword + "\n"), /operator ops added/);
    asha = await signUp(server, "Asha", "asha@example.com");
    for (let i = 0; i < 8; ++i) {
      const player = await signUp(server, "Bowler" + i, `bowler${i}@example.com`);
      const joined = await postForm(server.api, "/api/joined_tournament_api.php",
        { tournament_id: "1", user_id: player.id, name: "Bowler" + i }, player.token);
      assert.equal(JSON.parse(joined.body).status, "1", joined.body);
      players.push(player);
    }
    // The first league match settled by the operator, then reported again by a player: refused and kept.
    const bracket = server.admin(["tournaments", "bracket", "1"]);
    const league = /league 1\tid (\d+)/.exec(bracket)[1];
    server.admin(["tournaments", "decide", league, players[0].id]);
    await postForm(server.api, "/api/update_league_winner_in_semifinal_match_api.php",
      { tbl_league_id: league, winner_id: players[1].id, tournament_id: "1" }, players[1].token);
    // Asha's account locked out from this address by wrong passwords.
    for (let i = 0; i < 5; ++i) await signIn(server, "asha@example.com", "wrong");
    assert.equal((await signIn(server, "asha@example.com", "pass-word")).status, 429);

    const root = process.getuid?.() === 0;
    browser = await chromium.launch({
      executablePath: chromiumPath(),
      headless: true,
      chromiumSandbox: !root,
      args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"],
    });
    page = await (await browser.newContext({ viewport: { width: 1280, height: 860 } })).newPage();
  });

  after(async () => {
    if (browser) await browser.close();
    await server.stop();
    if (process.exitCode) console.log(server.log());
    fs.rmSync(server.folder, { recursive: true, force: true });
  });

  it("asks for an operator's sign-in and refuses a wrong password", async () => {
    await page.goto(server.console + "/accounts");
    assert.equal(new URL(page.url()).pathname, "/login");
    await page.fill("input[name=name]", "ops");
    await page.fill("input[name=password]", "not the password");
    await page.click("button[type=submit]");
    await page.waitForSelector("text=Wrong name or password.");
    await shot(page, "console-sign-in");
    // A player's account is no operator's.
    await page.fill("input[name=name]", "asha@example.com");
    await page.fill("input[name=password]", "pass-word");
    await page.click("button[type=submit]");
    await page.waitForSelector("text=Wrong name or password.");
    await page.fill("input[name=name]", "ops");
    await page.fill("input[name=password]", operatorPassword);
    await page.click("button[type=submit]");
    await page.waitForSelector("h1:text('Accounts')");
    const cookies = await page.context().cookies();
    const session = cookies.find((cookie) => cookie.name === "wickspin_console");
    assert.ok(session.httpOnly, "the session cookie is out of the page's scripts' reach");
    assert.equal(session.sameSite, "Strict");
  });

  it("searches accounts by name, e-mail and id", async () => {
    await page.fill("input[name=q]", "ASH");
    await page.click("form.search button");
    await page.waitForSelector("table.accounts td:text('asha@example.com')");
    assert.equal(await page.locator("table.accounts tbody tr").count(), 1);
    await page.goto(server.console + "/accounts?q=bowler3%40");
    await page.waitForSelector("table.accounts td:text('Bowler3')");
    await page.goto(server.console + "/accounts?q=" + asha.id);
    await page.waitForSelector("table.accounts td:text('Asha')");
    await shot(page, "console-accounts");
  });

  it("grants coins with a reason, shown in the ledger", async () => {
    await page.click("table.accounts a:text('Asha')");
    await page.waitForSelector("h1:text('Asha')");
    await page.fill("form.grant input[name=coins]", "250");
    await page.fill("form.grant input[name=reason]", "apology for the outage");
    await page.click("form.grant button");
    await page.waitForSelector("text=The coins were granted.");
    assert.match(await page.textContent("dd.wallet"), /^1250 coins/);
    await page.waitForSelector("table.ledger td:text('console ops: apology for the outage')");
    // Beyond what the wallet holds: refused, nothing written.
    await page.fill("form.grant input[name=coins]", "-5000");
    await page.fill("form.grant input[name=reason]", "too much");
    await page.click("form.grant button");
    await page.waitForSelector("text=Refused: the wallet may not go below zero.");
    assert.match(await page.textContent("dd.wallet"), /^1250 coins/);
  });

  it("lifts the lock-outs, ends the sessions, disables and enables the account", async () => {
    await page.click("button:text('Lift its lock-outs')");
    await page.waitForSelector("text=The lock-outs are lifted: sign-in and password reset");
    const again = await signIn(server, "asha@example.com", "pass-word");
    assert.ok(again.ok, "the owner signs in at once");

    const session = async (token) =>
      (await fetch("http://" + server.api + "/api/session", { headers: { Authorization: "Bearer " + token } })).status;
    assert.equal(await session(again.token), 200);
    await page.click("button:text('End its sessions and devices')");
    await page.waitForSelector("text=/Sessions and devices ended: \\d+\\./");
    assert.equal(await session(again.token), 401);

    await page.click("button:text('Disable the account')");
    await page.waitForSelector("text=The account is disabled and its sessions ended.");
    assert.equal(await page.textContent("dd.disabled"), "disabled");
    assert.equal((await signIn(server, "asha@example.com", "pass-word")).ok, false);
    await shot(page, "console-account");
    await page.click("button:text('Enable the account')");
    await page.waitForSelector("text=The account is enabled.");
    assert.ok((await signIn(server, "asha@example.com", "pass-word")).ok);
  });

  it("draws a tournament's bracket with its refused reports", async () => {
    await page.click("nav a:text('Tournaments')");
    await page.click("table.tournaments tr:has-text('Asia Cup') a:text('Bracket')");
    await page.waitForSelector(".bracket");
    assert.equal(await page.locator(".round[data-stage=league] .match").count(), 4);
    assert.equal(await page.locator(".round[data-stage=semifinal] .match").count(), 2);
    assert.equal(await page.locator(".round[data-stage=final] .match").count(), 1);
    assert.equal(await page.textContent(".round[data-stage=league] .match.decided .side.winner"), "Bowler0");
    const names = await page.locator(".round[data-stage=league] .side").allTextContents();
    for (let i = 0; i < 8; ++i) assert.ok(names.includes("Bowler" + i), names.join(", "));
    await page.waitForSelector("table.refused td:text('already_decided')");
    await shot(page, "console-bracket");
  });

  it("shows the relay's rooms with live counts, removes a player and closes a room", async () => {
    const wanderer = new Player(server, "Wanderer");
    await wanderer.opened;
    await wanderer.next("welcome");
    wanderer.send({ op: "create_room", name: "console-room" });
    await wanderer.next("joined");
    const second = new Player(server, "Second");
    await second.opened;
    await second.next("welcome");
    second.send({ op: "join_room", name: "console-room" });
    await second.next("joined");

    await page.click("nav a:text('Rooms')");
    await page.waitForSelector("td.room-name:text('console-room')");
    assert.equal(await page.locator("section.relay-node .connections").textContent(), "2");
    // A third connection shows in the count without a reload.
    const third = new Player(server, "Third");
    await third.opened;
    await third.next("welcome");
    await page.waitForSelector("section.relay-node .connections:text('3')");
    await shot(page, "console-rooms");

    const secondRow = page.locator("ul.players li", { hasText: "Second" });
    await secondRow.locator("input[name=message]").fill("Please play fair");
    await secondRow.locator("button").click();
    await page.waitForSelector("text=The player was removed.");
    const removed = await second.next("error");
    assert.equal(removed.code, "removed_by_operator");
    assert.equal(removed.message, "Please play fair");
    assert.equal((await second.closed).code, 1008);
    await wanderer.next("player_left");

    const room = page.locator("tr", { has: page.locator("td.room-name:text('console-room')") });
    await room.locator("td:last-child input[name=message]").fill("Closed for maintenance");
    await room.locator("td:last-child button").click();
    await page.waitForSelector("text=The room is closed and its players removed.");
    assert.equal((await wanderer.next("error")).message, "Closed for maintenance");
    assert.equal((await wanderer.closed).code, 1008);
    assert.equal(await page.locator("td.room-name:text('console-room')").count(), 0);
    third.socket.close();
  });

  it("refuses a form posted from another site, and one without its token", async () => {
    const target = server.console + "/accounts/" + asha.id + "/disable";
    // A page of another origin that posts the console's form as soon as it loads.
    const other = http.createServer((request, answer) => {
      answer.writeHead(200, { "Content-Type": "text/html" });
      answer.end(`<form method="post" action="${target}"><input name="csrf" value="guess"></form>` +
        "<script>document.forms[0].submit()</script>");
    });
    other.listen(0, "127.0.0.1");
    await once(other, "listening");
    const attack = await page.context().newPage();
    const answered = attack.waitForResponse((response) => response.url() === target);
    await attack.goto(`http://127.0.0.1:${other.address().port}/`);
    assert.equal((await answered).status(), 403);
    await attack.close();
    other.close();

    // The session's own cookie, sent from the test itself, without the form's token.
    const cookies = await page.context().cookies();
    const cookie = cookies.map((c) => `${c.name}=${c.value}`).join("; ");
    const bare = await fetch(target, {
      method: "POST",
      headers: { Cookie: cookie, "Content-Type": "application/x-www-form-urlencoded" },
      body: "csrf=",
      redirect: "manual",
    });
    assert.equal(bare.status, 403);
    await page.goto(server.console + "/accounts/" + asha.id);
    await page.waitForSelector("dd.active");
  });

  it("keeps every action in the audit log with who did it", async () => {
    await page.click("nav a:text('Audit log')");
    await page.waitForSelector("table.audit");
    const rows = await page.locator("table.audit tbody tr").allTextContents();
    const actions = ["grant", "lift_lockout", "end_sessions", "disable", "enable", "remove_player", "close_room"];
    for (const action of actions) {
      assert.ok(rows.some((row) => row.includes("ops") && row.includes(action)), action + " missing: " + rows.join(" | "));
    }
    assert.ok(rows.some((row) => row.includes("Please play fair")));
    assert.ok(!rows.some((row) => row.includes("guess")), "the refused forms did nothing");
    await shot(page, "console-audit");
    await page.click("header button:text('Sign out')");
    await page.waitForSelector("h1:text('Wickspin console')");
    await page.goto(server.console + "/audit");
    assert.equal(new URL(page.url()).pathname, "/login");
  });

  it("stops cleanly on SIGTERM", async () => {
    await browser.close();
    browser = undefined;
    assert.equal(await server.stop(), 0, server.log());
  });
});
