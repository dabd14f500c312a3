#!/usr/bin/env bash
# Starts a homeserver stand-in on a free port with its data in memory, runs a client
# check against it and stops it. Usage: run_client_check.sh <pellum-homeserver> <check>...
# The check gets the server's base address as its last argument.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
server="$1"
shift
exec bash "$here/../support/run_standin_check.sh" "$server" --port 0 --memory --test-endpoints -- "$@"
