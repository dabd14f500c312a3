#!/usr/bin/env bash
# Measures what a clean build costs: configures a fresh build tree with the
# compiler cache off, builds every target, and prints the CPU-minutes of the
# compile jobs, the wall time and the ten slowest translation units.
#
#   bash scripts/build-time.sh            # into build-time/ beside build/, removed afterwards
#   PELLUM_BUILD_DIR=/tmp/bt PELLUM_JOBS=4 PELLUM_KEEP_BUILD=1 bash scripts/build-time.sh
#   bash scripts/build-time.sh --report DIR   # the same figures for a build already made in DIR
#
# PELLUM_CMAKE_ARGS is passed to the configure step as in scripts/build.sh.
# Compile-job minutes are summed from .ninja_log (each job's own duration, so
# they barely depend on the job count); "CPU" is the user+system time of every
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

python3 - "$build/.ninja_log" "$configure_start" "$build_start" "$build_end" "$cpu_user" "$cpu_sys" "$jobs" <<'EOF'
import sys
log, configure_start, build_start, build_end, cpu_user, cpu_sys, jobs = sys.argv[1:]
seen = set()
compile_ms, other_ms, tus = 0, 0, []
with open(log) as f:
    for line in f:
        if line.startswith('#'):
            continue
        start, end, _mtime, path, cmdhash = line.rstrip('\n').split('\t')
        key = (start, end, cmdhash)
        if key in seen:          # one job, several outputs
            continue
        seen.add(key)
        ms = int(end) - int(start)
        if path.endswith('.o') or path.endswith('.gch') or path.endswith('.pch'):
            compile_ms += ms
            tus.append((ms, path))
        else:
            other_ms += ms
tests = sum(ms for ms, p in tus if p.startswith('tests/') or '/tests/' in p)
generated = sum(ms for ms, p in tus
                if '_autogen/' in p or '.rcc/' in p or '/qmlcache/' in p or 'qmltyperegistrations' in p
                or '_qmlcache' in p or 'qml_plugin' in p or 'plugin_init' in p)
pch = sum(ms for ms, p in tus if 'cmake_pch' in p)
unity = sum(ms for ms, p in tus if '/Unity/unity_' in p)
wall = float(build_end) - float(build_start)
print(f"compile jobs:        {compile_ms / 60000:7.1f} CPU-min in {len(tus)} translation units")
print(f"  of which tests:    {tests / 60000:7.1f}")
print(f"  generated code:    {generated / 60000:7.1f} (moc, rcc, qmlcachegen, type registration)")
print(f"  unity batches:     {unity / 60000:7.1f} (sources compiled together, PELLUM_UNITY)")
print(f"  precompiled hdrs:  {pch / 60000:7.1f}")
print(f"other jobs:          {other_ms / 60000:7.1f} min (links, code generators)")
if wall > 0:
    print(f"CPU (user+sys):      {(float(cpu_user) + float(cpu_sys)) / 60:7.1f} min, whole build")
    print(f"wall:                {wall / 60:7.1f} min with -j{jobs} "
          f"(configure {float(build_start) - float(configure_start):.0f} s)")
print("slowest translation units:")
for ms, path in sorted(tus, reverse=True)[:10]:
    print(f"  {ms / 1000:6.1f} s  {path}")
EOF

if [ -z "$report_only" ] && [ -z "${PELLUM_KEEP_BUILD:-}" ]; then
  rm -rf "$build"
fi
