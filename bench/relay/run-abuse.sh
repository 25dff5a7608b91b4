#!/usr/bin/env bash
# Runs wickspin-relay-abuse against a fresh relay with the default [relay] settings.
# Usage: run-abuse.sh BUILD_DIR [tool options...]
set -euo pipefail
build=${1:-build}
shift || true
abuse="$build/bench/relay/wickspin-relay-abuse"
# shellcheck source=bench/server.sh
source "$(dirname "$0")/../server.sh"

bench_server_config relay threads=2
bench_server_start
echo "relay pid $server_pid, port $relay_port"
status=0
"$abuse" --port "$relay_port" --server-pid "$server_pid" "$@" || status=1
bench_server_stop || status=1
exit $status
