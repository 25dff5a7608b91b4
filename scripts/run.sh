#!/usr/bin/env bash
# Installs, builds and starts the game with its servers on the embedded default (SQLite in ./data),
# and beside them the stand-in identity provider (tools/idp), so that the Facebook button works on a
# machine that cannot reach the real network. docs/social.md says how to use a real provider instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
# The same game for the browser, served by the server at /play/.
cmake --preset web
cmake --build --preset web -j "$(nproc)"

mkdir -p data
provider=http://127.0.0.1:7360
./build/tools/idp/wickspin-idp --listen 127.0.0.1:7360 > data/idp.log 2>&1 &
idp=$!
# The stand-in's demo application; a real provider's secret goes in the config or this variable.
WICKSPIN_SOCIAL_APP_SECRET=${WICKSPIN_SOCIAL_APP_SECRET:-stand-in-demo-application} \
  ./build/server/wickspin-server --data data --social-provider "$provider" --web-root build-web/web > data/server.log 2>&1 &
server=$!
trap 'kill "$server" "$idp" 2>/dev/null || true; wait "$server" "$idp" 2>/dev/null || true' EXIT
echo "wickspin-server running (log: data/server.log); stand-in identity provider on $provider (log: data/idp.log)"
echo "Play in a browser on this machine: http://127.0.0.1:8080/play/"
./build/client/app/wickspin --social-provider "$provider" "$@"
