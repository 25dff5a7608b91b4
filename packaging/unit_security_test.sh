#!/usr/bin/env bash
# The packaged unit's sandbox as systemd rates it: `systemd-analyze security` must give an overall
# exposure under 3 (it was 6.7); the unit waits for readiness and reloads on SIGHUP.
# Usage: unit_security_test.sh BUILD_DIR
set -euo pipefail
unit=$1/packaging/wickspin-server.service
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 0; }
scratch=$(mktemp -d /tmp/wickspin-unit.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp "$unit" "$scratch/wickspin-server.service"
report=$(systemd-analyze security --offline=yes "$scratch/wickspin-server.service" 2>&1) || true
exposure=$(sed -n 's/.*Overall exposure level for wickspin-server.service: \([0-9.]*\).*/\1/p' <<<"$report")
[ -n "$exposure" ] || { echo "FAIL: no exposure level in: $report" >&2; exit 1; }
echo "exposure $exposure"
if ! systemd-analyze security --offline=yes --threshold=29 "$scratch/wickspin-server.service" >/dev/null 2>&1; then
  grep -E '^✗' <<<"$report" >&2 || true
  echo "FAIL: the unit's exposure $exposure is 3 or more" >&2
  exit 1
fi
grep -qx 'Type=notify' "$unit" || { echo "FAIL: the unit is not Type=notify" >&2; exit 1; }
grep -q '^ExecReload=.*-HUP' "$unit" || { echo "FAIL: the unit has no ExecReload sending SIGHUP" >&2; exit 1; }
echo "ok: the unit's sandbox is rated $exposure, it waits for readiness and reloads on SIGHUP"
