#!/usr/bin/env bash
# Backend throughput on loopback, each figure beside its peer or limit in the same run, with the
# ratio. Each round of a case is a few short slices, ours and the peer's in turn (the machine may be
# shared: what else runs then falls on both alike), and there are two rounds by default:
#   list    the tournament list on SQLite and on PostgreSQL (wrk) / nginx serving the same bytes
#   signin  a sign-in on SQLite and on PostgreSQL (wrk; one account from one address, the guessing
#           limits lifted so the figure is the hashing's) / raw argon2id on as many threads as the
#           backend has workers, pinned to the same cores (password_hash_bench)
#   stake   the relay's match stake on PostgreSQL, a new match for each request (wrk) / pgbench's
#           single-row UPDATE at the backend's database concurrency
#   gift    the daily gift on PostgreSQL, a new player's claim each request (wrk) / the same pgbench
# Not part of the test suite.
#
#   bench/api/run_api_bench.sh [BUILD_DIR [CASE...]]     (default: build, all four cases)
#
# Settings through the environment: BENCH_ROUNDS (2), BENCH_SLICES (5 a round), BENCH_SLICE_SECONDS (2),
# BENCH_CONNECTIONS (64),
# BENCH_THREADS (wrk's, 4), BENCH_SERVER_THREADS (4: the api's connection threads and nginx's
# workers alike), BENCH_SERVER_CORES (0-3: the api and nginx), BENCH_LOAD_CORES (4-7: wrk, pgbench),
# BENCH_WORKERS (8: the api's workers and database connections, pgbench's clients, the raw hash's
# threads), BENCH_HASH_CORES (0-7: the sign-in's api and the raw hash).
# PostgreSQL: a fresh schema on WICKSPIN_TEST_PG_URL's server when set, else on a private cluster.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true
cases=("$@")
((${#cases[@]})) || cases=(list signin stake gift)
hash_bench="$build/bench/api/password_hash_bench"
rounds=${BENCH_ROUNDS:-2}
slices=${BENCH_SLICES:-5}
slice_seconds=${BENCH_SLICE_SECONDS:-2}
connections=${BENCH_CONNECTIONS:-64}
threads=${BENCH_THREADS:-4}
server_threads=${BENCH_SERVER_THREADS:-4}
server_cores=${BENCH_SERVER_CORES:-0-3}
load_cores=${BENCH_LOAD_CORES:-4-7}
workers=${BENCH_WORKERS:-8}
hash_cores=${BENCH_HASH_CORES:-0-7}
relay_key=bench-relay-key-0123456789abcdef
for tool in wrk nginx curl python3 psql pgbench taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
# shellcheck source=bench/server.sh
source bench/server.sh
nginx_pid=""
nginx_dir=""
stop_nginx() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "$nginx_dir" ] && rm -rf "$nginx_dir"
  return 0
}
bench_on_exit stop_nginx
bench_postgres
on_load=(taskset -c "$load_cores")

# wrk for one slice -> its requests per second (answers other than 2xx are reported, with the
# servers' last warnings)
run_wrk() {
  local out
  out=$("${on_load[@]}" wrk -t"$threads" -c"$connections" -d"${slice_seconds}s" "$@")
  if grep -q "Non-2xx" <<<"$out"; then
    echo "wrk: answers other than 2xx from $*: $(grep "Non-2xx" <<<"$out")" >&2
    grep -E '\[(warning|error)\]' "$scratch/server.log" | grep -v social_signup_off | tail -3 >&2
  fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$out"
}

psql_value() { psql -qtA "$bench_pg_url" -c "$1"; }

cat >"$scratch/login.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "email=bench%40wickspin.test&password=bench-password"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
# Each request a new match key, the players taken in turn, with the fields the relay sends (a
# visible room's start is its match key); args: the slice, the number of players.
cat >"$scratch/stake.lua" <<LUA
local threads = 0
function setup(thread) thread:set("id", threads); threads = threads + 1 end
function init(args) slice = args[1]; players = tonumber(args[2]); n = 0 end
function request()
  n = n + 1
  local key = "s" .. slice .. "-t" .. id .. "-" .. n
  local body = "match_key=" .. key .. "&start=" .. key .. "&user_id=" .. (2 + (n * $threads + id) % players) .. "&room=bench"
  return wrk.format("POST", "/api/internal/match_stake",
    {["Content-Type"] = "application/x-www-form-urlencoded", ["Authorization"] = "Bearer $relay_key"}, body)
end
LUA
# Each request the session of a player who has not claimed today; args: the first token's number.
cat >"$scratch/gift.lua" <<LUA
local threads = 0
function setup(thread) thread:set("id", threads); threads = threads + 1 end
function init(args) first = tonumber(args[1]); n = 0 end
function request()
  local token = "gift-token-" .. (first + n * $threads + id)
  n = n + 1
  return wrk.format("POST", "/api/daily_gift", {["Authorization"] = "Bearer " .. token}, "")
end
LUA
cat >"$scratch/update.sql" <<'SQL'
\set id random(2, 2001)
UPDATE accounts SET wallet_coins = wallet_coins WHERE id = :id;
SQL

# The servers run side by side for the whole run (an idle one costs nothing), each pinned; each
# one's port and pid are kept by name, and all are stopped at exit.
declare -A port_of=()
server_pids=()
stop_servers() { local pid; for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done; return 0; }
bench_on_exit stop_servers
start_server() { # name engine cores: the api on that engine, pinned to those cores
  local name=$1 engine=$2 cores=$3
  local -a database=()
  [ "$engine" = postgres ] && database=("api.database_url=$bench_pg_url")
  # Every connection signs the one bench account in from one address at once, and the guessing
  # limits count attempts still being checked: lifted, so the sign-in figure is the hashing's.
  bench_server_config api "data=$scratch/$name" "api.io_threads=$server_threads" "api.workers=$workers" \
    "api.db_connections=$workers" "api.service_key=$relay_key" api.starting_wallet=1000000000000000 \
    api.signin_failures_per_account_address=1000000 api.signin_failures_per_address=1000000 "${database[@]}"
  bench_server_start taskset -c "$cores"
  server_pids+=("$server_pid")
  server_pid= # stopped by stop_servers
  port_of[$name]=$api_port
  curl -s -o /dev/null -d 'name=Bench&email=bench%40wickspin.test&password=bench-password&type=NORMAL' \
    "http://127.0.0.1:$api_port/api/signup_api.php"
}
url() { echo "http://127.0.0.1:${port_of[$1]}$2"; }

# The players the stake and the gift use, straight into PostgreSQL once its schema exists: 2,000
# players to stake in turn, and enough players with a session each that no gift is claimed twice;
# each with its starting wallet's ledger row, as a real sign-up writes. The statistics are taken
# then: a ledger analysed empty would give every statement a plan for an empty table, which the
# server's connections keep (a seq scan of the growing ledger) until autovacuum analyses it again.
gift_per_slice=$((15000 * slice_seconds))
gift_players=$((rounds * slices * gift_per_slice + 10000))
seed_players() {
  [ -f "$scratch/seeded" ] && return 0
  psql -q "$bench_pg_url" -c "INSERT INTO accounts (name, email, email_key, password_hash, login_type, wallet_coins, disabled,
    created_at_ms) SELECT 'p' || i, 'p' || i || '@bench', 'p' || i || '@bench', 'h', 'NORMAL', 1000000000000000, 0, 0
    FROM generate_series(1, $((2000 + gift_players))) i" >/dev/null
  psql -q "$bench_pg_url" -c "INSERT INTO wallet_ledger (account_id, change_coins, balance, reason, reference, detail,
    created_at_ms) SELECT id, wallet_coins, wallet_coins, 'starting_wallet', '', '', 0 FROM accounts WHERE id <> 1
    ON CONFLICT DO NOTHING" >/dev/null
  python3 - "$gift_players" >"$scratch/sessions.csv" <<'PY'
import hashlib, sys
for i in range(int(sys.argv[1])):
    token = f"gift-token-{i}".encode()
    print(f"{hashlib.blake2b(token, digest_size=32).hexdigest()},{2002 + i},0,9000000000000")
PY
  psql -q "$bench_pg_url" -c "\\copy sessions (token_hash, account_id, created_at_ms, expires_at_ms) FROM '$scratch/sessions.csv' CSV"
  psql -q "$bench_pg_url" -c "ANALYZE" >/dev/null
  touch "$scratch/seeded"
}

results=()
add() { results+=("$1|$2|$3|$4"); } # case, ours, the peer's, the peer's name
mean() { awk '{ sum += $1; n++ } END { if (n) printf "%.1f", sum / n }' <<<"$(printf '%s\n' "$@")"; }

start_nginx() {
  [ -n "$nginx_pid" ] && return 0
  local nginx_port
  nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  # nginx's workers run as an unprivileged user: its folder is one they may read (the scratch
  # folder is its owner's alone, and a root-run nginx answered 403 from it).
  nginx_dir=$(mktemp -d /tmp/wickspin-bench-nginx.XXXXXX)
  chmod 755 "$nginx_dir"
  mkdir -p "$nginx_dir/html/api" "$nginx_dir/logs"
  curl -s "$(url sqlite /api/tournament_list_api.php)" >"$nginx_dir/html/api/tournament_list_api.php"
  chmod -R a+rX "$nginx_dir/html"
  cat >"$nginx_dir/nginx.conf" <<CONF
worker_processes $server_threads;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  default_type application/json;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $nginx_dir/html;
  }
}
CONF
  taskset -c "$server_cores" nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  nginx_url="http://127.0.0.1:$nginx_port/api/tournament_list_api.php"
  for _ in $(seq 100); do curl -sf -o /dev/null "$nginx_url" && break; sleep 0.1; done
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$nginx_url")" = 200 ] || { echo "nginx does not serve the list" >&2; exit 1; }
}

pgbench_rate() {
  "${on_load[@]}" pgbench -n -M prepared -c "$workers" -j "$threads" -T "$slice_seconds" -f "$scratch/update.sql" \
    "$bench_pg_url" 2>/dev/null | awk '/^tps/ {printf "%.1f", $3; exit}'
}
raw_hash_rate() {
  # CSV: name, iterations, real_time, cpu_time, time_unit, bytes_per_second, items_per_second, ...
  taskset -c "$hash_cores" "$hash_bench" --benchmark_filter="argon2id_verify/real_time/threads:$workers\$" \
    --benchmark_min_time="$slice_seconds" --benchmark_format=csv 2>/dev/null | awk -F, '/argon2id_verify/ {print $7}'
}

# One round of a case: its slices, ours and the peer's in turn, so that what else the machine does
# falls on both alike; the figures are the means of the slices.
slice_counter=0
gift_slices=0
bench_round() { # round case
  local round=$1 case=$2 i
  local -a a=() b=() c=() d=() rps
  for i in $(seq "$slices"); do
    slice_counter=$((slice_counter + 1))
    case $case in
      list)
        a+=("$(run_wrk "$(url sqlite /api/tournament_list_api.php)")")
        b+=("$(run_wrk "$(url postgres /api/tournament_list_api.php)")")
        c+=("$(run_wrk "$nginx_url")")
        ;;
      signin)
        a+=("$(run_wrk -s "$scratch/login.lua" "$(url sqlite_hash /api/login_api.php)")")
        b+=("$(run_wrk -s "$scratch/login.lua" "$(url postgres_hash /api/login_api.php)")")
        c+=("$(raw_hash_rate)")
        ;;
      stake)
        a+=("$(run_wrk -s "$scratch/stake.lua" "$(url postgres /api/internal/match_stake)" -- "$slice_counter" 2000)")
        c+=("$(pgbench_rate)")
        ;;
      gift)
        a+=("$(run_wrk -s "$scratch/gift.lua" "$(url postgres /api/daily_gift)" -- "$((gift_slices * gift_per_slice))")")
        gift_slices=$((gift_slices + 1))
        c+=("$(pgbench_rate)")
        ;;
    esac
  done
  case $case in
    list)
      add "$round SQLite tournament list" "$(mean "${a[@]}")" "$(mean "${c[@]}")" nginx
      add "$round PostgreSQL tournament list" "$(mean "${b[@]}")" "$(mean "${c[@]}")" nginx
      ;;
    signin)
      add "$round SQLite sign-in (argon2id m=19MiB t=2)" "$(mean "${a[@]}")" "$(mean "${c[@]}")" "argon2id x$workers"
      add "$round PostgreSQL sign-in" "$(mean "${b[@]}")" "$(mean "${c[@]}")" "argon2id x$workers"
      ;;
    *) add "$round PostgreSQL $case" "$(mean "${a[@]}")" "$(mean "${c[@]}")" "pgbench UPDATE" ;;
  esac
}

wants() { [[ " ${cases[*]} " == *" $1 "* ]]; }
for case in "${cases[@]}"; do
  case $case in list | signin | stake | gift) ;; *) echo "unknown case $case (list, signin, stake, gift)" >&2; exit 2 ;; esac
done
if wants list || wants stake || wants gift; then
  start_server sqlite sqlite "$server_cores"
  start_server postgres postgres "$server_cores"
  seed_players
fi
wants list && start_nginx
if wants signin; then
  start_server sqlite_hash sqlite "$hash_cores"
  start_server postgres_hash postgres "$hash_cores"
fi
for round in $(seq "$rounds"); do
  for case in "${cases[@]}"; do bench_round "$round" "$case"; done
done
if wants stake || wants gift; then
  echo "daily gifts written: $(psql_value "SELECT COUNT(*) FROM wallet_ledger WHERE reason = 'daily_gift'")," \
    "stakes written: $(psql_value "SELECT COUNT(*) FROM wallet_ledger WHERE reason = 'stake'")"
fi

echo
echo "wrk: $threads threads, $connections connections; $rounds rounds of $slices slices of ${slice_seconds}s, ours and" \
  "the peer's in turn; loopback, $(nproc) cores; api and nginx on cores $server_cores ($server_threads connection" \
  "threads / workers), load on $load_cores; api workers and database connections = pgbench clients = hash threads" \
  "= $workers (sign-in and raw hash on cores $hash_cores)"
printf '%-44s %12s %12s %-18s %6s\n' "round, case" "per second" "peer" "peer is" "ratio"
for row in "${results[@]}"; do
  IFS='|' read -r name ours peer peer_name <<<"$row"
  printf '%-44s %12s %12s %-18s %6s\n' "$name" "$ours" "$peer" "$peer_name" \
    "$(python3 -c "import sys; a, b = sys.argv[1:]; print(f'{float(a) / float(b):.2f}' if a and b and float(b) else '-')" "$ours" "$peer")"
done
