#!/usr/bin/env bash
# Installs, builds (a release build, checked with clang-tidy, the browser build, an address+undefined
# sanitizer build, and a thread-sanitizer build of the code that runs threads) and runs every test,
# with the PostgreSQL server the backend tests need and the browser tests in headless Chromium;
# then fuzzes every reader of outside bytes briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-layers.sh
bash scripts/check-format.sh

jobs=$(nproc)
werror=${WICKSPIN_WERROR:-OFF} # .ci/run turns warnings into errors; a user's build only shows them
# The browser build (the page the browser tests load) and the npm packages of those tests, from
# their lock file; they drive Debian's chromium and download no browser.
cmake --preset web -DWICKSPIN_WERROR="$werror"
cmake --build --preset web -j "$jobs"
(cd client/frontend/web/tests && npm ci --no-audit --no-fund)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWICKSPIN_WERROR="$werror" -DWICKSPIN_BROWSER_TESTS=ON
cmake --build build -j "$jobs"
# clang-tidy on what changed against main, with the release build's compile commands (docs/checks.md).
bash scripts/tidy.sh --jobs "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWICKSPIN_SANITIZE=ON -DWICKSPIN_BENCHMARKS=OFF -DWICKSPIN_WERROR="$werror"
cmake --build build-asan -j "$jobs"
# The code that runs threads (the relay, the HTTP and relay clients, the api's pools), under
# ThreadSanitizer: only these test programs and the binaries they start are built there (CTest
# stands a "NAME_NOT_BUILT" test in for each program not built; those are left out).
threaded_tests="relay_server_test match_stake_test relay_client_test http_client_test http_session_test api_contract_test
  wallet_test tournament_play_test online_play_test"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWICKSPIN_SANITIZE_THREADS=ON -DWICKSPIN_BENCHMARKS=OFF \
  -DWICKSPIN_WERROR="$werror"
# shellcheck disable=SC2086
cmake --build build-tsan -j "$jobs" --target $threaded_tests wickspin wickspin-server wickspin-idp

# shellcheck source=scripts/test-services.sh
source scripts/test-services.sh
start_test_services
trap stop_test_services EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 || status=1
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -E '_NOT_BUILT$' --output-on-failure -j "$jobs" --timeout 600 || status=1
# Last, the short fuzzing run: clang's instrumented build of fuzz/, each target a few seconds on its
# seed corpus; a crash fails the run (docs/fuzzing.md).
bash scripts/fuzz.sh || status=1
exit $status
