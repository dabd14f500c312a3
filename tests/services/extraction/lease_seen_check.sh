#!/usr/bin/env bash
# Two desktops of one member (this program's data directory and a child's) against the
# backend stand-in, with another run played by @supabase/postgrest-js holding two rooms
# (installing the locked packages when they are missing).
# Usage: lease_seen_check.sh <extraction_tests>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../backend/install_packages.sh"
PELLUM_EXTRACTION_LEASE_CHECK="$here/../../backend/extraction_lease_check.mjs" exec "$1" \
  --gtest_filter='ExtractionLeaseSeenTest.*'
