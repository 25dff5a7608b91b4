#!/usr/bin/env bash
# A server host's build (-DWICKSPIN_BUILD_CLIENT=OFF) never looks for SDL and links nothing of it:
# configures one in a scratch folder (configure only, so it is cheap) and reads what CMake found
# and what the build would link.
# Usage: server_only_configure_test.sh SOURCE_DIR GENERATOR
set -euo pipefail
source_dir=$1
generator=${2:-Ninja}
scratch=$(mktemp -d /tmp/wickspin-server-only.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source_dir" -B "$scratch" -G "$generator" -DWICKSPIN_BUILD_CLIENT=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; exit 1; }
if grep -i 'sdl' "$scratch/CMakeCache.txt" "$scratch/configure.log"; then
  echo "FAIL: the server-only configure looked for SDL" >&2
  exit 1
fi
if grep -rli --include='*.ninja' --include='Makefile' --include='link.txt' 'sdl' "$scratch"; then
  echo "FAIL: the server-only build links SDL" >&2
  exit 1
fi
for target in wickspin-server wickspin-idp; do
  grep -q "$target" "$scratch/CMakeFiles/TargetDirectories.txt" || { echo "FAIL: no $target target" >&2; exit 1; }
done
if grep -q '/client/app/CMakeFiles/wickspin.dir' "$scratch/CMakeFiles/TargetDirectories.txt"; then
  echo "FAIL: the server-only build has the client's target" >&2
  exit 1
fi
echo "ok: a server-only configure finds no SDL and builds no client"
