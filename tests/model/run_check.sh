#!/usr/bin/env bash
# Installs the locked client libraries when they are missing (npm ci), then runs
# clients_check.mjs against a fresh model stand-in on a free port with its test endpoints
# and a key. Usage: run_check.sh <pellum-model>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/node_modules/openai" ] || [ ! -d "$here/node_modules/@anthropic-ai/sdk" ] || [ ! -d "$here/node_modules/@google/genai" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
exec bash "$here/../support/run_standin_check.sh" "$1" --port 0 --api-key check-key --test-endpoints -- \
  node "$here/clients_check.mjs"
