#!/usr/bin/env bash
# Installs the locked packages of the checks with client libraries from npm (npm ci) when
# they are missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ ! -d "$here/node_modules/@supabase/supabase-js" ] || [ ! -d "$here/node_modules/@supabase/postgrest-js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
