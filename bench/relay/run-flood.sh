#!/usr/bin/env bash
# The descriptor flood against a fresh server (relay and api in one process, default limits): N idle
# players that answer pings, first from one address, then from many; meanwhile a real pair of
# players and the api are tried. Prints what was held and refused, whether the others were served,
# the server's log lines and its CPU while flooded.
# Usage: run-flood.sh BUILD_DIR [N [ADDRESSES]]   (defaults: 19900 players, the most a 20,000-descriptor
# load tool holds; 200 addresses in the second round)
set -euo pipefail
build=${1:-build}
n=${2:-19900}
addresses=${3:-200}
server="$build/server/wickspin-server"
load="$build/bench/relay/wickspin-relay-load"
scratch=$(mktemp -d)
pid=
flood=
cleanup() {
  [ -n "$flood" ] && kill -KILL "$flood" 2>/dev/null || true
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

cat >"$scratch/server.toml" <<TOML
[server]
relay_listen = "127.0.0.1:0"
api_listen = "127.0.0.1:0"
data = "$scratch/data"
log_level = "info"
threads = 2
[api]
port_file = "$scratch/api-port"
io_threads = 2
workers = 2
TOML

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

"$server" --config "$scratch/server.toml" --ready-file "$scratch/ready" >"$scratch/server.log" 2>&1 &
pid=$!
for _ in $(seq 200); do [ -s "$scratch/ready" ] && [ -s "$scratch/api-port" ] && break; sleep 0.1; done
relay_port=$(cut -d: -f2 "$scratch/ready")
api_port=$(cut -d: -f2 "$scratch/api-port")
grep -E 'connection_budget|max_connections_lowered' "$scratch/server.log" | sed 's/^.*\] //'

for sources in 1 "$addresses"; do
  lines_before=$(wc -l <"$scratch/server.log")
  echo "== $n idle players from $sources address(es)"
  "$load" --port "$relay_port" -n "$n" --sources "$sources" --first-source 127.0.1.1 --threads 4 \
    --spin-seconds 1 --idle-seconds 12 --setup-limit 60 >"$scratch/flood.txt" 2>"$scratch/flood.err" &
  flood=$!
  sleep 8 # the flood has connected (or been refused) and holds its connections
  ticks=$(cpu_ticks "$pid")
  echo "relay: $(curl -s --max-time 5 "http://127.0.0.1:$relay_port/healthz" || echo 'no answer')"
  echo "api /healthz: $(curl -s -o /dev/null -w '%{http_code} in %{time_total} s' --max-time 5 "http://127.0.0.1:$api_port/healthz" || echo 'no answer')"
  if "$load" --port "$relay_port" -n 2 --sources 1 --first-source 127.0.2.1 --room-prefix player- --spin-seconds 1 --spin-interval 0.2 --idle-seconds 0.5 \
    --setup-limit 10 >"$scratch/players.txt" 2>&1; then
    echo "a real pair of players from another address: served ($(grep -E 'spins asked|relayed calls' "$scratch/players.txt" | sed 's/ \+/ /g' | tr '\n' ';'))"
  else
    echo "a real pair of players from another address: NOT served ($(grep 'connections held' "$scratch/players.txt" | sed 's/ \+/ /g'))"
  fi
  sleep 3
  echo "server CPU while flooded: $(( ($(cpu_ticks "$pid") - ticks) * 100 / $(getconf CLK_TCK) / 3 ))% of one core (3 s)"
  wait "$flood" || true
  flood=
  grep -E 'connections held|players asked' "$scratch/flood.txt" | sed 's/ \+/ /g' || cat "$scratch/flood.err"
  new_lines=$(tail -n +"$((lines_before + 1))" "$scratch/server.log")
  echo "server log: $(printf '%s\n' "$new_lines" | grep -c .) lines in the round; warnings:"
  printf '%s\n' "$new_lines" | { grep -E '\[(warning|error)\]' || true; } | sed 's/^.*\] /  /' | head -8 | cut -c1-200
  echo "  (accept_paused lines: $(printf '%s\n' "$new_lines" | grep -c accept_paused || true))"
done
kill -TERM "$pid"
wait "$pid" || true
pid=
