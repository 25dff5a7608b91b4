#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (WICKSPIN_FUZZ: ASan and UBSan throughout) and
# runs each on its seed corpus, one target after the other.
#
#   scripts/fuzz.sh                      short run (CI): --seconds 10 for each target
#   scripts/fuzz.sh --runs 10000000      long run: that many inputs for each target
#   scripts/fuzz.sh --seconds 600 api_http relay_request    chosen targets only
#   options: --jobs N (processes per target; default: the cores, at most 6), --build-dir DIR,
#            --build-only (configure and build, run nothing)
#
# New inputs collect in DIR/fuzz-work/<target>/corpus (kept between runs, never in the repo); a
# crash leaves its input in DIR/fuzz-work/<target>/ and makes the script exit 1 after the other
# targets have run. Replay one with: DIR/fuzz/fuzz_<target> <input>. docs/fuzzing.md tells more.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
runs=
jobs=$(nproc)
((jobs > 6)) && jobs=6
build_dir=build-fuzz
build_only=0
targets=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; runs=; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --build-only) build_only=1; shift ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^wickspin_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi

# Optimised with line tables only: the stacks of a report name the lines, and the build is short.
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DWICKSPIN_FUZZ=ON -DWICKSPIN_BENCHMARKS=OFF -DWICKSPIN_WERROR="${WICKSPIN_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target wickspin_fuzzers
((build_only)) && exit 0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work_root=$(realpath "$build_dir")/fuzz-work
failed=()
printf '%-20s %12s %8s %8s %8s %10s %s\n' target inputs seconds cov ft corpus result
for target in "${targets[@]}"; do
  binary=$(realpath "$build_dir")/fuzz/fuzz_$target
  seeds=$(realpath fuzz/corpus/"$target")
  work=$work_root/$target
  rm -f "$work"/fuzz-*.log
  mkdir -p "$work/corpus"
  limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs=$(((runs + jobs - 1) / jobs)))
  start=$(date +%s)
  result=ok
  # Each job writes fuzz-N.log in the folder it starts in; all share the one corpus folder.
  (cd "$work" && "$binary" -jobs="$jobs" -workers="$jobs" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" corpus "$seeds" >/dev/null 2>&1) || result=CRASH
  elapsed=$(($(date +%s) - start))
  inputs=$(cat "$work"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: //p' | awk '{s += $1} END {print s + 0}')
  cov=$(cat "$work"/fuzz-*.log 2>/dev/null | sed -n 's/.* cov: \([0-9]*\) .*/\1/p' | sort -n | tail -1)
  ft=$(cat "$work"/fuzz-*.log 2>/dev/null | sed -n 's/.* ft: \([0-9]*\) .*/\1/p' | sort -n | tail -1)
  corpus=$(find "$work/corpus" -type f | wc -l)
  printf '%-20s %12s %8s %8s %8s %10s %s\n' "$target" "$inputs" "$elapsed" "${cov:-?}" "${ft:-?}" "$corpus" "$result"
  if [ "$result" != ok ]; then
    failed+=("$target")
    grep -h -A40 -E 'ERROR: |runtime error|deadly signal' "$work"/fuzz-*.log | head -60 >&2 || true
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null >&2 || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs under $work_root/<target>/)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no fault found"
