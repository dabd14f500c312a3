#!/usr/bin/env bash
# Runs the extraction sync against the backend stand-in with a second desktop played by
# @supabase/postgrest-js (installing the locked packages when they are missing), then the
# restart after a kill -9 between a save and its push.
# Usage: sync_seen_check.sh <extraction_tests>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../backend/install_packages.sh"
PELLUM_EXTRACTION_SYNC_CHECK="$here/../../backend/extraction_sync_check.mjs" exec "$1" \
  --gtest_filter='ExtractionSeenTest.*:ExtractionKillTest.ARowSavedAndKilledBeforeItsPushIsPushedOnceAfterTheRestart'
