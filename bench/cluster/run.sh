#!/usr/bin/env bash
# The relay benchmark over several nodes: N players in rooms of two, each room's creator asking for
# a spin every 4 s, the load spread over several processes with source addresses of their own, the
# nodes pinned together to a few cores. Prints, for each kind of node: players held, relay latency
# (request to its receipt by the second player) p50/p99/p999, resident memory per idle connection
# (the nodes' VmRSS above their value before the load, over the connections held) and CPU per node.
#
# Usage: run.sh BUILD_DIR [options]
#   --start K            start K independent relay nodes of this build (default 1; no clustering:
#                        each room lives on one node, both its players connect there)
#   --cluster            the K nodes started are one cluster on a private Redis (started here, on the
#                        load cores): each room's second player connects to the next node, which
#                        sends it on to the room's node with a ticket
#   --node URL --pid PID running relay nodes instead (repeat both, in order); nothing is started
#                        (with --cluster: they are one cluster, and its Redis is theirs)
#   --peer               then the same load against K Colyseus nodes (bench/peer) on the same cores
#   --peer-only          only the Colyseus nodes
#   -n N                 players of the run (10000)
#   --load-processes P   load processes (4); each holds N/P connections, under 20,000 here
#   --cores LIST         cores the nodes share (0,1)    --load-cores LIST  cores of the load (2-7)
#   --node-threads T     I/O threads of each relay node (0: one per core it is pinned to)
#   --spin-seconds S     spinning phase (60)             --idle-seconds I   quiet phase (5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [options]}" && pwd)
shift
start=1
urls=()
pids=()
run_ours=1
run_peer=0
cluster=0
started_redis=0 # only a Redis this script started is stopped at the end
players=10000
processes=4
cores=0,1
load_cores=2-7
node_threads=0
spin_seconds=60
idle_seconds=5
while (($#)); do
  case $1 in
    --start) start=$2; shift ;;
    --node) urls+=("$2"); shift ;;
    --pid) pids+=("$2"); shift ;;
    --peer) run_peer=1 ;;
    --cluster) cluster=1 ;;
    --peer-only) run_peer=1; run_ours=0 ;;
    -n) players=$2; shift ;;
    --load-processes) processes=$2; shift ;;
    --cores) cores=$2; shift ;;
    --load-cores) load_cores=$2; shift ;;
    --node-threads) node_threads=$2; shift ;;
    --spin-seconds) spin_seconds=$2; shift ;;
    --idle-seconds) idle_seconds=$2; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
((${#urls[@]} == ${#pids[@]})) || { echo "give a --pid for each --node" >&2; exit 2; }
load_options=()
if ((cluster)); then
  load_options=(--cross-node)
  # shellcheck source=../../scripts/test-services.sh
  source "$here/../../scripts/test-services.sh" # start_test_redis, stop_test_redis
fi

server="$build/server/wickspin-server"
load="$build/bench/cluster/wickspin-cluster-load"
scratch=$(mktemp -d /tmp/wickspin-cluster-bench.XXXXXX)
started=()   # node processes this script started
load_pids=() # load processes of the round under way
cleanup() {
  for pid in "${load_pids[@]}" "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if ((started_redis)); then stop_test_redis; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
clock_ticks=$(getconf CLK_TCK)

resident_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# utime + stime in clock ticks (the fields after the command name, which sits in parentheses).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# Waits up to 30 s (a loaded machine) for a node's ready file, which holds ADDRESS:PORT; shows the node's log if not.
await_ready() {
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  echo "a node did not start (ready file $1); its log:" >&2
  tail -5 "$2" >&2
  return 1
}

# Starts K nodes pinned together: the command after KIND, with {ready} standing for its ready file
# and {i} for the node's number.
start_nodes() {
  local kind=$1
  shift
  urls=()
  pids=()
  for i in $(seq "$start"); do
    local ready="$scratch/$kind-ready.$i" command=("${@//\{i\}/$i}")
    taskset -c "$cores" "${command[@]//\{ready\}/$ready}" >"$scratch/$kind.$i.log" 2>&1 &
    started+=($!)
    pids+=($!)
    await_ready "$ready" "$scratch/$kind.$i.log"
    urls+=("ws://$(cat "$ready")/relay")
  done
}

# A loopback port nobody uses (a node of a cluster states its address before it starts), below the
# ephemeral range so that no connection's own port takes it meanwhile.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 12000))
    [ -z "$(ss -Htan "sport = :$port")" ] && { echo "$port"; return; }
  done
}

start_relay_nodes() {
  if ((cluster)); then
    start_test_redis >/dev/null
    started_redis=1
    taskset -pc "$load_cores" "$(cat "$WICKSPIN_REDIS_DIR/redis.pid")" >/dev/null
    WICKSPIN_CLUSTER_SECRET=$(head -c 32 /dev/urandom | base64)
    export WICKSPIN_CLUSTER_SECRET
  fi
  for i in $(seq "$start"); do
    local listen="127.0.0.1:0"
    ((cluster)) && listen="127.0.0.1:$(free_port)"
    cat >"$scratch/relay.$i.toml" <<TOML
[server]
relay_listen = "$listen"
log_level = "warn"
threads = $node_threads
descriptor_reserve = 128
[relay]
max_connections_per_address = 0
TOML
    if ((cluster)); then
      cat >>"$scratch/relay.$i.toml" <<TOML
[cluster]
redis_url = "$WICKSPIN_TEST_REDIS_URL"
public_url = "ws://$listen/relay"
key_prefix = "bench:"
TOML
    fi
  done
  start_nodes relay "$server" --config "$scratch/relay.{i}.toml" --ready-file "{ready}" relay
}

start_peer_nodes() {
  [ -d "$here/../peer/node_modules" ] || (cd "$here/../peer" && npm ci --no-audit --no-fund >/dev/null)
  start_nodes peer node "$here/../peer/spin_room_server.js" "{ready}"
}

stop_started() {
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  started=()
}

# One round: the load processes against the nodes in urls/pids, and the figures. $1 names the kind
# of node, the rest is the load program (run with the common options after it).
measure() {
  local label=$1
  shift
  local control="$scratch/control.$label"
  mkdir -p "$control"
  local node_args=() base=() idle_rss=() spin_rss=() idle_cpu=() spin_cpu=()
  for url in "${urls[@]}"; do node_args+=(--node "$url"); done
  for pid in "${pids[@]}"; do base+=("$(resident_kib "$pid")"); done
  load_pids=()
  for i in $(seq 0 $((processes - 1))); do
    taskset -c "$load_cores" "$@" "${node_args[@]}" -n "$players" --processes "$processes" --process-index "$i" \
      --spin-seconds "$spin_seconds" --control-dir "$control" >"$control/out.$i" 2>"$control/err.$i" &
    load_pids+=($!)
  done
  local waited=0
  while (($(find "$control" -name 'paired.*' ! -name '*.partial' | wc -l) < processes)); do
    for pid in "${load_pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || { echo "$label: a load process ended before pairing" >&2; tail -3 "$control"/err.* >&2; return 1; }
    done
    sleep 0.2
    ((++waited < 3000)) || { echo "$label: pairing took over 10 minutes" >&2; return 1; }
  done
  sleep 2 # let the nodes settle before reading their idle memory
  local held=0 failed=0
  for f in "$control"/paired.*; do
    read -r h fl <"$f"
    held=$((held + h))
    failed=$((failed + fl))
  done
  local cpu_a=() cpu_b=() cpu_c=()
  for pid in "${pids[@]}"; do idle_rss+=("$(resident_kib "$pid")"); cpu_a+=("$(cpu_ticks "$pid")"); done
  sleep "$idle_seconds"
  for pid in "${pids[@]}"; do cpu_b+=("$(cpu_ticks "$pid")"); done
  touch "$control/spin"
  sleep "$spin_seconds"
  for pid in "${pids[@]}"; do cpu_c+=("$(cpu_ticks "$pid")"); spin_rss+=("$(resident_kib "$pid")"); done
  local status=0
  for pid in "${load_pids[@]}"; do wait "$pid" || status=1; done
  load_pids=()

  local grown=0 nodes_line=""
  for n in "${!pids[@]}"; do
    grown=$((grown + idle_rss[n] - base[n]))
    nodes_line+=$(awk -v n="$n" -v b="${base[n]}" -v i="${idle_rss[n]}" -v s="${spin_rss[n]}" -v q=$((cpu_b[n] - cpu_a[n])) \
      -v c=$((cpu_c[n] - cpu_b[n])) -v t="$clock_ticks" -v qs="$idle_seconds" -v ss="$spin_seconds" \
      'BEGIN { printf "  node %d: resident %d KiB before, %d idle, %d spinning; CPU %.0f%% of a core quiet, %.0f%% spinning\n", n, b, i, s, 100 * q / t / qs, 100 * c / t / ss }')$'\n'
  done
  echo "== $label: ${#pids[@]} node(s) pinned to cores $cores, $processes load processes on $load_cores, $players players asked"
  echo "  held $held idle ($failed failed to connect or pair)"
  sed -n 's/^/  /p' "$control"/out.*
  cat "$control"/latency.* 2>/dev/null | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "  no spin answered"; exit }
    printf "  latency to both players: p50 %.3f ms  p99 %.3f ms  p999 %.3f ms  max %.3f ms (%d spins)\n",
      v[int(NR * 0.50) + 1] / 1000, v[int(NR * 0.99) + 1] / 1000, v[int(NR * 0.999) + 1] / 1000, v[NR] / 1000, NR }'
  awk -v g="$grown" -v h="$held" 'BEGIN { if (h > 0) printf "  resident per idle connection: %.2f KiB (all nodes)\n", g / h }'
  printf '%s' "$nodes_line"
  return $status
}

status=0
if ((${#urls[@]})); then
  measure wickspin "$load" "${load_options[@]}" || status=1
else
  if ((run_ours)); then
    start_relay_nodes
    measure wickspin "$load" "${load_options[@]}" || status=1
    stop_started
  fi
  if ((run_peer)); then
    start_peer_nodes
    measure colyseus node "$here/../peer/spin_load.js" || status=1
    stop_started
  fi
fi
exit $status
