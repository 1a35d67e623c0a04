#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one asked for for SECONDS (default 30) over
# its corpus, all at once. Usage: fuzz/run.sh [SECONDS] [WORK_DIR] [TARGET...]
# Without TARGETs it runs every target the build makes (the list is fuzz/targets.cmake).
# Corpora start from fuzz/make_seeds.py and tests/fuzz-regressions/<target>, and grow in
# WORK_DIR/corpus/<target>; crashes land in WORK_DIR/artifacts/ (keep them as regressions).
# A single allocation over 100 MiB counts as a finding (-malloc_limit_mb).
# The compiler is clang++-14, whose libFuzzer runtime is libclang-rt-14-dev (both in
# .ci/packages, which .ci/run installs); FUZZ_CXX names another clang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
work=${2:-build-fuzz/run}
shift $(($# < 2 ? $# : 2))
build=build-fuzz
cxx=${FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz/run.sh: $cxx is not installed (Debian: clang-14 libclang-rt-14-dev, in" \
    ".ci/packages, which .ci/run installs)" >&2
  exit 1
fi

# The compiler is named on every run, so a build folder configured with another one is redone.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" -DKUTSEL_FUZZ=ON \
  -DKUTSEL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
mapfile -t built < "$build/fuzz/targets.txt"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${built[@]}"); fi
for target in "${targets[@]}"; do
  if [[ " ${built[*]} " != *" $target "* ]]; then
    echo "fuzz/run.sh: no fuzz target $target (the targets: ${built[*]})" >&2
    exit 2
  fi
done
mkdir -p "$work/corpus" "$work/artifacts"
python3 fuzz/make_seeds.py "$work/corpus"

# A fuzzer that overruns its time by a minute is stopped, and no file it writes passes 256 MiB
# (bash counts ulimit -f in KiB): a broken target fails the run instead of filling the disk.
ulimit -f $((256 * 1024))
pids=()
for target in "${targets[@]}"; do
  # A target new enough to have no seeds or regressions yet starts from an empty corpus.
  corpora=("$work/corpus/$target")
  mkdir -p "${corpora[0]}"
  if [ -d "tests/fuzz-regressions/$target" ]; then corpora+=("tests/fuzz-regressions/$target"); fi
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz/$target" "${corpora[@]}" \
    -max_total_time="$seconds" -malloc_limit_mb=100 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" >"$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
for target in "${targets[@]}"; do
  echo "$target: $(grep -E 'stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') runs"
  grep -E 'ERROR|SUMMARY|Done ' "$work/$target.log" | head -5 || true
done
exit $status
