#!/usr/bin/env bash
# The @supabase/supabase-js check: installs the locked packages when they are missing
# (npm ci), then runs supabase_js_check.mjs against a fresh backend stand-in.
# Usage: supabase_js_check.sh <pellum-backend>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/node_modules/@supabase/supabase-js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
# The client library wants an anonymous key; the stand-in checks the one it is given.
key="pellum-check-anon-key"
export PELLUM_STANDIN_ARGS="--anon-key $key --code-interval 0"
exec bash "$here/../support/run_standin_check.sh" "$1" node "$here/supabase_js_check.mjs" "$key"
