#!/usr/bin/env bash
# Runs wickspin-soak against a fresh server (relay and api in one process, on SQLite or on a fresh
# PostgreSQL schema) and prints the server's warnings and errors afterwards. With four cores or more
# the server is pinned to cores 0,1 and the bots to the others.
# Usage: run-soak.sh BUILD_DIR [BOTS [SECONDS [sqlite|postgres]]]
#   (defaults: 40 bots, 60 s, sqlite; 600 s for the 10-minute soak)
set -euo pipefail
build=${1:-build}
bots=${2:-40}
seconds=${3:-60}
engine=${4:-sqlite}
soak="$build/bench/soak/wickspin-soak"
# shellcheck source=bench/server.sh
source "$(dirname "$0")/../server.sh"
pin=()
bot_pin=()
(($(nproc) >= 4)) && pin=(taskset -c 0,1) && bot_pin=(taskset -c "2-$(($(nproc) - 1))")
database=()
case $engine in
  sqlite) ;;
  postgres) bench_postgres; database=("api.database_url=$bench_pg_url") ;;
  *) echo "run-soak.sh: no engine $engine (sqlite or postgres)" >&2; exit 2 ;;
esac

bench_server_config both threads=2 api.io_threads=2 api.workers=2 api.starting_wallet=1000000000 "${database[@]}"
bench_server_start "${pin[@]}"
echo "== soak on $engine: $bots bots for $seconds s (server pid $server_pid, relay port $relay_port, api port $api_port)"
status=0
sample=$((seconds >= 300 ? 30 : (seconds >= 30 ? 5 : 1)))
"${bot_pin[@]}" "$soak" --relay-port "$relay_port" --api-port "$api_port" --server-pid "$server_pid" --bots "$bots" --seconds "$seconds" \
  --sample-seconds "$sample" --warm-up-seconds "$((seconds / 6))" || status=1
bench_server_stop || status=1
# Expected at start: social sign-up off (no provider configured here).
unexpected=$(grep -E '\[(warning|error|critical)\]' "$scratch/server.log" | grep -v 'social_signup_off' || true)
echo "server warnings and errors: $(printf '%s' "$unexpected" | grep -c . || true)"
[ -n "$unexpected" ] && { printf '%s\n' "$unexpected" | head -20; status=1; }
exit $status
