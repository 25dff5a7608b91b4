#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says; a file that is not fails
# the run (clang-format shows what it would change).
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat those files in place
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case ${1:-} in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
((${#files[@]})) || { echo "check-format: no C++ file tracked"; exit 0; }
if ((fix)); then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i
  echo "check-format: ${#files[@]} file(s) formatted"
elif printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run -Werror; then
  echo "check-format: ${#files[@]} file(s), all formatted"
else
  echo "check-format: files above differ from .clang-format; scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
