#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the C++ files of the release build (its
# compile_commands.json); any finding fails the run.
#
#   scripts/tidy.sh [--all | --mark] [--build DIR] [--jobs N]
#
# By default only what changed is checked, so that every CI run can afford it: the lines that
# differ from the merge base with main, with uncommitted changes and new files
# (scripts/tidy-selection.py picks the files and lines). On main itself, what was pushed: the lines
# that differ from the revision in .ci/tidied (the last one checked whole), as far back as
# WICKSPIN_TIDY_MAX_FILES files (20) allow, at least the last commit's; without that file, the last
# commit's. --mark checks everything since .ci/tidied, with no limit, and on success writes HEAD
# there (commit it): run it on main after merging, on a machine with cores to spare. A finding a
# change causes on a line it left alone is left to --all. WICKSPIN_TIDY_BASE=REV compares with REV
# instead (a CI that knows the revision before the push gives it). --all checks every line of every
# file of the build (60 to 90 CPU-minutes): run it after changing .clang-tidy or moving to a new
# clang-tidy. docs/checks.md tells more.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
all=0
mark=0
jobs=$(nproc)
while (($#)); do
  case $1 in
    --all) all=1 ;;
    --mark) mark=1 ;;
    --build) build=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    *) echo "usage: scripts/tidy.sh [--all | --mark] [--build DIR] [--jobs N]" >&2; exit 2 ;;
  esac
  shift
done
database="$build/compile_commands.json"
[ -f "$database" ] || { echo "tidy: $database missing: configure the release build first" >&2; exit 2; }
marker=.ci/tidied

# The revision in .ci/tidied, when it is one of HEAD's ancestors.
tidied_revision() {
  local revision
  [ -f "$marker" ] || return 0
  revision=$(grep -v '^#' "$marker" | head -n 1)
  if [ -n "$revision" ] && git merge-base --is-ancestor "$revision" HEAD 2>/dev/null; then
    git rev-parse "$revision"
  else
    echo "tidy: $marker names no ancestor of HEAD (${revision:-empty}); ignored" >&2
  fi
}

# The revision to compare with: WICKSPIN_TIDY_BASE; on a branch, the merge base with main; on main,
# the oldest revision since .ci/tidied that the file limit allows, else the last commit's parent.
base_revision() {
  if [ -n "${WICKSPIN_TIDY_BASE:-}" ]; then
    git rev-parse --verify "$WICKSPIN_TIDY_BASE"
    return
  fi
  local main tidied
  main=$(git rev-parse --verify -q main || git rev-parse --verify -q origin/main || true)
  if [ -n "$main" ] && [ "$(git rev-parse HEAD)" != "$main" ]; then
    git merge-base HEAD "$main"
    return
  fi
  tidied=$(tidied_revision)
  if [ -n "$tidied" ]; then
    python3 scripts/tidy-selection.py "$build" --choose-base "$tidied" "${WICKSPIN_TIDY_MAX_FILES:-20}"
  else
    git rev-parse --verify -q 'HEAD^' || true
  fi
}

if ((all)); then
  base=--all
elif ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "tidy: not a git checkout, nothing to compare with; scripts/tidy.sh --all checks everything"
  exit 0
elif ((mark)); then
  # What the marker will say was checked must be the commit itself: nothing uncommitted.
  if ! git diff --quiet HEAD -- || [ -n "$(git ls-files --others --exclude-standard -- '*.cpp' '*.h')" ]; then
    echo "tidy: --mark needs a tree without uncommitted changes or new files" >&2
    exit 2
  fi
  base=$(tidied_revision)
  [ -n "$base" ] || { echo "tidy: --mark needs a revision in $marker to check from (or use --all)" >&2; exit 2; }
  echo "tidy: everything since $(git rev-parse --short "$base") (the revision in $marker)"
else
  base=$(base_revision)
  [ -n "$base" ] || { echo "tidy: no earlier commit to compare with; scripts/tidy.sh --all checks everything"; exit 0; }
  echo "tidy: what changed since $(git rev-parse --short "$base")"
fi
logs=$(mktemp -d /tmp/wickspin-tidy.XXXXXX)
trap 'rm -rf "$logs"' EXIT
# Pairs: a file of the build, and the lines its findings count on; and the compile commands
# clang-tidy reads (one per file, also for the files a unity build compiles together).
python3 scripts/tidy-selection.py "$build" "$logs/database" "$base" >"$logs/selection"
mapfile -d '' pairs <"$logs/selection"
units=$((${#pairs[@]} / 2))
# Marks HEAD as checked whole (after a clean --mark run).
write_marker() {
  ((mark)) || return 0
  {
    echo "# The last revision scripts/tidy.sh --mark checked clean; CI checks what changed since."
    git rev-parse HEAD
  } >"$marker"
  echo "tidy: $marker now names $(git rev-parse --short HEAD): commit it"
}
((units)) || { echo "tidy: no C++ file of the build changed"; write_marker; exit 0; }
echo "tidy: $units file(s), $jobs job(s)"
export logs
# shellcheck disable=SC2016 # expanded by the inner shell
printf '%s\0' "${pairs[@]}" | xargs -0 -n 2 -P "$jobs" bash -c '
  log="$logs/$(printf %s "$1" | tr / _).log"
  # GCC-only warning flags of the build are no finding.
  clang-tidy -p "$logs/database" --quiet --warnings-as-errors="*" --extra-arg=-Wno-unknown-warning-option \
    ${2:+"--line-filter=$2"} "$1" >"$log" 2>&1 || echo "$1" >"$log.failed"
' tidy
failed=0
for failure in "$logs"/*.failed; do
  [ -e "$failure" ] || continue
  failed=$((failed + 1))
  cat "${failure%.failed}"
done
if ((failed)); then
  echo
  echo "tidy: findings in $failed of $units file(s):"
  cat "$logs"/*.log | grep -E '(warning|error): ' | sort -u
  exit 1
fi
echo "tidy: no finding"
write_marker
