#!/usr/bin/env bash
# The start of a whole headless process, as bots and scripts pay it once per match: hyperfine times
# `wickspin --version` (start and stop) and a whole practice match at full speed, for the game
# (the window a module loaded only to show one) and for wickspin-linked-window (the same game with
# its window linked in, as it was before), in two rounds, pinned to one core. Also prints the shared
# libraries each loads and the dynamic loader's own statistics. Not part of the test suite.
#
#   bench/match/run-start.sh [BUILD_DIR [CORE]]     (default: build, core 2)
set -euo pipefail
build=${1:-build}
core=${2:-2}
game="$build/client/app/wickspin"
linked="$build/bench/match/wickspin-linked-window"
for tool in hyperfine taskset; do command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
[ -x "$game" ] && [ -x "$linked" ] || { echo "build wickspin and wickspin-linked-window first" >&2; exit 1; }
scratch=$(mktemp -d /tmp/wickspin-start.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
private=(--data "$scratch/data" --config "$scratch/none.toml")

for binary in "$game" "$linked"; do
  echo "$(basename "$binary"): $(ldd "$binary" | wc -l) shared libraries at start;" \
    "$(LD_DEBUG=statistics "$binary" --version 2>&1 >/dev/null | awk -F: '/total startup time/ {print $3}' | xargs)" \
    "in the dynamic loader"
done
for round in 1 2; do
  echo "== round $round"
  taskset -c "$core" hyperfine -N --warmup 20 --runs 200 --style basic \
    -n "game --version" "$game --version" -n "linked window --version" "$linked --version" \
    -n "game practice match" "$game --headless --practice --speed 0 --seed 1 ${private[*]}" \
    -n "linked window practice match" "$linked --headless --practice --speed 0 --seed 1 ${private[*]}" 2>&1 |
    grep -E "^Benchmark|Time \(mean|Range"
done
