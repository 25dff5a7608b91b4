#!/usr/bin/env bash
# Runs wickspin-relay-load against a fresh relay for each N given (default: 1000 10000). With four
# cores or more the relay is pinned to cores 0,1 and the load tool to the others.
# Usage: run-load.sh BUILD_DIR [N...]; SPIN_SECONDS and IDLE_SECONDS shorten the phases.
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
((${#counts[@]})) || counts=(1000 10000)
server="$build/server/wickspin-server"
load="$build/bench/relay/wickspin-relay-load"
scratch=$(mktemp -d)
cores=$(nproc)
relay_pin=()
load_pin=()
if ((cores >= 4)); then
  relay_pin=(taskset -c 0,1)
  last=$((cores < 8 ? cores - 1 : 7)) # the project uses at most 8 cores
  load_pin=(taskset -c "2-$last")
fi
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

cat >"$scratch/relay.toml" <<TOML
[server]
relay_listen = "127.0.0.1:0"
log_level = "warn"
threads = 2
descriptor_reserve = 128
[relay]
max_connections_per_address = 0
TOML

status=0
for n in "${counts[@]}"; do
  rm -f "$scratch/ready"
  "${relay_pin[@]}" "$server" --config "$scratch/relay.toml" --ready-file "$scratch/ready" relay >"$scratch/server.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ -s "$scratch/ready" ] && break; sleep 0.1; done
  port=$(cut -d: -f2 "$scratch/ready")
  echo "== N=$n (relay pid $pid, port $port, descriptor limit $(ulimit -Hn))"
  "${load_pin[@]}" "$load" --port "$port" -n "$n" --server-pid "$pid" --threads 4 \
    --spin-seconds "${SPIN_SECONDS:-20}" --idle-seconds "${IDLE_SECONDS:-5}" || status=1
  kill -TERM "$pid"
  wait "$pid" || status=1
  pid=
done
exit $status
