#!/usr/bin/env bash
# The descriptor flood against a fresh server (relay and api in one process, default limits): N idle
# players that answer pings, first from one address, then from many; meanwhile a real pair of
# players and the api are tried. Prints what was held and refused, whether the others were served,
# the server's log lines, its CPU while flooded and its resident memory before, during and after.
# Usage: run-flood.sh BUILD_DIR [N [ADDRESSES]]   (defaults: 19900 players, the most a 20,000-descriptor
# load tool holds; 200 addresses in the second round)
set -euo pipefail
build=${1:-build}
n=${2:-19900}
addresses=${3:-200}
load="$build/bench/relay/wickspin-relay-load"
# shellcheck source=bench/server.sh
source "$(dirname "$0")/../server.sh"
flood=
stop_flood() { [ -n "$flood" ] && kill -KILL "$flood" 2>/dev/null; }
bench_on_exit stop_flood

bench_server_config both log_level=info threads=2 api.io_threads=2 api.workers=2

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mib() { awk '/VmRSS/ {printf "%.1f MiB", $2 / 1024}' "/proc/$1/status"; }

bench_server_start
grep -E 'connection_budget|max_connections_lowered' "$scratch/server.log" | sed 's/^.*\] //'

for sources in 1 "$addresses"; do
  lines_before=$(wc -l <"$scratch/server.log")
  echo "== $n idle players from $sources address(es)"
  echo "server memory before: $(rss_mib "$server_pid")"
  "$load" --port "$relay_port" -n "$n" --sources "$sources" --first-source 127.0.1.1 --threads 4 \
    --spin-seconds 1 --idle-seconds 12 --setup-limit 60 >"$scratch/flood.txt" 2>"$scratch/flood.err" &
  flood=$!
  sleep 8 # the flood has connected (or been refused) and holds its connections
  ticks=$(cpu_ticks "$server_pid")
  echo "relay: $(curl -s --max-time 5 "http://127.0.0.1:$relay_port/healthz" || echo 'no answer')"
  echo "api /healthz: $(curl -s -o /dev/null -w '%{http_code} in %{time_total} s' --max-time 5 "http://127.0.0.1:$api_port/healthz" || echo 'no answer')"
  if "$load" --port "$relay_port" -n 2 --sources 1 --first-source 127.0.2.1 --room-prefix player- --spin-seconds 1 --spin-interval 0.2 --idle-seconds 0.5 \
    --setup-limit 10 >"$scratch/players.txt" 2>&1; then
    echo "a real pair of players from another address: served ($(grep -E 'spins asked|relayed calls' "$scratch/players.txt" | sed 's/ \+/ /g' | tr '\n' ';'))"
  else
    echo "a real pair of players from another address: NOT served ($(grep 'connections held' "$scratch/players.txt" | sed 's/ \+/ /g'))"
  fi
  sleep 3
  echo "server CPU while flooded: $(( ($(cpu_ticks "$server_pid") - ticks) * 100 / $(getconf CLK_TCK) / 3 ))% of one core (3 s)"
  echo "server memory while flooded: $(rss_mib "$server_pid")"
  wait "$flood" || true
  flood=
  sleep 5 # the flood's connections are closed; freed heap goes back a second after
  echo "server memory 5 s after the flood: $(rss_mib "$server_pid")"
  grep -E 'connections held|players asked' "$scratch/flood.txt" | sed 's/ \+/ /g' || cat "$scratch/flood.err"
  new_lines=$(tail -n +"$((lines_before + 1))" "$scratch/server.log")
  echo "server log: $(printf '%s\n' "$new_lines" | grep -c .) lines in the round; warnings:"
  printf '%s\n' "$new_lines" | { grep -E '\[(warning|error)\]' || true; } | sed 's/^.*\] /  /' | head -8 | cut -c1-200
  echo "  (accept_paused lines: $(printf '%s\n' "$new_lines" | grep -c accept_paused || true))"
done
bench_server_stop || true
