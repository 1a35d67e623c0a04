#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 30) over its corpus,
# all at once. Usage: fuzz/run.sh [SECONDS] [WORK_DIR]
# Corpora start from fuzz/make_seeds.py and tests/fuzz-regressions/<target>, and grow in
# WORK_DIR/corpus/<target>; crashes land in WORK_DIR/artifacts/ (keep them as regressions).
# A single allocation over 100 MiB counts as a finding (-malloc_limit_mb).
# The compiler is clang++-14, whose libFuzzer runtime is libclang-rt-14-dev (what .ci/run
# installs); FUZZ_CXX names another clang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
work=${2:-build-fuzz/run}
build=build-fuzz
cxx=${FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz/run.sh: $cxx is not installed (Debian: clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi

# The compiler is named on every run, so a build folder configured with another one is redone.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" -DKUTSEL_FUZZ=ON \
  -DKUTSEL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
mkdir -p "$work/corpus" "$work/artifacts"
python3 fuzz/make_seeds.py "$work/corpus"

# A fuzzer that overruns its time by a minute is stopped, and no file it writes passes 256 MiB
# (bash counts ulimit -f in KiB): a broken target fails the run instead of filling the disk.
ulimit -f $((256 * 1024))
pids=()
for target in fuzz_wave_header fuzz_cut_list fuzz_splice; do
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz/$target" "$work/corpus/$target" "tests/fuzz-regressions/$target" -max_total_time="$seconds" \
    -malloc_limit_mb=100 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target-" >"$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1 2; do
  wait "${pids[$i]}" || status=1
done
for target in fuzz_wave_header fuzz_cut_list fuzz_splice; do
  echo "$target: $(grep -E 'stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') runs"
  grep -E 'ERROR|SUMMARY|Done ' "$work/$target.log" | head -5 || true
done
exit $status
