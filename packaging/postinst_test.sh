#!/usr/bin/env bash
# The server package's postinst, run against stand-ins of the system tools it calls (each records
# its arguments), as dpkg runs it: a first install enables the service the deb-systemd-helper way
# even when systemd is not running (an image built in a container), and sets the config's owner and
# mode once, as a statoverride; an upgrade leaves the operator's mode and their choice to disable
# the service alone.
# Usage: postinst_test.sh POSTINST
set -euo pipefail
postinst=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d /tmp/wickspin-postinst.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
for tool in getent adduser install chown chmod dpkg-statoverride deb-systemd-helper deb-systemd-invoke systemctl; do
  cat >"$scratch/bin/$tool" <<TOOL
#!/bin/sh
echo "$tool \$*" >>"$scratch/calls"
case "$tool \$1 \$2" in
  "getent passwd wickspin") [ -n "\$USER_EXISTS" ] ;;
  "dpkg-statoverride --list "*) [ -n "\$OVERRIDE_LISTED" ] ;;
  "deb-systemd-helper --quiet was-enabled") [ -z "\$WAS_DISABLED" ] ;;
esac
TOOL
  chmod +x "$scratch/bin/$tool"
done

fail() {
  echo "FAIL: $*" >&2
  echo "calls:" >&2
  cat "$scratch/calls" >&2
  exit 1
}
run() {
  rm -f "$scratch/calls"
  env PATH="$scratch/bin:/usr/bin:/bin" "$@" sh "$postinst" configure "${version:-}" || fail "postinst exited $?"
}
called() { grep -qxF -- "$1" "$scratch/calls"; }

version='' run
called "adduser --system --group --quiet --home /var/lib/wickspin --no-create-home --shell /usr/sbin/nologin --gecos Wickspin server wickspin" ||
  fail "a first install makes no system user"
called "dpkg-statoverride --update --add root wickspin 0640 /etc/wickspin/server.toml" ||
  fail "a first install does not give the config to root:wickspin 0640"
called "deb-systemd-helper enable wickspin-server.service" || fail "a first install does not enable the service"
echo "ok: a first install enables the service (systemd running: $([ -d /run/systemd/system ] && echo yes || echo no))"

version=0.1.0 run USER_EXISTS=1 WAS_DISABLED=1
if grep -q 'server.toml' "$scratch/calls"; then fail "an upgrade changes the config's owner or mode"; fi
if called "deb-systemd-helper enable wickspin-server.service"; then fail "an upgrade enables a service the operator disabled"; fi
called "deb-systemd-helper update-state wickspin-server.service" || fail "an upgrade does not update the service's state"
echo "ok: an upgrade keeps the operator's mode on server.toml and a disabled service disabled"

version='' run USER_EXISTS=1 OVERRIDE_LISTED=1
if called "dpkg-statoverride --update --add root wickspin 0640 /etc/wickspin/server.toml"; then
  fail "a reinstall replaces the operator's own statoverride"
fi
echo "ok: an operator's statoverride of server.toml is kept"
