#!/usr/bin/env bash
# Installs the locked official client when it is missing (npm ci), starts two fresh analytics
# stand-ins on free ports, sends the fixed list of events.json through the official client to
# one and through ours (the check program) to the other, and compares the batches.
# Usage: run_check.sh <pellum-analytics> <analytics_client_check>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/node_modules/posthog-node" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
logs=()
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -f "${logs[@]}"' EXIT
start() {
  local log
  log="$(mktemp)"
  logs+=("$log")
  "$1" --port 0 --test-endpoints >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 200); do
    url="$(sed -n 's/.* listening on \(http:[^ ]*\).*/\1/p' "$log")"
    [ -n "$url" ] && return 0
    sleep 0.05
  done
  echo "run_check: $1 did not start" >&2
  cat "$log" >&2
  exit 1
}
start "$1"; official="$url"
start "$1"; ours="$url"
node "$here/send_official.mjs" "$official"
"$2" "$here/events.json" "$ours"
python3 "$here/compare_batches.py" "$official" "$ours"
