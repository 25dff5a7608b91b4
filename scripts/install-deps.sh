#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the game need.
# Idempotent: packages already present are left alone, so both README commands can call it.
set -euo pipefail

packages=(
  # toolchain and checks
  build-essential cmake ninja-build pkg-config clang-format clang-tidy git python3
  # the linker of the test builds (cmake/BuildSpeed.cmake)
  lld
  # fuzzing (scripts/fuzz.sh): clang and its runtime, which holds libFuzzer and the sanitizers
  clang libclang-rt-dev
  # client
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev fonts-dejavu-core
  libcurl4-openssl-dev libsecret-1-dev xdg-utils
  # shared
  nlohmann-json3-dev libspdlog-dev libcli11-dev libtomlplusplus-dev libsodium-dev libssl-dev
  # servers
  libboost1.81-dev libsqlite3-dev libpqxx-dev postgresql libhiredis-dev redis-server
  # readiness and reloads told to systemd (sd_notify)
  libsystemd-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth wrk nginx-light procps hyperfine
  # the relay benchmark's peer (bench/peer, npm ci there): Node.js 20 or later, with its npm
  nodejs
  # the browser build (cmake --preset web) and its tests in a real headless browser (the operator
  # console's browser test, server/console/tests, drives the same chromium)
  emscripten chromium
  # Debian's checks of the packages scripts/package.sh builds
  lintian
  # asset generation
  sox espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
