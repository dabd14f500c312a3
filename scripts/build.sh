#!/usr/bin/env bash
# Configures and builds the project into build/ (or $PELLUM_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
# The precompiled headers (cmake/BuildSpeed.cmake) are made just before the sources that
# use them; ccache needs these to cache those sources.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# Paths relative to the checkout, so a fresh clone elsewhere still hits the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja ${PELLUM_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "${PELLUM_JOBS:-$(nproc)}" "$@"
