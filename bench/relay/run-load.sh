#!/usr/bin/env bash
# Runs wickspin-relay-load against a fresh relay for each N given (default: 1000 10000). With four
# cores or more the relay is pinned to cores 0,1 and the load tool to the others.
# Usage: run-load.sh BUILD_DIR [N...]; SPIN_SECONDS and IDLE_SECONDS shorten the phases.
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
((${#counts[@]})) || counts=(1000 10000)
load="$build/bench/relay/wickspin-relay-load"
# shellcheck source=bench/server.sh
source "$(dirname "$0")/../server.sh"
cores=$(nproc)
relay_pin=()
load_pin=()
if ((cores >= 4)); then
  relay_pin=(taskset -c 0,1)
  last=$((cores < 8 ? cores - 1 : 7)) # the project uses at most 8 cores
  load_pin=(taskset -c "2-$last")
fi

bench_server_config relay threads=2 descriptor_reserve=128 relay.max_connections_per_address=0

status=0
for n in "${counts[@]}"; do
  bench_server_start "${relay_pin[@]}"
  echo "== N=$n (relay pid $server_pid, port $relay_port, descriptor limit $(ulimit -Hn))"
  "${load_pin[@]}" "$load" --port "$relay_port" -n "$n" --server-pid "$server_pid" --threads 4 \
    --spin-seconds "${SPIN_SECONDS:-20}" --idle-seconds "${IDLE_SECONDS:-5}" || status=1
  bench_server_stop || status=1
done
exit $status
