#!/usr/bin/env bash
# Benchmarks kutsel on generated inputs and prints its figures against their targets (time and
# system calls a span, the large splice against cat + sync, peak memory at ten million spans),
# the cost of the header chunk walk (-s) and of the progress line on a terminal, then the scaling
# case against cat, sox and ffmpeg, drawn as WORK_DIR/bench.svg. Not part of the
# tests. The program is built in a Release folder of its own, WORK_DIR/build; the developer's
# build/ and doc/bench.svg are left alone unless asked.
# Usage: bench/run.sh [RUNS] [WORK_DIR]   (default 9 runs a point; WORK_DIR default build-bench)
#   BENCH_DOC=1        also draw the picture as doc/bench.svg, the README's (not with BENCH_QUICK)
#   BENCH_QUICK=1      small inputs, 3 runs: a try in seconds
#   BENCH_PLOT_ONLY=1  draw again from the data a run left in WORK_DIR, measuring nothing
#   BENCH_KEEP=1       keep the generated audio afterwards (the run needs about 8 GB of disk)
#   BENCH_LIMIT, BENCH_CAP: see bench/measure.py (a scaling series ends past a 60 s run)
# Public tools only: python3, /usr/bin/time, strace, cat, sync, sox, ffmpeg, gnuplot; it checks
# for them and names what is missing, and installs nothing.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # bench/ imports make_inputs.py: leave no cache beside it
cd "$(dirname "$0")/.."
root=$(pwd)

# The packages marked "bench" in .ci/packages; this script installs nothing (.ci/run does).
missing=()
while read -r pkg users; do
  if [[ " $users " == *" bench "* ]] && ! dpkg -s "$pkg" >/dev/null 2>&1; then missing+=("$pkg"); fi
done < <(grep -v -e '^#' -e '^[[:space:]]*$' .ci/packages)
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench/run.sh: not installed: ${missing[*]} (Debian packages; .ci/packages lists every" \
    "package the scripts use, and .ci/run installs them: run it, or apt-get install" \
    "${missing[*]})" >&2
  exit 1
fi

quick=${BENCH_QUICK:-0}
if [ "$quick" = 1 ]; then
  runs=${1:-3}; quick_arg=--quick; python_quick=True
  export BENCH_LIMIT=${BENCH_LIMIT:-2} BENCH_CAP=${BENCH_CAP:-4}  # so the stopping is tried too
else
  runs=${1:-9}; quick_arg=; python_quick=False
fi
limit=${BENCH_LIMIT:-60} cap=${BENCH_CAP:-90}
work=$(mkdir -p "${2:-build-bench}" && cd "${2:-build-bench}" && pwd)
svg=$work/bench.svg
if [ "${BENCH_DOC:-0}" = 1 ]; then
  if [ "$quick" = 1 ]; then echo "bench/run.sh: BENCH_DOC=1 draws a full run only" >&2; exit 2; fi
  svg=$root/doc/bench.svg
fi

if [ "${BENCH_PLOT_ONLY:-0}" != 1 ]; then
  cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKUTSEL_TESTS=OFF >/dev/null
  cmake --build "$work/build" -j "$(nproc)" --target kutsel >/dev/null
  python3 bench/make_inputs.py "$work" $quick_arg
  python3 bench/measure.py "$work/build/kutsel" "$work" "$runs" $quick_arg
fi

date=$(sed -n 's/^date //p' "$work/scale-meta.txt")
cores=$(sed -n 's/^cores //p' "$work/scale-meta.txt")
counts=$(python3 -c "import sys; sys.path.insert(0, 'bench'); import make_inputs as m; \
print(' '.join(map(str, m.SCALE_SPANS[$python_quick])))")
if [ "$quick" = 1 ]; then xmin=0.05; xmax=2; else xmin=0.5; xmax=2000; fi
heading="kutsel, cat, sox and ffmpeg splicing in-order spans of 44.1 kHz 16-bit stereo, files in \
the page cache"
when="run of $date on $cores cores (nproc), median of up to $runs runs a point"
draw() {  # draw OUT [preview]: the SVG, or a PNG of the same layout to look at
  gnuplot -e "$2 dir='$work'; out='$1'; counts='$counts'; xmin=$xmin; xmax=$xmax; \
limit=$limit; cap=$cap; heading='$heading'; when='$when'" bench/plot.gp 2>&1 |
    { grep -v 'Skipping data file with no valid points' || true; }
}
draw "$svg" ""
draw "$work/bench.png" "preview=1;"

echo "Run of $date on $cores cores (nproc), $(uname -m) Linux $(uname -r), $runs runs a point."
sed -n 's/^cpu /CPU: /p; s/^file system /file system of the work folder: /p' "$work/scale-meta.txt"
cat "$work/results.md"
echo
grep -v -e '^date ' -e '^cores ' -e '^cpu ' -e '^file system ' "$work/scale-meta.txt"
echo "SHA-256 of kutsel's output in each case (the same from any build, or a fault):"
cat "$work/digests.txt"
echo "picture: $svg (and $work/bench.png)"

if [ "${BENCH_KEEP:-0}" != 1 ]; then
  rm -f "$work"/*.wav "$work"/*.bin "$work"/*.ktl "$work"/sox-effects.txt "$work"/ffmpeg-graph.txt
fi
