#!/usr/bin/env bash
# Builds test binaries with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $PELLUM_ASAN_DIR) and runs each one, bounded by a time limit.
#   scripts/sanitize.sh files_tests [more test targets...]
# Arguments after "--" go to every test binary (for example --gtest_filter=...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_ASAN_DIR:-$root/build-asan}"
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLUM_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j "${PELLUM_JOBS:-3}" --target "${targets[@]}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
status=0
for t in "${targets[@]}"; do
  binary="$(find "$build/tests" -type f -name "$t" -perm -u+x | head -n 1)"
  timeout "${PELLUM_ASAN_LIMIT:-900}" "$binary" "$@" || status=$?
done
exit "$status"
