// The operator console's one script: the rooms page follows each relay node's counts live.
"use strict";

(function () {
  const nodes = document.querySelectorAll("section.relay-node");
  if (nodes.length === 0) return;
  const state = document.getElementById("live-state");

  async function refresh() {
    try {
      const answer = await fetch("/relays.json", { credentials: "same-origin", cache: "no-store" });
      if (!answer.ok) throw new Error("status " + answer.status);
      const counts = await answer.json();
      nodes.forEach(function (section) {
        const live = counts[Number(section.dataset.node)];
        if (!live || !live.reachable) return;
        const connections = section.querySelector(".connections");
        const rooms = section.querySelector(".rooms");
        if (connections) connections.textContent = String(live.connections);
        if (rooms) rooms.textContent = String(live.rooms);
      });
      if (state) state.textContent = "Counts updated " + new Date().toLocaleTimeString() + ".";
    } catch (error) {
      if (state) state.textContent = "The counts could not be updated (" + error.message + ").";
    }
  }

  refresh();
  setInterval(refresh, 3000);
})();
