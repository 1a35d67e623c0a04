#!/usr/bin/env bash
# Benchmarks --split and --invert (bench/split.py says what each case measures): builds kutsel in
# a Release folder of its own and the floor program beside it, then prints the table.
# Usage: bench/split.sh [RUNS] [WORK_DIR]   (default 9 rounds; WORK_DIR default build-bench-split)
#   BENCH_QUICK=1   small inputs, 3 rounds: a try in seconds
#   BENCH_CASES     the cases to run (default "split invert many")
# Public tools only: a C compiler, cmake, python3, sox, ffmpeg, sync, /usr/bin/time; it names
# what is missing and installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for tool in cc cmake python3 sox ffmpeg sync /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench/split.sh: not found: ${missing[*]} (.ci/packages lists the packages)" >&2
  exit 1
fi
quick=()
runs=${1:-9}
if [ "${BENCH_QUICK:-0}" = 1 ]; then quick=(--quick); runs=${1:-3}; fi
work=$(mkdir -p "${2:-build-bench-split}" && cd "${2:-build-bench-split}" && pwd)
cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKUTSEL_TESTS=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target kutsel >/dev/null
cc -O2 -o "$work/split_floor" bench/split_floor.c
python3 bench/split.py "$work/build/kutsel" "$work/split_floor" "$work" "$runs" "${quick[@]}"
