#!/usr/bin/env bash
# Runs the chunk commit against the backend stand-in and then reads the stand-in's tables
# with @supabase/postgrest-js (installing the locked packages when they are missing).
# Usage: commit_tables_check.sh <extraction_tests>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../backend/install_packages.sh"
PELLUM_COMMIT_TABLES_CHECK="$here/../../backend/commit_tables_check.mjs" exec "$1" --gtest_filter='CommitStandInTest.*'
