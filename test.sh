#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL cluster and
# runs every test against it and against SQLite. The cluster is stopped and
# removed at the end whatever happens.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
pgdir=$(mktemp -d /tmp/mercavo-pg.XXXXXX)
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])' 2>/dev/null || echo 55432)
as_pg() { if [ "$(id -u)" -eq 0 ]; then su postgres -s /bin/bash -c "$*"; else bash -c "$*"; fi; }
[ "$(id -u)" -eq 0 ] && chown postgres "$pgdir"
stop_pg() { as_pg "$pgbin/pg_ctl -D $pgdir/data -m immediate stop" >/dev/null 2>&1 || true; rm -rf "$pgdir"; }
trap stop_pg EXIT
# A UTF-8 locale, so that trigram indexes take Chinese text as word characters.
as_pg "$pgbin/initdb -D $pgdir/data -A trust -U postgres -E UTF8 --locale=C.UTF-8" >/dev/null
as_pg "$pgbin/pg_ctl -D $pgdir/data -l $pgdir/log -w -o \"-p $port -k $pgdir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300\" start" >/dev/null \
  || { cat "$pgdir/log"; echo "PostgreSQL did not start"; exit 1; }
export MERCAVO_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"

ctest --test-dir build --output-on-failure -j2 "$@"
