#!/usr/bin/env bash
# Builds the two Debian packages, wickspin and wickspin-server, into build-package/ (the build type
# the tests use, RelWithDebInfo, stripped in the packages; the prefix /usr; no tests), checks their control data (the client depends on SDL, the server
# on no SDL library), unpacks each into a scratch folder and runs the unpacked binaries as
# packaging/install_test.sh runs installed ones. No root needed: nothing is installed on the system.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-package}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DWICKSPIN_BENCHMARKS=OFF -DWICKSPIN_WERROR="${WICKSPIN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "${WICKSPIN_JOBS:-$(nproc)}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB -D CPACK_STRIP_FILES=ON >/dev/null)
client_deb=$(ls "$build"/wickspin_*.deb)
server_deb=$(ls "$build"/wickspin-server_*.deb)

scratch=$(mktemp -d /tmp/wickspin-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=packaging/installed_checks.sh
source packaging/installed_checks.sh

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

client_depends=$(dpkg-deb -f "$client_deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
grep -q 'libsdl2-2.0-0' <<<"$client_depends" || fail "the client package does not depend on SDL: $client_depends"
if grep -qi 'sdl' <<<"$server_depends"; then fail "the server package depends on SDL: $server_depends"; fi
grep -q 'adduser' <<<"$server_depends" || fail "the server package does not depend on adduser (its postinst uses it)"
dpkg-deb -I "$server_deb" postinst | grep -q 'adduser --system' || fail "the server package's postinst makes no system user"
dpkg-deb -I "$server_deb" conffiles | grep -qx '/etc/wickspin/server.toml' || fail "the server config is no conffile"
dpkg-deb -c "$server_deb" | grep -q './usr/lib/systemd/system/wickspin-server.service' || fail "no systemd unit"
if dpkg-deb -c "$server_deb" | grep -q 'assets'; then fail "the server package holds the client's assets"; fi
# Listed once each: grep -q on the pipe would end dpkg-deb early, which pipefail takes for a failure.
server_files=$(dpkg-deb -c "$server_deb")
client_files=$(dpkg-deb -c "$client_deb")
for file in ./usr/share/doc/wickspin-server/copyright ./usr/share/doc/wickspin-server/changelog.gz \
  ./usr/share/man/man8/wickspin-server.8.gz; do
  grep -q " $file\$" <<<"$server_files" || fail "the server package has no $file"
done
for file in ./usr/share/doc/wickspin/copyright ./usr/share/doc/wickspin/changelog.gz ./usr/share/man/man6/wickspin.6.gz \
  ./usr/share/applications/wickspin.desktop ./usr/share/icons/hicolor/scalable/apps/wickspin.svg; do
  grep -q " $file\$" <<<"$client_files" || fail "the game's package has no $file"
done
echo "ok: control data, copyright files, changelogs, manual pages, the desktop entry and its icon"
# Debian's own checks of a package; an error fails the build of the packages.
lintian --fail-on error "$client_deb" "$server_deb" ||
  fail "lintian found errors"
echo "ok: lintian finds no error"

for deb in "$client_deb" "$server_deb"; do dpkg-deb -x "$deb" "$scratch/root"; done
if command -v systemd-analyze >/dev/null; then
  # The unit names /usr/bin/wickspin-server, which is in the scratch root only: check the syntax alone.
  sed "s|/usr/bin/wickspin-server|$scratch/root/usr/bin/wickspin-server|" \
    "$scratch/root/usr/lib/systemd/system/wickspin-server.service" >"$scratch/wickspin-server.service"
  # The unit's Documentation= names the manual page the package holds.
  MANPATH="$scratch/root/usr/share/man" systemd-analyze verify "$scratch/wickspin-server.service" || fail "systemd-analyze refused the unit"
  echo "ok: systemd-analyze verify of the unit"
fi
check_installed_client "$scratch/root/usr/games/wickspin"
check_installed_server "$scratch/root/usr/bin/wickspin-server" "$scratch/root/etc/wickspin/server.toml"

echo
for deb in "$client_deb" "$server_deb"; do
  echo "$(basename "$deb"): $(du -h "$deb" | cut -f1), installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
  echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
done
