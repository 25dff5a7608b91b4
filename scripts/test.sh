#!/usr/bin/env bash
# Installs, builds (a release build, checked with clang-tidy, an address+undefined sanitizer build,
# a thread-sanitizer build of the tests labelled `threads`, and the browser build) and runs every
# test in the release and address-sanitizer builds, the `threads` ones under ThreadSanitizer and the
# `browser` ones in headless Chromium, with the PostgreSQL and Redis servers the tests need; then
# fuzzes every reader of outside bytes briefly. docs/checks.md tells what each stage checks and
# what it costs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-layers.sh
bash scripts/check-format.sh

jobs=$(nproc)
# Most tests wait on sockets and timers, not on a core: four at a time per core, the slow
# end-to-end ones first (their COST, cmake/ProjectDefaults.cmake).
test_jobs=$((jobs * 4 > 16 ? 16 : jobs * 4))
werror=${WICKSPIN_WERROR:-OFF} # .ci/run turns warnings into errors; a user's build only shows them
# Test builds: lld, debug info of lines only, libraries compiled a batch of files at a time
# (cmake/BuildSpeed.cmake); docs/checks.md gives what each saves.
speed=(-DWICKSPIN_LLD=ON -DWICKSPIN_LINE_TABLES_ONLY=ON -DWICKSPIN_UNITY_BUILD=ON)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWICKSPIN_WERROR="$werror" "${speed[@]}" \
  -DWICKSPIN_BROWSER_TESTS=ON
cmake --build build -j "$jobs"
# clang-tidy on what changed (docs/checks.md), with the release build's compile commands.
bash scripts/tidy.sh --jobs "$jobs"
# Address and undefined-behaviour sanitizers with clang: it builds this tree in half GCC's time
# (GCC's undefined-behaviour checks at -O0 cost most), and CI so builds the tree with both.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWICKSPIN_SANITIZE=ON \
  -DWICKSPIN_BENCHMARKS=OFF -DWICKSPIN_WERROR="$werror" "${speed[@]}"
cmake --build build-asan -j "$jobs"
# shellcheck source=scripts/test-services.sh
source scripts/test-services.sh
start_test_services
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
log=$(mktemp /tmp/wickspin-test.XXXXXX)
tests=
trap '[ -z "$tests" ] || kill "$tests" 2>/dev/null; stop_test_services; rm -f "$log"' EXIT
status=0

# shellcheck disable=SC2317 # both run through in_background
# Every test of the release and address-sanitizer builds.
every_test() {
  local failed=0
  ctest --test-dir build -LE '^browser$' --output-on-failure -j "$test_jobs" --timeout 300 || failed=1
  ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 600 || failed=1
  return "$failed"
}
# shellcheck disable=SC2317
# The `threads` tests under ThreadSanitizer, and the browser tests (the release build's programs
# serving the browser build to headless Chromium).
threads_and_browser_tests() {
  local failed=0
  ctest --test-dir build-tsan -L '^threads$' --output-on-failure -j "$test_jobs" --timeout 600 || failed=1
  ctest --test-dir build -L '^browser$' --output-on-failure -j "$jobs" --timeout 300 || failed=1
  return "$failed"
}
# Tests mostly wait on sockets and timers, so the builds still to make run beside them, at a lower
# priority (nice): the tests have the cores whenever they need them. A test stage's output is
# shown whole when it ends.
in_background() {
  "$@" >"$log" 2>&1 &
  tests=$!
}
finish_background() {
  wait "$tests" || status=1
  tests=
  cat "$log"
}

in_background every_test
# The code that runs threads, under ThreadSanitizer: the test programs that carry the label
# `threads` and the binaries they start (the target wickspin_threads_tests); CTest stands a
# "NAME_NOT_BUILT" test in for each program not built, which -L leaves out.
nice -n 10 cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWICKSPIN_SANITIZE_THREADS=ON \
  -DWICKSPIN_BENCHMARKS=OFF -DWICKSPIN_WERROR="$werror" "${speed[@]}"
nice -n 10 cmake --build build-tsan -j "$jobs" --target wickspin_threads_tests
# The browser build (the page the browser tests load) and the npm packages of those tests, from
# their lock file; they drive Debian's chromium and download no browser.
nice -n 10 cmake --preset web -DWICKSPIN_WERROR="$werror"
nice -n 10 cmake --build --preset web -j "$jobs"
(cd client/frontend/web/tests && npm ci --no-audit --no-fund)
finish_background
in_background threads_and_browser_tests
# Clang's instrumented build of fuzz/ (docs/fuzzing.md).
nice -n 10 bash scripts/fuzz.sh --build-only
finish_background
# Last, the short fuzzing run, with the cores to itself: each target a few seconds on its seed
# corpus; a crash fails the run.
bash scripts/fuzz.sh || status=1
exit $status
