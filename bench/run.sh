#!/usr/bin/env bash
# Benchmarks kutsel on generated inputs and prints a table. Not part of the tests.
# Usage: bench/run.sh [RUNS] [WORK_DIR]   (default 7 runs, WORK_DIR build-bench; needs ~2.5 GB)
# Public tools only: /usr/bin/time, strace (system calls), sox (the comparison).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
work=$(mkdir -p "${2:-build-bench}" && cd "${2:-build-bench}" && pwd)
root=$(pwd)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j "$(nproc)" >/dev/null
kutsel=$root/build/kutsel
python3 bench/make_inputs.py "$work"
cd "$work"

# The copy limit: cat moving as many bytes as the large splice writes.
expected_bytes=$(( 44 + 100 * 30 * 44100 * 4 ))
head -c "$expected_bytes" big.wav > same-size.bin
trim_args="0 =30"
for i in $(seq 1 99); do trim_args+=" =$((36 * i)) =$((36 * i + 30))"; done

# Prints the wall seconds of one run of the command.
wall() { /usr/bin/time -f %e -o time.txt "$@" </dev/null >/dev/null 2>&1; cat time.txt; }

run_kutsel() { cp large.ktl big.ktl; wall "$kutsel" big.wav; }
run_cat() { wall sh -c 'exec cat same-size.bin > cat-out.bin'; }
run_sox() { wall sox big.wav sox-out.wav trim $trim_args; }

# Warm the page cache, then interleave the three so drift hits them alike.
run_kutsel >/dev/null; run_cat >/dev/null
have_sox=no; command -v sox >/dev/null && have_sox=yes && run_sox >/dev/null
: > large.times
for _ in $(seq 1 "$runs"); do
  k=$(run_kutsel); c=$(run_cat); s=$([ $have_sox = yes ] && run_sox || echo nan)
  echo "$k $c $s" >> large.times
done
cmp -s <(tail -c +45 big_kt.wav | head -c 100) <(tail -c +45 big.wav | head -c 100) || { echo "output differs"; exit 1; }

# 2. Many small spans: wall time and system calls per span.
cp many.ktl big.ktl
: > many.times
for _ in $(seq 1 "$runs"); do wall "$kutsel" big.wav >> many.times; done
calls=nan
if command -v strace >/dev/null; then
  strace -f -c -o strace.txt "$kutsel" big.wav </dev/null >/dev/null
  calls=$(awk '$NF == "total" { print $4 }' strace.txt)
fi

# 3. One long span: peak resident memory.
cp long.ktl big.ktl
/usr/bin/time -f "%M %e" -o long.txt "$kutsel" big.wav </dev/null >/dev/null

python3 - "$runs" "$calls" <<'PY'
import statistics, sys
runs, calls = int(sys.argv[1]), sys.argv[2]
rows = [list(map(float, line.split())) for line in open("large.times")]
k, c, s = (statistics.median(col) for col in zip(*rows))
kc = statistics.median(r[0] / r[1] for r in rows)
ks = statistics.median(r[2] / r[0] for r in rows)
many = statistics.median(float(x) for x in open("many.times"))
rss_kib, long_wall = open("long.txt").read().split()
print("| case | figure | value |")
print("|---|---|---|")
print(f"| large splice, 100 x 30 s (529 MB) | kutsel wall, median of {runs} | {k:.2f} s |")
print(f"| | cat of the same bytes | {c:.2f} s |")
print(f"| | sox trim of the same spans | {s:.2f} s |")
print(f"| | kutsel / cat (median of pairs) | {kc:.3f} |")
print(f"| | sox / kutsel (median of pairs) | {ks:.1f}x |")
print(f"| many spans, 200,000 x 10 ms | kutsel wall, median of {runs} | {many:.2f} s |")
if calls != "nan":
    print(f"| | system calls per span | {int(calls) / 200000:.3f} |")
print(f"| one span of 600 MB | peak resident memory | {int(rss_kib) / 1024:.1f} MiB |")
print(f"| | wall | {float(long_wall):.2f} s |")
PY
