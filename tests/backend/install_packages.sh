#!/usr/bin/env bash
# Installs the locked packages of the checks with client libraries from npm (npm ci) when
# they are missing. The tests that use them run side by side, so the check and the install
# are done under one lock: `npm ci` empties node_modules first, and a second install (or a
# test reading the packages) must not run while it does.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec 9>"$here/.install_packages.lock"
flock 9
if [ ! -d "$here/node_modules/@supabase/supabase-js" ] || [ ! -d "$here/node_modules/@supabase/postgrest-js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
