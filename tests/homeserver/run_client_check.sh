#!/usr/bin/env bash
# Starts a homeserver stand-in on a free port with its data in memory, runs a client
# check against it and stops it. Usage: run_client_check.sh <pellum-homeserver> <check>...
# The check gets the server's base address as its last argument.
set -euo pipefail
server="$1"
shift
log="$(mktemp)"
"$server" --port 0 --memory --test-endpoints >"$log" 2>&1 &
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
[ -n "$url" ] || { echo "run_client_check: the homeserver did not start" >&2; cat "$log" >&2; exit 1; }
"$@" "$url"
