#!/usr/bin/env bash
# Starts a stand-in server, waits for its "listening on <url>" line, runs a check with the
# url as its last argument and stops the server.
# Usage: run_standin_check.sh <server> <server arguments>... -- <check>...
set -euo pipefail
server=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  server+=("$1")
  shift
done
shift
log="$(mktemp)"
"${server[@]}" >"$log" 2>&1 &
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
[ -n "$url" ] || { echo "run_standin_check: ${server[0]} did not start" >&2; cat "$log" >&2; exit 1; }
"$@" "$url"
