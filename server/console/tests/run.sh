#!/usr/bin/env bash
# The console's browser test (console.test.mjs): installs its npm packages from the lock file when
# they are missing or older than it (playwright-core drives Debian's chromium; no browser is
# downloaded), then runs it with node's test runner. WICKSPIN_SERVER_BINARY names the server.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test console.test.mjs
