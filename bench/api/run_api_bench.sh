#!/usr/bin/env bash
# Backend throughput on loopback with wrk: the tournament list and a sign-in, on SQLite and on
# PostgreSQL, next to nginx serving the same tournament-list body as a static file (the practical
# limit of this machine). Prints one table. Not part of the test suite.
#
#   bench/api/run_api_bench.sh [BUILD_DIR]      (default: build)
#
# Settings through the environment: BENCH_SECONDS (10), BENCH_CONNECTIONS (64), BENCH_THREADS (wrk's, 4),
# BENCH_SERVER_THREADS (4: the api's connection threads and nginx's worker processes alike).
# PostgreSQL: WICKSPIN_TEST_PG_URL when set, else a private cluster from scripts/test-services.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
hash_bench="$build/bench/api/password_hash_bench"
seconds=${BENCH_SECONDS:-10}
connections=${BENCH_CONNECTIONS:-64}
threads=${BENCH_THREADS:-4}
server_threads=${BENCH_SERVER_THREADS:-4}
for tool in wrk nginx curl python3; do command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
# shellcheck source=bench/server.sh
source bench/server.sh
nginx_pid=""
started_pg=0
stop_helpers() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ "$started_pg" = 1 ] && stop_test_services
}
bench_on_exit stop_helpers

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# wrk output -> "requests/s p99"
run_wrk() {
  local out
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@")
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  echo "$rps $p99"
}

cat >"$scratch/login.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "email=bench%40wickspin.test&password=bench-password"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA

results=()

start_server() { # engine database_url
  local engine=$1 url=$2
  # Every connection signs the one bench account in from one address at once, and the guessing
  # limits count attempts still being checked: lifted, so the sign-in figure is the hashing's.
  bench_server_config api "data=$scratch/$engine" "api.io_threads=$server_threads" \
    api.signin_failures_per_account_address=1000000 api.signin_failures_per_address=1000000 \
    ${url:+"api.database_url=$url"}
  bench_server_start
}

bench_engine() { # engine database_url
  local engine=$1
  start_server "$engine" "$2"
  curl -s -o /dev/null -d 'name=Bench&email=bench%40wickspin.test&password=bench-password&type=NORMAL' \
    "http://127.0.0.1:$api_port/api/signup_api.php"
  curl -s "http://127.0.0.1:$api_port/api/tournament_list_api.php" >"$scratch/tournament_list_api.php"
  read -r rps p99 < <(run_wrk "http://127.0.0.1:$api_port/api/tournament_list_api.php")
  results+=("$engine tournament list|$rps|$p99")
  read -r rps p99 < <(run_wrk -s "$scratch/login.lua" "http://127.0.0.1:$api_port/api/login_api.php")
  results+=("$engine sign-in (argon2id m=19MiB t=2)|$rps|$p99")
  bench_server_stop || true
}

bench_engine sqlite ""
if [ -z "${WICKSPIN_TEST_PG_URL:-}" ]; then
  # shellcheck source=scripts/test-services.sh
  source scripts/test-services.sh
  start_test_services >/dev/null
  started_pg=1
fi
bench_engine postgres "$WICKSPIN_TEST_PG_URL"

# nginx: the same body as a static file, its own prefix and config, in the foreground.
nginx_port=$(free_port)
mkdir -p "$scratch/nginx/html/api" "$scratch/nginx/logs"
cp "$scratch/tournament_list_api.php" "$scratch/nginx/html/api/"
cat >"$scratch/nginx/nginx.conf" <<CONF
worker_processes $server_threads;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  default_type application/json;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $scratch/nginx/html;
  }
}
CONF
nginx -p "$scratch/nginx" -c "$scratch/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/api/tournament_list_api.php" && break; sleep 0.1; done
read -r rps p99 < <(run_wrk "http://127.0.0.1:$nginx_port/api/tournament_list_api.php")
results+=("nginx static tournament list|$rps|$p99")

echo
echo "wrk: $threads threads, $connections connections, ${seconds}s each, loopback, $(nproc) cores;" \
  "api connection threads = nginx workers = $server_threads"
printf '%-42s %14s %10s\n' "case" "requests/s" "p99"
for row in "${results[@]}"; do
  IFS='|' read -r name rps p99 <<<"$row"
  printf '%-42s %14s %10s\n' "$name" "$rps" "$p99"
done
if [ -x "$hash_bench" ]; then
  echo
  echo "argon2id at the default cost (Google Benchmark):"
  "$hash_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^argon2id'
fi
