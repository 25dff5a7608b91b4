// The load client for the peer, in the same shape as wickspin-cluster-load: one load process of
// several, its slice of the run's rooms of two (every P-th room, each on one node), created and
// joined through Colyseus's matchmaking, the creator asking for a spin every interval. With
// --control-dir it writes paired.I once paired, waits for the file "spin", and at the end writes
// latency.I (microseconds from the request to its receipt by the second player, one a line).
"use strict";
const fs = require("fs");
const path = require("path");
const { Client } = require("colyseus.js");
const { ROOM_NAME, SPIN_REQUEST, SPIN_RESULT } = require("./spin_messages");

function parseOptions(argv) {
  const options = {
    nodes: [], connections: 1000, processes: 1, processIndex: 0, inFlight: 256,
    spinSeconds: 20, spinInterval: 4, setupLimit: 300, controlDir: "",
  };
  const names = {
    "--node": (v) => options.nodes.push(v.replace(/\/relay$/, "")),
    "-n": (v) => (options.connections = Number(v)), "--connections": (v) => (options.connections = Number(v)),
    "--processes": (v) => (options.processes = Number(v)), "--process-index": (v) => (options.processIndex = Number(v)),
    "--in-flight": (v) => (options.inFlight = Number(v)), "--spin-seconds": (v) => (options.spinSeconds = Number(v)),
    "--spin-interval": (v) => (options.spinInterval = Number(v)), "--setup-limit": (v) => (options.setupLimit = Number(v)),
    "--control-dir": (v) => (options.controlDir = v),
  };
  for (let i = 0; i < argv.length; i += 2) {
    const take = names[argv[i]];
    if (!take || argv[i + 1] === undefined) throw new Error(`unknown option or missing value: ${argv[i]}`);
    take(argv[i + 1]);
  }
  if (options.nodes.length === 0) throw new Error("--node is required");
  return options;
}

const nowNs = () => process.hrtime.bigint();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function writeWhole(file, text) {
  fs.writeFileSync(file + ".partial", text);
  fs.renameSync(file + ".partial", file);
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const clients = options.nodes.map((url) => new Client(url));
  const totals = { connected: 0, failed: 0, lost: 0, sent: 0, received: 0 };
  const latencies = [];
  const rooms = [];
  let stopping = false;

  const join = async (open) => {
    try {
      const room = await open();
      ++totals.connected;
      room.onLeave(() => { if (!stopping) ++totals.lost; });
      return room;
    } catch (error) {
      ++totals.failed;
      return null;
    }
  };
  const listen = (pair, room) => room.onMessage(SPIN_RESULT, () => {
    ++totals.received;
    if (++pair.receipts === 2) latencies.push(Number((nowNs() - pair.sentNs) / 1000n));
  });

  const slice = [];
  for (let room = options.processIndex; room < options.connections / 2 - 0.5; room += options.processes) {
    slice.push({ number: room, node: Math.floor(room / options.processes) % options.nodes.length });
  }
  const setupDeadline = Date.now() + options.setupLimit * 1000;
  let next = 0;
  const worker = async () => {
    while (next < slice.length && Date.now() < setupDeadline) {
      const { node } = slice[next++];
      const pair = { creator: null, joiner: null, sentNs: 0n, receipts: 0, timer: null };
      pair.creator = await join(() => clients[node].create(ROOM_NAME));
      if (!pair.creator) continue;
      listen(pair, pair.creator);
      pair.joiner = await join(() => clients[node].joinById(pair.creator.roomId));
      if (pair.joiner) listen(pair, pair.joiner);
      rooms.push(pair);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.floor(options.inFlight / 2)) }, worker));
  const heldIdle = totals.connected - totals.lost;
  console.error(`process ${options.processIndex}: ${totals.connected} connected, ${totals.failed} failed`);

  if (options.controlDir) {
    writeWhole(path.join(options.controlDir, `paired.${options.processIndex}`), `${heldIdle} ${totals.failed}\n`);
    const spinFile = path.join(options.controlDir, "spin");
    while (!fs.existsSync(spinFile) && Date.now() < setupDeadline + options.setupLimit * 1000) await sleep(10);
  }

  const intervalMs = options.spinInterval * 1000;
  for (const pair of rooms) {
    if (!pair.joiner) continue;
    const spin = () => {
      pair.receipts = 0;
      pair.sentNs = nowNs();
      ++totals.sent;
      pair.creator.send(SPIN_REQUEST);
    };
    pair.timer = setTimeout(() => { spin(); pair.timer = setInterval(spin, intervalMs); }, Math.random() * intervalMs);
  }
  await sleep(options.spinSeconds * 1000);
  for (const pair of rooms) { clearTimeout(pair.timer); clearInterval(pair.timer); }
  await sleep(500); // the last spins' answers
  const heldActive = totals.connected - totals.lost;
  stopping = true;
  for (const pair of rooms) for (const room of [pair.creator, pair.joiner]) if (room) room.connection.close();

  latencies.sort((a, b) => a - b);
  const percentile = (f) => (latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(f * latencies.length))] / 1000 : 0);
  if (options.controlDir) writeWhole(path.join(options.controlDir, `latency.${options.processIndex}`), latencies.map((v) => `${v}\n`).join(""));
  console.log(`process ${options.processIndex}: ${slice.length * 2} players asked (${slice.length} rooms) on ${options.nodes.length} nodes, ` +
    `${heldIdle} held idle, ${heldActive} after spinning, ${totals.failed} failed, ${totals.sent} spins asked, ` +
    `${totals.received} received, p50 ${percentile(0.5).toFixed(3)} ms p99 ${percentile(0.99).toFixed(3)} ms`);
  process.exit(totals.failed === 0 && totals.lost === 0 ? 0 : 3);
}

main().catch((error) => { console.error(error); process.exit(1); });
