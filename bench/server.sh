# shellcheck shell=bash disable=SC2034,SC2154 # sets variables for the script that sources it; $build is its
# Sourced by the bench scripts: one fresh wickspin-server for a bench run. Gives
#   $scratch                           a folder of its own, removed at exit with everything started here
#   bench_on_exit FUNCTION             one more thing to undo at exit (after the server is killed,
#                                      before the folder goes)
#   bench_server_config ROLE [KEY=VALUE...]
#                                      writes $scratch/server.toml for ROLE (relay, api or both): the
#                                      listening addresses (any free port), the data folder, the api's
#                                      port file and log_level warn, then the settings given; a KEY is
#                                      in [server] unless named SECTION.KEY; a value that is not a
#                                      number or true/false is written as a string
#   bench_server_start [COMMAND...]    starts the server (under COMMAND, e.g. taskset, when given) and
#                                      waits until it listens; sets $server_pid, $relay_port, $api_port
#   bench_server_stop                  SIGTERM, then its exit status
#   bench_postgres                     a fresh schema on PostgreSQL for the server: on the server of
#                                      WICKSPIN_TEST_PG_URL when set, else on a private one started by
#                                      scripts/test-services.sh; sets $bench_pg_url (the schema's URL)
#                                      and $bench_pg_server_url; both go at exit
# Before sourcing, set $build (the build folder).

server_bin="$build/server/wickspin-server"
[ -x "$server_bin" ] || { echo "build first: $server_bin missing" >&2; exit 1; }
scratch=$(mktemp -d /tmp/wickspin-bench.XXXXXX)
server_pid=
server_role=
relay_port=
api_port=
bench_exit_functions=()

bench_on_exit() { bench_exit_functions+=("$1"); }

bench_cleanup() {
  local undo
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
  for undo in "${bench_exit_functions[@]}"; do "$undo" || true; done
  rm -rf "$scratch"
}
trap bench_cleanup EXIT

bench_server_config() {
  server_role=$1
  shift
  local -a settings=(log_level=warn)
  case $server_role in
    relay) settings+=(relay_listen=127.0.0.1:0) ;;
    api) settings+=(api_listen=127.0.0.1:0 "data=$scratch/data" "api.port_file=$scratch/api-port") ;;
    both) settings+=(relay_listen=127.0.0.1:0 api_listen=127.0.0.1:0 "data=$scratch/data" "api.port_file=$scratch/api-port") ;;
    *) echo "bench_server_config: no role $server_role" >&2; exit 1 ;;
  esac
  settings+=("$@")
  # A later setting of a key replaces an earlier one (TOML refuses a key twice); the order is kept.
  local -A value_of=()
  local -a keys=()
  local setting key value section
  for setting in "${settings[@]}"; do
    key=${setting%%=*}
    value=${setting#*=}
    [[ $key == *.* ]] || key="server.$key"
    [ -n "${value_of[$key]+set}" ] || keys+=("$key")
    value_of[$key]=$value
  done
  {
    for section in server api relay; do
      local header_written=0
      for key in "${keys[@]}"; do
        [ "${key%%.*}" = "$section" ] || continue
        ((header_written)) || { echo "[$section]"; header_written=1; }
        value=${value_of[$key]}
        if [[ $value =~ ^-?[0-9]+$ || $value == true || $value == false ]]; then
          echo "${key#*.} = $value"
        else
          echo "${key#*.} = \"$value\""
        fi
      done
    done
  } >"$scratch/server.toml"
}

# shellcheck disable=SC2120 # the command to run the server under is optional
bench_server_start() {
  rm -f "$scratch/ready" "$scratch/api-port"
  local -a role_argument=()
  [ "$server_role" = both ] || role_argument=("$server_role")
  "$@" "$server_bin" --config "$scratch/server.toml" --ready-file "$scratch/ready" "${role_argument[@]}" \
    >"$scratch/server.log" 2>&1 &
  server_pid=$!
  local -a awaited=()
  [ "$server_role" = api ] || awaited+=("$scratch/ready")
  [ "$server_role" = relay ] || awaited+=("$scratch/api-port")
  local file
  for file in "${awaited[@]}"; do
    for _ in $(seq 600); do
      [ -s "$file" ] && break
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$file" ] || { echo "the server did not start:" >&2; cat "$scratch/server.log" >&2; exit 1; }
  done
  relay_port=
  api_port=
  [ "$server_role" = api ] || relay_port=$(cut -d: -f2 "$scratch/ready")
  [ "$server_role" = relay ] || api_port=$(cut -d: -f2 "$scratch/api-port")
}

bench_server_stop() {
  local status=0
  kill -TERM "$server_pid"
  wait "$server_pid" || status=$?
  server_pid=
  return $status
}

bench_pg_schema=
bench_pg_started=0
bench_postgres_cleanup() {
  [ -n "$bench_pg_schema" ] && psql -q "$bench_pg_server_url" -c "DROP SCHEMA $bench_pg_schema CASCADE" >/dev/null 2>&1
  [ "$bench_pg_started" = 1 ] && stop_test_services
  return 0
}

bench_postgres() {
  [ -n "$bench_pg_schema" ] && return 0
  if [ -z "${WICKSPIN_TEST_PG_URL:-}" ]; then
    # shellcheck source=scripts/test-services.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../scripts/test-services.sh"
    start_test_services >/dev/null
    bench_pg_started=1
  fi
  bench_pg_server_url=$WICKSPIN_TEST_PG_URL
  bench_pg_schema="bench_$$_$RANDOM"
  psql -q "$bench_pg_server_url" -c "CREATE SCHEMA $bench_pg_schema" >/dev/null
  local separator='?'
  [[ $bench_pg_server_url == *\?* ]] && separator='&'
  bench_pg_url="$bench_pg_server_url${separator}options=-csearch_path%3D$bench_pg_schema"
  bench_on_exit bench_postgres_cleanup
}
