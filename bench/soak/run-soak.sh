#!/usr/bin/env bash
# Runs wickspin-soak against a fresh server (relay and api in one process, SQLite) and prints the
# server's warnings and errors afterwards. With four cores or more the server is pinned to cores 0,1.
# Usage: run-soak.sh BUILD_DIR [BOTS [SECONDS]]   (defaults: 40 bots, 60 s; 600 s for the 10-minute soak)
set -euo pipefail
build=${1:-build}
bots=${2:-40}
seconds=${3:-60}
server="$build/server/wickspin-server"
soak="$build/bench/soak/wickspin-soak"
scratch=$(mktemp -d)
pin=()
(($(nproc) >= 4)) && pin=(taskset -c 0,1)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

cat >"$scratch/server.toml" <<TOML
[server]
relay_listen = "127.0.0.1:0"
api_listen = "127.0.0.1:0"
data = "$scratch/data"
log_level = "warn"
threads = 2
[api]
port_file = "$scratch/api-port"
io_threads = 2
workers = 2
starting_wallet = 1000000000
TOML

"${pin[@]}" "$server" --config "$scratch/server.toml" --ready-file "$scratch/ready" >"$scratch/server.log" 2>&1 &
pid=$!
for _ in $(seq 200); do [ -s "$scratch/ready" ] && [ -s "$scratch/api-port" ] && break; sleep 0.1; done
relay_port=$(cut -d: -f2 "$scratch/ready")
api_port=$(cut -d: -f2 "$scratch/api-port")
echo "== soak: $bots bots for $seconds s (server pid $pid, relay port $relay_port, api port $api_port)"
status=0
sample=$((seconds >= 300 ? 30 : (seconds >= 30 ? 5 : 1)))
"$soak" --relay-port "$relay_port" --api-port "$api_port" --server-pid "$pid" --bots "$bots" --seconds "$seconds" \
  --sample-seconds "$sample" --warm-up-seconds "$((seconds / 6))" || status=1
kill -TERM "$pid"
wait "$pid" || status=1
pid=
# Expected at start: social sign-up off (no provider configured here).
unexpected=$(grep -E '\[(warning|error|critical)\]' "$scratch/server.log" | grep -v 'social_signup_off' || true)
echo "server warnings and errors: $(printf '%s' "$unexpected" | grep -c . || true)"
[ -n "$unexpected" ] && { printf '%s\n' "$unexpected" | head -20; status=1; }
exit $status
