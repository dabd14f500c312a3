#!/usr/bin/env bash
# Builds the application and starts it against the local stand-ins.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" --target pellum
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting under Xvfb on :99" >&2
  Xvfb :99 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:99
  # A bare X server has no keystore: keep the session in memory for this run.
  export PELLUM_SECRET_STORE="${PELLUM_SECRET_STORE:-memory}"
  sleep 1
fi
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; kill ${xvfb_pid:-} 2>/dev/null || true' EXIT
# The local backend stand-in: started in the background on the port the build points the
# application at (PELLUM_SUPABASE_URL, default http://127.0.0.1:54321); its one-time codes
# are printed here. Both stand-ins read the token secret from PELLUM_BACKEND_JWT_SECRET
# (the backend's development secret when unset), so the homeserver accepts the backend's
# access tokens for its token login.
bash "$root/scripts/build.sh" --target pellum-backend pellum-homeserver pellum-model pellum-analytics
# The product-analytics stand-in on 54340, the default ingestion endpoint (PELLUM_POSTHOG_HOST);
# the program sends to it only when it was built with a project key (PELLUM_POSTHOG_KEY).
if ! (exec 3<>/dev/tcp/127.0.0.1/54340) 2>/dev/null; then
  "$build/testing/analytics/pellum-analytics" --port 54340 --test-endpoints &
  pids+=($!)
fi
# The model-provider stand-in on 54330, answering as the demo model; the backend's routing
# proxy (/functions/v1/...) forwards to it.
if ! (exec 3<>/dev/tcp/127.0.0.1/54330) 2>/dev/null; then
  "$build/testing/model/pellum-model" --port 54330 --demo-pace-ms 30 --test-endpoints &
  pids+=($!)
fi
if ! (exec 3<>/dev/tcp/127.0.0.1/54321) 2>/dev/null; then
  "$build/testing/backend/pellum-backend" --port 54321 --data "${PELLUM_BACKEND_DATA:-$build/backend-data}" --test-endpoints \
    --model-url http://127.0.0.1:54330 --ai-platform openai &
  pids+=($!)
  sleep 0.5
fi
# The local Matrix homeserver stand-in, on the port of PELLUM_HOMESERVER_URL (default
# http://127.0.0.1:8008) under the server name pellum.test.
if ! (exec 3<>/dev/tcp/127.0.0.1/8008) 2>/dev/null; then
  "$build/testing/homeserver/pellum-homeserver" --port 8008 --server-name pellum.test \
    --data "${PELLUM_HOMESERVER_DATA:-$build/homeserver-data}" --test-endpoints &
  pids+=($!)
  sleep 0.5
  echo "run: link WhatsApp in the program, then complete the QR login with 'scripts/phone.sh scan';"
  echo "     'scripts/phone.sh say Anna Hello' sends a message from a contact of the simulated phone."
fi
"$build/app/pellum" "$@"
