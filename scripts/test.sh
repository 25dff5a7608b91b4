#!/usr/bin/env bash
# Installs, builds (a release build, checked with clang-tidy, an address+undefined sanitizer build,
# and a thread-sanitizer build of the tests labelled `threads`) and runs every test in the release
# and address-sanitizer builds and the `threads` ones under ThreadSanitizer, with the PostgreSQL and
# Redis servers the tests need; then fuzzes every reader of outside bytes briefly. docs/checks.md
# tells what each stage checks and what it costs.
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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWICKSPIN_WERROR="$werror" "${speed[@]}"
cmake --build build -j "$jobs"
# clang-tidy on what changed (docs/checks.md), with the release build's compile commands.
bash scripts/tidy.sh --jobs "$jobs"
# Address and undefined-behaviour sanitizers with clang: it builds this tree in half GCC's time
# (GCC's undefined-behaviour checks at -O0 cost most), and CI so builds the tree with both.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWICKSPIN_SANITIZE=ON \
  -DWICKSPIN_BENCHMARKS=OFF -DWICKSPIN_WERROR="$werror" "${speed[@]}"
cmake --build build-asan -j "$jobs"
# The code that runs threads, under ThreadSanitizer: the test programs that carry the label
# `threads` and the binaries they start (the target wickspin_threads_tests); CTest stands a
# "NAME_NOT_BUILT" test in for each program not built, which -L leaves out.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWICKSPIN_SANITIZE_THREADS=ON -DWICKSPIN_BENCHMARKS=OFF \
  -DWICKSPIN_WERROR="$werror" "${speed[@]}"
cmake --build build-tsan -j "$jobs" --target wickspin_threads_tests

# shellcheck source=scripts/test-services.sh
source scripts/test-services.sh
start_test_services
trap stop_test_services EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 300 || status=1
ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 600 || status=1
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L '^threads$' --output-on-failure -j "$test_jobs" --timeout 600 ||
  status=1
# Last, the short fuzzing run: clang's instrumented build of fuzz/, each target a few seconds on its
# seed corpus; a crash fails the run (docs/fuzzing.md).
bash scripts/fuzz.sh || status=1
exit $status
