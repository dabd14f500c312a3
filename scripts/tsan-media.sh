#!/usr/bin/env bash
# Runs the media library's recorder, player and device-audio tests under ThreadSanitizer.
#   scripts/tsan-media.sh
# A separate build tree ($root/build-tsan); not part of the normal test run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_TSAN_BUILD_DIR:-$root/build-tsan}"
bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLUM_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    >/dev/null
fi
cmake --build "$build" -j "${PELLUM_JOBS:-3}" --target media_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  timeout 600 "$build/tests/native/varnel_media/media_tests" \
  --gtest_filter='MediaIo*:Recorder*:Player*'
