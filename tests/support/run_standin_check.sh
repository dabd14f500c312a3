#!/usr/bin/env bash
# Starts a stand-in server (homeserver or backend) on a free port with its data in memory,
# runs a client check against it and stops it.
# Usage: run_standin_check.sh <server> <check>...
# The check gets the server's base address as its last argument; PELLUM_STANDIN_ARGS adds
# arguments to the server's command line.
set -euo pipefail
server="$1"
shift
log="$(mktemp)"
# shellcheck disable=SC2086
"$server" --port 0 --memory --test-endpoints ${PELLUM_STANDIN_ARGS:-} >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
url=""
for _ in $(seq 1 200); do
  url="$(sed -n 's/.* listening on \(http:[^ ]*\).*/\1/p' "$log")"
  [ -n "$url" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -n "$url" ] || { echo "run_standin_check: $(basename "$server") did not start" >&2; cat "$log" >&2; exit 1; }
"$@" "$url"
