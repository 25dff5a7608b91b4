// The peer for the relay benchmark: a Colyseus server (its plain WebSocket transport, one process)
// with a two-player room that relays spins as the relay does: a player asks, the room draws 0..11
// and sends the result to both players. Writes ADDRESS:PORT to the ready file once listening.
// Usage: node spin_room_server.js READY_FILE (a free port is taken)
"use strict";
const fs = require("fs");
const http = require("http");
const { Server, Room } = require("@colyseus/core");
const { WebSocketTransport } = require("@colyseus/ws-transport");
const { SPIN_REQUEST, SPIN_RESULT, ROOM_NAME } = require("./spin_messages");

class SpinRoom extends Room {
  onCreate() {
    this.maxClients = 2;
    this.onMessage(SPIN_REQUEST, (client) => {
      this.broadcast(SPIN_RESULT, { args: [Math.floor(Math.random() * 12)], sender: client.sessionId });
    });
  }
}

const readyFile = process.argv[2];
const httpServer = http.createServer();
const server = new Server({ transport: new WebSocketTransport({ server: httpServer }), greet: false });
server.define(ROOM_NAME, SpinRoom);
server.listen(0, "127.0.0.1").then(() => {
  fs.writeFileSync(readyFile, `127.0.0.1:${httpServer.address().port}\n`);
});
