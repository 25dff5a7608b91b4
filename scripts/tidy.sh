#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the C++ files of the release build (its
# compile_commands.json); any finding fails the run.
#
#   scripts/tidy.sh [--all] [--build DIR] [--jobs N]
#
# By default only what changed is checked, so that every CI run can afford it: the lines that
# differ from the merge base with main (on main itself: from the last commit's first parent), with
# uncommitted changes and new files (scripts/tidy-selection.py picks the files and lines). A finding
# a change causes on a line it left alone is left to --all. WICKSPIN_TIDY_BASE=REV compares with REV
# instead. --all checks every line of every file of the build (60 to 90 CPU-minutes): run it after
# changing .clang-tidy or moving to a new clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
all=0
jobs=$(nproc)
while (($#)); do
  case $1 in
    --all) all=1 ;;
    --build) build=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    *) echo "usage: scripts/tidy.sh [--all] [--build DIR] [--jobs N]" >&2; exit 2 ;;
  esac
  shift
done
database="$build/compile_commands.json"
[ -f "$database" ] || { echo "tidy: $database missing: configure and build the release build first" >&2; exit 2; }

# The revision to compare with: WICKSPIN_TIDY_BASE, else the merge base with main, else (on main)
# the first parent of the last commit.
base_revision() {
  if [ -n "${WICKSPIN_TIDY_BASE:-}" ]; then
    git rev-parse --verify "$WICKSPIN_TIDY_BASE"
    return
  fi
  local main
  main=$(git rev-parse --verify -q main || git rev-parse --verify -q origin/main || true)
  if [ -n "$main" ] && [ "$(git rev-parse HEAD)" != "$main" ]; then
    git merge-base HEAD "$main"
  else
    git rev-parse --verify -q 'HEAD^' || true
  fi
}

if ((all)); then
  base=--all
elif ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "tidy: not a git checkout, nothing to compare with; scripts/tidy.sh --all checks everything"
  exit 0
else
  base=$(base_revision)
  [ -n "$base" ] || { echo "tidy: no earlier commit to compare with; scripts/tidy.sh --all checks everything"; exit 0; }
  echo "tidy: what changed since $(git rev-parse --short "$base")"
fi
logs=$(mktemp -d /tmp/wickspin-tidy.XXXXXX)
trap 'rm -rf "$logs"' EXIT
# Pairs: a file of the build, and the lines its findings count on.
python3 scripts/tidy-selection.py "$build" "$base" >"$logs/selection"
mapfile -d '' pairs <"$logs/selection"
units=$((${#pairs[@]} / 2))
((units)) || { echo "tidy: no C++ file of the build changed"; exit 0; }
echo "tidy: $units file(s), $jobs job(s)"
export build logs
# shellcheck disable=SC2016 # expanded by the inner shell
printf '%s\0' "${pairs[@]}" | xargs -0 -n 2 -P "$jobs" bash -c '
  log="$logs/$(printf %s "$1" | tr / _).log"
  clang-tidy -p "$build" --quiet --warnings-as-errors="*" ${2:+"--line-filter=$2"} "$1" >"$log" 2>&1 ||
    echo "$1" >"$log.failed"
' tidy
failed=0
for mark in "$logs"/*.failed; do
  [ -e "$mark" ] || continue
  failed=$((failed + 1))
  cat "${mark%.failed}"
done
if ((failed)); then
  echo
  echo "tidy: findings in $failed of $units file(s):"
  cat "$logs"/*.log | grep -E '(warning|error): ' | sort -u
  exit 1
fi
echo "tidy: no finding"
