#!/usr/bin/env bash
# Measures what a clean build costs: configures a fresh build tree with the
# compiler cache off, builds every target, and prints the job time of each kind
# of job (compiles of sources, of generated code, links, code generators), the
# targets and translation units that took longest, and the wall time
# (scripts/build_time_report.py).
#
#   bash scripts/build-time.sh            # into build-time/ beside build/, removed afterwards
#   PELLUM_BUILD_DIR=/tmp/bt PELLUM_JOBS=4 PELLUM_KEEP_BUILD=1 bash scripts/build-time.sh
#   bash scripts/build-time.sh --report DIR   # the same figures for a build already made in DIR
#
# PELLUM_CMAKE_ARGS is passed to the configure step as in scripts/build.sh.
# Job minutes are summed from .ninja_log (each job's own duration, so they
# barely depend on the job count); "CPU" is the user+system time of every
# process the build ran, compilers, code generators and linkers alike.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_BUILD_DIR:-$root/build-time}"
jobs="${PELLUM_JOBS:-$(nproc)}"

report_only=""
if [ "${1:-}" = "--report" ]; then
  report_only=1
  build="${2:?build-time: --report needs the build directory}"
  [ -f "$build/.ninja_log" ] || { echo "build-time: no .ninja_log in $build" >&2; exit 1; }
fi

configure_start=0 build_start=0 build_end=0 cpu_user=0 cpu_sys=0
if [ -z "$report_only" ]; then
  bash "$root/scripts/setup.sh"
  export CCACHE_DISABLE=1
  rm -rf "$build"
  configure_start=$(date +%s.%N)
  cmake -S "$root" -B "$build" -G Ninja \
    ${PELLUM_CMAKE_ARGS:-} >/dev/null
  build_start=$(date +%s.%N)
  cmake --build "$build" -j "$jobs" >"$build/build-time.log" 2>&1 || {
    tail -n 40 "$build/build-time.log"
    echo "build-time: the build failed; the log is $build/build-time.log" >&2
    exit 1
  }
  build_end=$(date +%s.%N)
  # User and system time of this shell's finished children (cmake, ninja and all they
  # ran): the second line of `times`, which must run in this shell, not a subshell.
  times >"$build/times.txt"
  read -r cpu_user cpu_sys < <(sed -n 2p "$build/times.txt" | sed 's/m/ /g; s/s//g' |
    awk '{ printf "%f %f\n", $1 * 60 + $2, $3 * 60 + $4 }')
fi

python3 "$root/scripts/build_time_report.py" "$build" "$configure_start" "$build_start" "$build_end" \
  "$cpu_user" "$cpu_sys" "$jobs"

if [ -z "$report_only" ] && [ -z "${PELLUM_KEEP_BUILD:-}" ]; then
  rm -rf "$build"
fi
