#!/usr/bin/env bash
# The checks with client libraries from npm: installs the locked packages when they are
# missing (npm ci), then runs the check (supabase_js_check.mjs, or the script named second)
# against a fresh backend stand-in.
# Usage: client_check.sh <pellum-backend> [check.mjs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/install_packages.sh"
# The client libraries want an anonymous key; the stand-in checks the one it is given.
key="pellum-check-anon-key"
exec bash "$here/../support/run_standin_check.sh" "$1" --port 0 --memory --test-endpoints \
  --anon-key "$key" --code-interval 0 -- node "$here/${2:-supabase_js_check.mjs}" "$key"
