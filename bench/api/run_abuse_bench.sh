#!/usr/bin/env bash
# The accounts under attack, over real HTTP from several loopback addresses (curl --interface
# 127.0.0.N), against one fresh backend at the default argon2id cost (SQLite): the figures of
# docs/benchmarks.md, "The accounts under attack". Not part of the test suite.
#
#   bench/api/run_abuse_bench.sh [BUILD_DIR]      (default: build)
#
# BENCH_FLOOD_SECONDS (4): how long each flood lasts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
flood_seconds=${BENCH_FLOOD_SECONDS:-4}
for tool in curl python3 xargs; do command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
# shellcheck source=bench/server.sh
source bench/server.sh
listener_pid=""
stop_listener() {
  [ -n "$listener_pid" ] && kill "$listener_pid" 2>/dev/null && wait "$listener_pid" 2>/dev/null
  listener_pid=""
}
bench_on_exit stop_listener

api() { echo "http://127.0.0.1:$api_port/api/$1"; }
# post FROM PATH FORM: the answer's status code and body on one line
post() { curl -s --interface "$1" -w ' %{http_code}' -d "$3" "$(api "$2")"; }
# status_of FROM PATH FORM: the status code alone
status_of() { curl -s --interface "$1" -o /dev/null -w '%{http_code}' -d "$3" "$(api "$2")"; }
# seconds FROM PATH FORM: the time of one request
seconds() { curl -s --interface "$1" -o /dev/null -w '%{time_total}' -d "$3" "$(api "$2")"; }
# counts: "N code" lines of the status codes read on stdin
counts() { sort | uniq -c | awk '{printf "%s %s, ", $1, $2}' | sed 's/, $//'; }
# Median and largest of the numbers on stdin.
median_max() { sort -n | awk '{a[NR]=$1} END {printf "median %.3f s, max %.3f s", a[int((NR+1)/2)], a[NR]}'; }
# flood FROM PATH FORM_PREFIX: as many requests as 8 parallel callers make in the flood's time,
# each with a form of its own (FORM_PREFIX, the caller and a number); their status codes, one per line
flood() {
  local from=$1 path=$2 prefix=$3
  local end=$((SECONDS + flood_seconds))
  local caller
  for caller in 1 2 3 4 5 6 7 8; do
    (
      local i=0
      while [ $SECONDS -lt $end ]; do
        i=$((i + 1))
        curl -s --interface "$from" -o /dev/null -w '%{http_code}\n' -d "${prefix}${caller}-${i}" "$(api "$path")"
      done
    ) &
  done
  wait
}
sign_in_latencies() { # FROM EMAIL PASSWORD COUNT
  for _ in $(seq "$4"); do seconds "$1" login_api.php "email=$2&password=$3"; echo; done | median_max
}

start() { # more settings
  bench_server_config api "data=$scratch/data-$RANDOM" "$@"
  bench_server_start
}

echo "The accounts under attack: $(nproc) cores, argon2id m=19 MiB t=2, SQLite, loopback, floods of ${flood_seconds} s"
echo

start
status_of 127.0.0.5 signup_api.php 'name=Other&email=other%40x.io&password=other-pass&type=NORMAL' >/dev/null
echo "another player's sign-in, nothing else going on: $(sign_in_latencies 127.0.0.5 other%40x.io other-pass 10)"

codes=$(flood 127.0.0.77 signup_api.php 'name=F&password=flood-pass&type=NORMAL&email=flood%40x.io' | counts)
echo "sign-ups from one address (127.0.0.77) for ${flood_seconds} s: $codes"
codes=$(flood 127.0.0.78 reset_password_api.php 'password=new-password&email=r' | counts)
echo "reset requests from one address (127.0.0.78) for ${flood_seconds} s: $codes"

# The sign-in while one address floods sign-ups, and while 32 addresses do with no limit at all
# (a botnet): the hashing queue holds the flood, the workers sign in.
(flood 127.0.0.79 signup_api.php 'name=F&password=flood-pass&type=NORMAL&email=g%40x.io' >/dev/null) &
flooder=$!
echo "another player's sign-in while one address floods sign-ups: $(sign_in_latencies 127.0.0.5 other%40x.io other-pass 10)"
wait "$flooder"
bench_server_stop || true

start api.signups_per_address=1000000
status_of 127.0.0.5 signup_api.php 'name=Other&email=other%40x.io&password=other-pass&type=NORMAL' >/dev/null
flooders=()
for n in $(seq 100 131); do
  (flood "127.0.0.$n" signup_api.php "name=F&password=flood-pass&type=NORMAL&email=b$n-" >"$scratch/botnet-$n") &
  flooders+=($!)
done
sleep 1
echo "another player's sign-in while 32 unlimited addresses flood sign-ups: $(sign_in_latencies 127.0.0.5 other%40x.io other-pass 10)"
wait "${flooders[@]}"
echo "  the flood's answers: $(cat "$scratch"/botnet-* | counts)"
bench_server_stop || true

# A provider that takes every connection and never answers.
listener_port_file="$scratch/listener-port"
python3 - "$listener_port_file" <<'PY' &
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(512)
open(sys.argv[1] + ".partial", "w").write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + ".partial", sys.argv[1])
held = []
while True:
    held.append(s.accept()[0])
PY
listener_pid=$!
for _ in $(seq 100); do [ -s "$listener_port_file" ] && break; sleep 0.05; done
start api.social_app_id=bench-app api.social_app_secret=bench-secret "api.social_graph_url=http://127.0.0.1:$(cat "$listener_port_file")"
for _ in $(seq 30); do
  curl -s --interface 127.0.0.66 -o /dev/null -d 'name=A&type=SOCIAL&soacial_id=1&access_token=t' \
    "http://127.0.0.1:$api_port/spinwicket/api/signup_api.php" &
done
sleep 1
latencies=$(for i in $(seq 10); do
  seconds "127.0.0.4$((i % 10))" signup_api.php "name=E&email=e$i%40x.io&password=email-pass&type=NORMAL"
  echo
done | median_max)
echo "an e-mail sign-up while 30 social sign-ups wait on a provider that never answers: $latencies"
bench_server_stop || true
stop_listener || true
wait 2>/dev/null || true

start
status_of 127.0.0.3 signup_api.php 'name=Own&email=own%40x.io&password=owner-pass&type=NORMAL' >/dev/null
status_of 127.0.0.66 reset_password_api.php 'email=own%40x.io&password=stranger-pass' >/dev/null
for _ in $(seq 100); do ls "$scratch"/data-*/outbox/*.eml >/dev/null 2>&1 && break; sleep 0.05; done
secret=$(grep -ho 'secret=[A-Za-z0-9_-]*' "$scratch"/data-*/outbox/*.eml | head -1 | cut -d= -f2)
confirm=$(status_of 127.0.0.3 confirm_password_reset "secret=$secret&password=owner-pass")
stranger=$(post 127.0.0.66 login_api.php 'email=own%40x.io&password=stranger-pass' | grep -o '"status":"[01]"')
owner=$(post 127.0.0.3 login_api.php 'email=own%40x.io&password=owner-pass' | grep -o '"status":"[01]"' | head -1)
echo "a stranger's reset: the owner's confirm answers $confirm, the stranger's sign-in $stranger, the owner's $owner"
for _ in 1 2 3; do status_of 127.0.0.77 reset_password_api.php 'email=own%40x.io&password=stranger-pass' >/dev/null; done
echo "after 3 resets of a stranger (127.0.0.77): the stranger's next $(status_of 127.0.0.77 reset_password_api.php \
  'email=own%40x.io&password=stranger-pass'), the owner's own (127.0.0.3) $(status_of 127.0.0.3 reset_password_api.php \
  'email=own%40x.io&password=owner-new-pass')"

login=$(post 127.0.0.3 login_api.php 'email=own%40x.io&password=owner-pass')
token=$(grep -o '"session_token":"[^"]*"' <<<"$login" | cut -d'"' -f4)
device=$(grep -o '"device_token":"[^"]*"' <<<"$login" | cut -d'"' -f4)
curl -s -o /dev/null -H "Authorization: Bearer $token" -d "device_token=$device" "$(api logout)"
session=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "$(api session)")
gift=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" -X POST "$(api daily_gift)")
renew=$(post 127.0.0.3 device_sign_in "device_token=$device" | grep -o '"status":"[01]"')
echo "after a logout: GET /api/session $session, POST /api/daily_gift $gift, the device token $renew"

for n in 1 2 3 4; do
  status_of 127.0.0.50 signup_api.php "name=P&email=p$n%40x.io&password=player-pass&type=NORMAL" >/dev/null
  for _ in 1 2 3 4 5; do status_of 127.0.0.50 login_api.php "email=p$n%40x.io&password=typo" >/dev/null; done
done
status_of 127.0.0.50 signup_api.php 'name=Q&email=q%40x.io&password=player-pass&type=NORMAL' >/dev/null
echo "after 20 wrong passwords on 4 accounts from 127.0.0.50, another account's right password there:" \
  "$(post 127.0.0.50 login_api.php 'email=q%40x.io&password=player-pass' | grep -o '"status":"[01]"' | head -1)"
bench_server_stop || true
