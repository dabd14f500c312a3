#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Not part of the test run. Crashes are written to $build/fuzz/artifacts.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELLUM_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
bash "$root/scripts/setup.sh"
# The fuzz build alone needs clang and its sanitizer runtime.
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null
  fi
done
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLUM_BUILD_FUZZ=ON -DPELLUM_BUILD_TESTS=OFF -DPELLUM_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" >/dev/null
fi
targets=(url_extractor_fuzz preview_html_fuzz host_codec_fuzz detect_format_fuzz pdf_tokenizer_fuzz
  pdf_extract_text_fuzz vcard_parser_fuzz request_body_fuzz)
if [ $# -gt 1 ]; then targets=("${@:2}"); fi
cmake --build "$build" -j "${PELLUM_JOBS:-3}" --target "${targets[@]}"
mkdir -p "$build/fuzz/artifacts"
status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$t"
  mkdir -p "$corpus"
  # Targets whose inputs are hard to reach from nothing start from the seeds in fuzz/seeds.
  if [ -d "$root/fuzz/seeds/$t" ]; then cp -n "$root/fuzz/seeds/$t"/* "$corpus"/; fi
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$build/fuzz/artifacts/$t-" -print_final_stats=1 2>"$build/fuzz/$t.log"; then
    echo "fuzz: $t FAILED (see $build/fuzz/$t.log)"
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz/$t.log" || true
done
exit $status
