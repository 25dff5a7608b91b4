#!/usr/bin/env bash
# Runs wickspin-relay-load against a fresh relay for each N given (default: 1000 10000), the relay
# pinned to two cores (0,1) and the load tool to the others. Usage: run-load.sh [BUILD_DIR] [N...]
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
((${#counts[@]})) || counts=(1000 10000)
server="$build/server/wickspin-server"
load="$build/bench/relay/wickspin-relay-load"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cores=$(nproc)

cat >"$scratch/relay.toml" <<TOML
[server]
relay_listen = "127.0.0.1:0"
log_level = "warn"
threads = 2
[relay]
max_connections = 1000000
TOML

for n in "${counts[@]}"; do
  rm -f "$scratch/ready"
  taskset -c 0,1 "$server" --config "$scratch/relay.toml" --ready-file "$scratch/ready" relay >"$scratch/server.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ -s "$scratch/ready" ] && break; sleep 0.1; done
  port=$(cut -d: -f2 "$scratch/ready")
  echo "== N=$n (relay pid $pid, port $port, descriptor limit $(ulimit -Hn))"
  taskset -c "2-$((cores - 1))" "$load" --port "$port" -n "$n" --server-pid "$pid" --threads 4 --spin-seconds "${SPIN_SECONDS:-20}" || true
  kill -TERM "$pid"
  wait "$pid" || true
done
