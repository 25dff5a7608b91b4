#!/usr/bin/env bash
# Installs, builds and starts the game with its servers on the embedded default (SQLite in ./data).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

mkdir -p data
./build/server/wickspin-server --data data > data/server.log 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
echo "wickspin-server running (log: data/server.log)"
./build/client/app/wickspin "$@"
