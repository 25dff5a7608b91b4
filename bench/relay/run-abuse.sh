#!/usr/bin/env bash
# Runs wickspin-relay-abuse against a fresh relay with the default [relay] settings.
# Usage: run-abuse.sh BUILD_DIR [tool options...]
set -euo pipefail
build=${1:-build}
shift || true
server="$build/server/wickspin-server"
abuse="$build/bench/relay/wickspin-relay-abuse"
scratch=$(mktemp -d)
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
TOML

"$server" --config "$scratch/relay.toml" --ready-file "$scratch/ready" relay >"$scratch/server.log" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$scratch/ready" ] && break; sleep 0.1; done
port=$(cut -d: -f2 "$scratch/ready")
echo "relay pid $pid, port $port"
status=0
"$abuse" --port "$port" --server-pid "$pid" "$@" || status=1
kill -TERM "$pid"
wait "$pid" || status=1
pid=
exit $status
