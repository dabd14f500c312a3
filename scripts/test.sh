#!/usr/bin/env bash
# Builds everything and runs every test. Tests that draw use the offscreen platform.
# When tests fail, the end of each failed test's output is printed again after the
# summary, where it is not lost among the other tests' lines.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_BUILD_DIR:-$root/build}"
# No test needs the benchmarks: a tree this command configures leaves them out (a tree
# already configured keeps its own choice; -DPELLUM_BUILD_BENCH=ON builds them).
export PELLUM_CMAKE_ARGS="-DPELLUM_BUILD_BENCH=OFF ${PELLUM_CMAKE_ARGS:-}"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
status=0
# Two test slots per core: many tests spend part of their time waiting on a stand-in, a
# timer or a frame (on two cores, two tests at a time left the cores idle more than a third
# of the time). The longest walkthroughs take two slots each (tests/app).
ctest --output-on-failure -j "${PELLUM_TEST_JOBS:-$(( 2 * ${PELLUM_JOBS:-$(nproc)} ))}" || status=$?
# The slowest tests, where the run's time goes.
echo
echo "=== the ten slowest tests ==="
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3 }
  /^Test time = / && name != "" { printf "%9.2f s  %s\n", $4, name; name = "" }
' Testing/Temporary/LastTest.log | sort -rn | head -10
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
  cut -d: -f2- Testing/Temporary/LastTestsFailed.log | while read -r name; do
    echo
    echo "=== what $name said of its failures ==="
    # A test's own failure lines can be far from its end, behind its log lines.
    awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { mine = 1; next }
      mine && /^<end of output>$/ { exit }
      mine && /(: Failure$|^\[  FAILED  \]|^\*\*\* |^FAIL!|Segmentation fault|Aborted|terminate called)/ { left = 6 }
      mine && left > 0 { print; left--; if (++shown >= 150) exit }
    ' Testing/Temporary/LastTest.log
    echo
    echo "=== the end of what $name printed ==="
    awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { mine = 1; next }
      mine && /^<end of output>$/ { exit }
      mine && reading { lines[n++ % 120] = $0 }
      mine && /^Output:$/ { getline; reading = 1 }
      END { for (i = (n > 120 ? n - 120 : 0); i < n; i++) print lines[i % 120] }
    ' Testing/Temporary/LastTest.log
  done
fi
exit "$status"
