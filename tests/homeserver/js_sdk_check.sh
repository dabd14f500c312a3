#!/usr/bin/env bash
# The matrix-js-sdk check: installs the locked packages when they are missing (npm ci),
# then runs the check (js_sdk_check.mjs, or the script named second) against a fresh
# homeserver stand-in.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/node_modules/matrix-js-sdk" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
exec bash "$here/../support/run_standin_check.sh" "$1" --port 0 --memory --test-endpoints -- node "$here/${2:-js_sdk_check.mjs}"
