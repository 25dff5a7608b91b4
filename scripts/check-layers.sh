#!/usr/bin/env bash
# Fails on an include that crosses a layer the wrong way: the engine knows no game, and neither the
# engine nor the game talks to SDL, Boost, curl, sockets or the browser (the front-ends,
# client/platform and client/app do); the servers share nothing with the client but protocol/; no shipped code uses the
# test support of testsupport/. Test code (the *_test.cpp files, client/tests and testsupport/) may
# use both sides: the servers' tests drive them with the client's relay client.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# $1: what the rule says; $2: the folders; $3: an extended regex of forbidden include lines; rest: grep options.
forbid() {
    local rule=$1 folders=$2 pattern=$3
    shift 3
    local found
    # shellcheck disable=SC2086
    if found=$(grep -rnE --include='*.h' --include='*.cpp' "$@" "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" $folders); then
        echo "layer check: $rule" >&2
        echo "$found" >&2
        status=1
    fi
}

platform='[<"](SDL[^">]*|boost/[^">]*|curl/[^">]*|emscripten[^">]*|sys/socket\.h|netinet/[^">]*|arpa/[^">]*|netdb\.h)[">]'
forbid "the engine and the game use no platform library or socket" "client/engine client/game" "$platform"
forbid "the engine knows no game, network or front-end" "client/engine" '"client/(game|app|platform|net|frontend)/'
forbid "the game reaches the platform only through its seams" "client/game" '"client/(app|platform|net|frontend)/'
forbid "the seams' implementations know no app or front-end" "client/platform" '"client/(app|frontend)/'
forbid "the servers share nothing with the client but the protocol" "server" '"client/' --exclude='*_test.cpp'
forbid "shipped code uses no test support" "client server protocol tools" '"testsupport/' \
    --exclude='*_test.cpp' --exclude-dir=tests

if [ "$status" -eq 0 ]; then echo "layer check: every include keeps to its layer"; fi
exit "$status"
