#!/usr/bin/env bash
# Installs a build with `cmake --install` into a scratch folder, under a prefix it was not
# configured for, and runs the installed binaries from another working folder: the client plays a
# practice match, the server answers /healthz on both roles.
# Usage: install_test.sh BUILD_DIR CLIENT_BUILT(ON|OFF) SERVER_BUILT(ON|OFF)
set -euo pipefail
build=$1
client=${2:-ON}
server=${3:-ON}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/wickspin-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=packaging/installed_checks.sh
source "$here/installed_checks.sh"
stage=$scratch/stage
prefix=/opt/wickspin
# DESTDIR keeps a system folder the build names (/etc/wickspin under the prefix /usr) in the stage.
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; exit 1; }
echo "installed into $stage$prefix ($(du -sh "$stage" | cut -f1))"

if [[ $client == ON ]]; then
  check_installed_client "$stage$prefix/games/wickspin"
  [ -f "$stage$prefix/share/wickspin/client.toml" ] || installed_fail "no client.toml template installed"
fi
if [[ $server == ON ]]; then
  config=$(find "$stage" -path '*/wickspin/server.toml' | head -n 1)
  [ -n "$config" ] || installed_fail "no server.toml installed"
  [ -f "$stage$prefix/lib/systemd/system/wickspin-server.service" ] || installed_fail "no systemd unit installed"
  check_installed_server "$stage$prefix/bin/wickspin-server" "$config"
fi
