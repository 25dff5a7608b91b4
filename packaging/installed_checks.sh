# shellcheck shell=bash
# Checks of an installed Wickspin, shared by packaging/install_test.sh (a `cmake --install` into a
# scratch folder) and scripts/package.sh (the .deb files unpacked). Sourced; each check prints what
# it saw and returns non-zero on a fault. The caller sets `scratch`, a folder the checks may fill.
: "${scratch:?the caller sets scratch, a folder the checks may fill}"

installed_fail() {
  echo "FAIL: $*" >&2
  return 1
}

# installed_http_get PORT PATH: the raw answer of 127.0.0.1:PORT to GET PATH (bash's /dev/tcp, so
# the check needs no HTTP tool).
installed_http_get() {
  local answer
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$2" >&3
  answer=$(timeout 10 cat <&3) || true
  exec 3<&-
  printf '%s\n' "$answer"
}

# installed_wait_for_file FILE PID: until FILE exists (the server writes it once it listens), or
# fails when PID has ended or a minute has gone by.
installed_wait_for_file() {
  local tries=0
  until [ -s "$1" ]; do
    kill -0 "$2" 2>/dev/null || installed_fail "the server ended before writing $1" || return 1
    tries=$((tries + 1))
    ((tries < 1200)) || installed_fail "no $1 after a minute" || return 1
    sleep 0.05
  done
}

# check_installed_client BIN: the version, the assets beside it, and a practice match played from
# another working folder, with a home of its own so no player's settings are read.
check_installed_client() {
  local bin=$1 version out
  version=$("$bin" --version) || installed_fail "wickspin --version" || return 1
  [[ $version =~ ^wickspin\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || installed_fail "wickspin --version said '$version'" || return 1
  echo "ok: $version"
  [ -f "$(dirname "$bin")/../share/wickspin/assets/audio/runs4.wav" ] ||
    installed_fail "no assets at $(dirname "$bin")/../share/wickspin/assets" || return 1
  "$bin" --help | grep -q 'ws://127.0.0.1:7350/relay' || installed_fail "wickspin --help shows no default relay" || return 1
  mkdir -p "$scratch/elsewhere" "$scratch/home"
  out=$(cd "$scratch/elsewhere" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u WICKSPIN_ASSETS HOME="$scratch/home" \
    "$bin" --headless --practice --seed 7 --speed 0 --data "$scratch/device") ||
    installed_fail "the installed client's practice match failed: $out" || return 1
  [[ $(tail -n 1 <<<"$out") =~ ^verdict:\ (win|loss)$ ]] || installed_fail "no verdict line at the end: $out" || return 1
  echo "ok: practice match from $scratch/elsewhere, $(tail -n 1 <<<"$out")"
}

# check_installed_server BIN CONFIG: the version, the defaults in --help, no SDL linked, the shipped
# CONFIG accepted, and both roles started from another working folder answering /healthz.
check_installed_server() {
  local bin=$1 config=$2 version pid relay api answer status
  version=$("$bin" --version) || installed_fail "wickspin-server --version" || return 1
  [[ $version =~ ^wickspin-server\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    installed_fail "wickspin-server --version said '$version'" || return 1
  echo "ok: $version"
  "$bin" --help | grep -q '127.0.0.1:8080' || installed_fail "wickspin-server --help shows no default api address" || return 1
  if ldd "$bin" | grep -i sdl; then installed_fail "wickspin-server links SDL" || return 1; fi
  echo "ok: wickspin-server links no SDL"
  # The shipped config, as the server reads and checks it (it names the service's data folder, which
  # check-config does not open).
  "$bin" --config "$config" check-config >"$scratch/config-check.log" 2>&1 ||
    installed_fail "the installed config was refused: $(cat "$scratch/config-check.log")" || return 1
  echo "ok: $config accepted"

  cat >"$scratch/server.toml" <<TOML
[server]
relay_listen = "127.0.0.1:0"
api_listen = "127.0.0.1:0"
data = "$scratch/server-data"
[api]
port_file = "$scratch/api.port"
TOML
  mkdir -p "$scratch/elsewhere"
  (cd "$scratch/elsewhere" && exec "$bin" --config "$scratch/server.toml" --ready-file "$scratch/relay.addr") \
    >"$scratch/server.log" 2>&1 &
  pid=$!
  if ! installed_wait_for_file "$scratch/api.port" "$pid" || ! installed_wait_for_file "$scratch/relay.addr" "$pid"; then
    cat "$scratch/server.log" >&2
    kill "$pid" 2>/dev/null
    return 1
  fi
  relay=$(cut -d: -f2 "$scratch/relay.addr")
  api=$(cut -d: -f2 "$scratch/api.port")
  for port in "$api" "$relay"; do
    answer=$(installed_http_get "$port" /healthz)
    if ! grep -q '^HTTP/1.1 200' <<<"$answer"; then
      kill "$pid" 2>/dev/null
      installed_fail "/healthz on port $port answered: $answer" || return 1
    fi
    echo "ok: /healthz on port $port: $(tail -n 1 <<<"$answer")"
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || installed_fail "the server exited $status on SIGTERM: $(cat "$scratch/server.log")" || return 1
  echo "ok: the server stopped on SIGTERM"
}
