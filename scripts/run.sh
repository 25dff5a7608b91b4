#!/usr/bin/env bash
# Installs, builds and starts the game with its servers on the embedded default (SQLite in ./data),
# and beside them the stand-in identity provider (tools/idp), so that the Facebook button works on a
# machine that cannot reach the real network. docs/social.md says how to use a real provider instead.
# The servers stay up after the window closes for as long as another client (a second window, a bot,
# a browser) is still connected to the relay.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what runs here: the game, the server and the stand-in provider (scripts/test.sh builds the rest).
cmake --build build -j "$(nproc)" --target wickspin wickspin-server wickspin-idp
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
# The clients the relay holds now, from its health answer (bash's own TCP, no other tool needed).
relay_clients() {
  local answer
  answer=$( (exec 3<>/dev/tcp/127.0.0.1/7350 && printf 'GET /healthz HTTP/1.0\r\n\r\n' >&3 && cat <&3) 2>/dev/null) || return 1
  [[ $answer =~ \"connections\":([0-9]+) ]] && echo "${BASH_REMATCH[1]}"
}
status=0
./build/client/app/wickspin --social-provider "$provider" "$@" || status=$?
# The window has closed; its own connection ends with it.
sleep 2
told=0
while clients=$(relay_clients) && ((clients > 0)); do
  if ((clients != told)); then
    echo "the window closed; $clients other client(s) still connected: the servers stay up until they leave (Ctrl-C stops them now)"
    told=$clients
  fi
  sleep 5
done
exit "$status"
