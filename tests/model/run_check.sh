#!/usr/bin/env bash
# Installs the locked client libraries when they are missing (npm ci), starts a model
# stand-in on a free port with its test endpoints and a key, runs clients_check.mjs against it and
# stops it. Usage: run_check.sh <pellum-model>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/node_modules/openai" ] || [ ! -d "$here/node_modules/@anthropic-ai/sdk" ] || [ ! -d "$here/node_modules/@google/genai" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
log="$(mktemp)"
"$1" --port 0 --api-key check-key --test-endpoints >"$log" 2>&1 &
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
[ -n "$url" ] || { echo "run_check: the model stand-in did not start" >&2; cat "$log" >&2; exit 1; }
node "$here/clients_check.mjs" "$url"
