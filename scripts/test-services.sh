# Servers the tests need that the project does not build itself. Sourced by scripts/test.sh.
#
# start_test_services starts a private PostgreSQL 15 cluster (Debian's postgresql-15 binaries) in a
# temporary folder, reachable only through a Unix socket there, and exports its URL as
# WICKSPIN_TEST_PG_URL; then a private Redis (Debian's redis-server), also on a Unix socket only,
# exported as WICKSPIN_TEST_REDIS_URL (unix:///path). Tests that share it keep apart by key prefix.
# stop_test_services stops both and removes their folders.

wickspin_pg_bin=/usr/lib/postgresql/15/bin

# Runs a PostgreSQL tool as the cluster's owner: the postgres user when we are root (the server
# refuses to run as root), else ourselves.
wickspin_pg_run() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start_test_services() {
  if [ ! -x "$wickspin_pg_bin/initdb" ]; then
    echo "test services: $wickspin_pg_bin/initdb missing (install postgresql-15); PostgreSQL cases will be skipped" >&2
    return 0
  fi
  WICKSPIN_PG_DIR=$(mktemp -d /tmp/wickspin-pg.XXXXXX)
  export WICKSPIN_PG_DIR
  [ "$(id -u)" -eq 0 ] && chown postgres: "$WICKSPIN_PG_DIR"
  wickspin_pg_run "$wickspin_pg_bin/initdb" -D "$WICKSPIN_PG_DIR/data" -U wickspin --auth=trust -E UTF8 \
    >"$WICKSPIN_PG_DIR/initdb.log" 2>&1 || { cat "$WICKSPIN_PG_DIR/initdb.log" >&2; return 1; }
  wickspin_pg_run "$wickspin_pg_bin/pg_ctl" -D "$WICKSPIN_PG_DIR/data" -l "$WICKSPIN_PG_DIR/server.log" -w -t 120 \
    -o "-c listen_addresses='' -k $WICKSPIN_PG_DIR -c max_connections=300" start >/dev/null ||
    { cat "$WICKSPIN_PG_DIR/server.log" >&2; return 1; }
  wickspin_pg_run "$wickspin_pg_bin/createdb" -h "$WICKSPIN_PG_DIR" -U wickspin wickspin_test
  export WICKSPIN_TEST_PG_URL="postgresql://wickspin@/wickspin_test?host=$WICKSPIN_PG_DIR"
  echo "test services: PostgreSQL at $WICKSPIN_TEST_PG_URL"
  start_test_redis
}

start_test_redis() {
  if ! command -v redis-server >/dev/null; then
    echo "test services: redis-server missing (install redis-server); cluster cases will be skipped" >&2
    return 0
  fi
  WICKSPIN_REDIS_DIR=$(mktemp -d /tmp/wickspin-redis.XXXXXX)
  export WICKSPIN_REDIS_DIR
  # No TCP port, no persistence: a scratch server for this run only.
  redis-server --port 0 --unixsocket "$WICKSPIN_REDIS_DIR/redis.sock" --unixsocketperm 700 \
    --save '' --appendonly no --dir "$WICKSPIN_REDIS_DIR" --daemonize yes \
    --pidfile "$WICKSPIN_REDIS_DIR/redis.pid" --logfile "$WICKSPIN_REDIS_DIR/redis.log" \
    --maxclients 4000 || { cat "$WICKSPIN_REDIS_DIR/redis.log" >&2; return 1; }
  for _ in $(seq 100); do
    [ -S "$WICKSPIN_REDIS_DIR/redis.sock" ] && break
    sleep 0.1
  done
  [ -S "$WICKSPIN_REDIS_DIR/redis.sock" ] || { cat "$WICKSPIN_REDIS_DIR/redis.log" >&2; return 1; }
  export WICKSPIN_TEST_REDIS_URL="unix://$WICKSPIN_REDIS_DIR/redis.sock"
  echo "test services: Redis at $WICKSPIN_TEST_REDIS_URL"
}

stop_test_redis() {
  if [ -n "${WICKSPIN_REDIS_DIR:-}" ] && [ -d "$WICKSPIN_REDIS_DIR" ]; then
    if [ -f "$WICKSPIN_REDIS_DIR/redis.pid" ]; then
      kill "$(cat "$WICKSPIN_REDIS_DIR/redis.pid")" 2>/dev/null || true
      for _ in $(seq 50); do
        kill -0 "$(cat "$WICKSPIN_REDIS_DIR/redis.pid" 2>/dev/null)" 2>/dev/null || break
        sleep 0.1
      done
    fi
    rm -rf "$WICKSPIN_REDIS_DIR"
  fi
  unset WICKSPIN_REDIS_DIR WICKSPIN_TEST_REDIS_URL
}

stop_test_services() {
  stop_test_redis
  if [ -n "${WICKSPIN_PG_DIR:-}" ] && [ -d "$WICKSPIN_PG_DIR/data" ]; then
    wickspin_pg_run "$wickspin_pg_bin/pg_ctl" -D "$WICKSPIN_PG_DIR/data" -m fast -w stop >/dev/null || true
    rm -rf "$WICKSPIN_PG_DIR"
  fi
  unset WICKSPIN_PG_DIR WICKSPIN_TEST_PG_URL
}
