#!/usr/bin/env python3
"""Times kutsel on the inputs make_inputs.py wrote into WORK and writes there: results.md (the
fixed cases against their targets, and the scaling table), scale-TOOL-SPANS.dat (one series of
the scaling case each, for plot.gp) and scale-meta.txt (date, cores, where each series stopped).

Usage: measure.py KUTSEL WORK RUNS [--quick]
Environment: BENCH_LIMIT (seconds, default 60): a scaling run longer than this ends that tool's
series; BENCH_CAP (seconds, default 90): a run still going then is stopped and counts as over the
limit. Times are wall seconds and CPU seconds (user + system, from the kernel's accounting of
the reaped child); ratios are medians of the ratios of interleaved runs.
"""
import datetime
import hashlib
import os
import re
import resource
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_inputs  # noqa: E402  (the sizes the inputs were made with)

KUTSEL, WORK, RUNS = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
QUICK = "--quick" in sys.argv[4:]
LIMIT = float(os.environ.get("BENCH_LIMIT", "60"))
CAP = float(os.environ.get("BENCH_CAP", "90"))
BLOCK, RATE = make_inputs.BLOCK, make_inputs.RATE
TOOLS = ["kutsel", "cat", "sox", "ffmpeg"]

# The targets: time and system calls a span for the echo-bound and the read-bound cases, the
# large splice against cat + sync of the same bytes, peak memory a span.
TARGET_TINY_US, TARGET_TINY_CALLS, TARGET_TINY_SOX_RATIO = 0.10, 0.002, 10.0
TARGET_MANY_US, TARGET_MANY_CALLS = 2.2, 1.01
TARGET_DISK_WALL_RATIO, TARGET_DISK_CPU_RATIO = 1.0, 1.25
TARGET_BYTES_PER_SPAN, TARGET_SPARE_MIB = 16, 8
TARGET_LONG_RSS_MIB = 8
TARGET_REPEATED_RATIO = 2.0  # one span repeated against as many in-order spans
TARGET_COLD_MANY_S = 0.5
TARGET_SOX_RATIO, TARGET_SOX_RATIO_MANY, MANY_FROM = 1.0, 2.0, 10**5
TARGET_RANDOM_US, TARGET_RANDOM_CALLS = 0.35, 0.01  # random spans of a few frames
TARGET_DRY_RATIO = 1.5  # the dry run against the run, on the same list
TARGET_CHUNKS_RATIO = 1.5  # -s past many small chunks against the plain run
TARGET_FORM_RATIO = 1.5  # each cut-list form against plain records
TARGET_DURABLE_RATIO = 1.0  # the durable copy against cat + sync, medians
TARGET_COLD_RATIO = 2.0  # a cold input against a warm one
TARGET_PIPE_RATIO = 1.1  # -o - into a pipe against cat of the finished file into one


class Timing:
    def __init__(self, wall, user, system, capped=False):
        self.wall, self.user, self.system, self.capped = wall, user, system, capped
        self.cpu = user + system


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime, usage.ru_stime


def timed(command, stdout_path=None, cap=None, stderr=subprocess.DEVNULL, settle=True):
    """Runs command in WORK with no input and its output discarded (or written to stdout_path,
    made anew outside the timing so truncating an old file is not counted). Unless told not to
    settle, every dirty page is written out first, outside the timing: a run's fsync must not
    wait behind the writeback of what an earlier run (sox's output, say) left in the cache."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    if settle:
        os.sync()
    cpu_before = children_cpu()
    start = time.monotonic()
    child = subprocess.Popen(command, cwd=WORK, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=stderr)
    capped = False
    try:
        child.wait(timeout=cap)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        capped = True
    wall = time.monotonic() - start
    if stdout_path:
        out.close()
    if not capped and child.returncode != 0:
        sys.exit("measure.py: %s exited %d" % (" ".join(command), child.returncode))
    cpu_after = children_cpu()
    return Timing(wall, cpu_after[0] - cpu_before[0], cpu_after[1] - cpu_before[1], capped)


def work(name):
    return os.path.join(WORK, name)


def remove(*names):
    for name in names:
        if os.path.exists(work(name)):
            os.remove(work(name))


def copy_head(source, target, count):
    with open(work(source), "rb") as src, open(work(target), "wb") as dst:
        while count > 0:
            piece = src.read(min(count, 1 << 20))
            dst.write(piece)
            count -= len(piece)


def tail_digest(name, count):
    """The digest of the last count bytes: where every writer here puts its audio."""
    digest = hashlib.sha256()
    with open(work(name), "rb") as f:
        f.seek(-count, os.SEEK_END)
        while True:
            piece = f.read(1 << 20)
            if not piece:
                break
            digest.update(piece)
    return digest.hexdigest()


def run_kutsel(base, cap=None, options=(), stderr=subprocess.DEVNULL):
    remove(base + "_kt.wav")
    return timed([KUTSEL] + list(options) + [base + ".wav"], cap=cap, stderr=stderr)


DIGESTS = []  # (case, sha256 of kutsel's whole output): the same on every build, or a fault


def note_digest(case, name):
    digest = hashlib.sha256()
    with open(work(name), "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    DIGESTS.append("%s %s" % (digest.hexdigest(), case))


def run_cat(source, cap=None):
    remove("cat-out.bin")
    return timed(["cat", source], stdout_path=work("cat-out.bin"), cap=cap)


def run_cat_to_disk(source):
    """cat, then coreutils' sync on its output (an fsync of that file): the same bytes on the
    disk, as kutsel leaves them before its rename. Times and CPU of the two added."""
    copied = run_cat(source)
    synced = timed(["sync", "cat-out.bin"], settle=False)
    return Timing(copied.wall + synced.wall, copied.user + synced.user,
                  copied.system + synced.system)


def peak_rss_kib(base):
    """Peak resident memory of one kutsel run, as /usr/bin/time -v reports it."""
    remove(base + "_kt.wav")
    subprocess.run(["/usr/bin/time", "-v", "-o", "time-v.txt", KUTSEL, base + ".wav"], cwd=WORK,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    text = open(work("time-v.txt")).read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))


def system_calls(base, stdout_path=None):
    """(all system calls, pread64 calls) of one kutsel run, from `strace -f -c`."""
    remove(base + "_kt.wav")
    out = open(work(stdout_path), "wb") if stdout_path else subprocess.DEVNULL
    subprocess.run(["strace", "-f", "-c", "-o", "strace.txt", KUTSEL, base + ".wav"], cwd=WORK,
                   stdin=subprocess.DEVNULL, stdout=out, check=True)
    if stdout_path:
        out.close()
    rows = [line.split() for line in open(work("strace.txt"))]
    total = [row for row in rows if row[-1:] == ["total"]][0]
    calls = int(total[3])  # % time, seconds, usecs/call, calls, [errors,] name
    preads = sum(int(row[3]) for row in rows if row[-1:] == ["pread64"])
    return calls, preads


def sampled_peaks(command, fields, path_of=lambda pid: "/proc/%d/status" % pid,
                  every=0.002):
    """Runs command in WORK, output discarded, and reads the file path_of(pid) every few
    milliseconds while it runs: the largest value of each of fields (kB lines of
    /proc/PID/status or /proc/meminfo) seen, in KiB."""
    peaks = {name: 0 for name in fields}
    child = subprocess.Popen(command, cwd=WORK, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while child.poll() is None:
        try:
            for line in open(path_of(child.pid)):
                name, _, value = line.partition(":")
                if name in peaks:
                    peaks[name] = max(peaks[name], int(value.split()[0]))
        except OSError:  # the child ended between the poll and the read
            pass
        time.sleep(every)
    if child.returncode != 0:
        sys.exit("measure.py: %s exited %d" % (" ".join(command), child.returncode))
    return peaks


def cached_bytes(name):
    """How many bytes of the file the page cache holds, as fincore counts them."""
    found = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", work(name)],
                           capture_output=True, text=True, check=True).stdout
    return int(found.split()[0])


def use_cut_list(name):
    with open(work(name)) as src, open(work("big.ktl"), "w") as dst:
        dst.write(src.read())


def line_count(name):
    with open(work(name), "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def median(values):
    return statistics.median(values) if values else float("nan")


def pairs(first, second, runs):
    """Interleaved runs of two commands, the order swapped every round."""
    a, b = [], []
    for i in range(runs):
        if i % 2 == 0:
            a.append(first()), b.append(second())
        else:
            b.append(second()), a.append(first())
    return a, b


def verdict(ok):
    return "met" if ok else "**not met**"


# ---- The fixed cases, against their targets --------------------------------------------------

def tiny_case(out):
    """In-order spans of a few frames: the echo and the cut list are most of the work."""
    use_cut_list("tiny.ktl")
    count = line_count("tiny.ktl")
    run_kutsel("big")
    note_digest("tiny", "big_kt.wav")
    to_null, to_file = pairs(lambda: run_kutsel("big"),
                             lambda: (remove("big_kt.wav"),
                                      timed([KUTSEL, "big.wav"], stdout_path=work("echo.txt")))[1],
                             RUNS)
    null_calls, null_preads = system_calls("big")
    file_calls, _ = system_calls("big", "echo.txt")
    name = "%s in-order spans of 1-10 frames" % format(count, ",")
    for where, runs, calls in (("/dev/null", to_null, null_calls), ("a file", to_file, file_calls)):
        us = median([x.wall for x in runs]) / count * 1e6
        low = min(x.wall for x in runs) / count * 1e6
        cpu = median([x.cpu for x in runs])
        out.append("| %s | standard output to %s: wall a span, median of %d; min | %.3f µs; "
                   "%.3f µs (CPU %.3f s) | at most %.2f µs: %s |"
                   % (name, where, len(runs), us, low, cpu, TARGET_TINY_US,
                      verdict(us <= TARGET_TINY_US)))
        name = ""
        out.append("| | system calls a span (`strace -f -c`), output to %s | %.4f | at most %.3f: "
                   "%s |" % (where, calls / count, TARGET_TINY_CALLS,
                             verdict(calls / count <= TARGET_TINY_CALLS)))
    out.append("| | of them pread64 a span | %.4f | |" % (null_preads / count))
    remove("echo.txt")
    # sox cutting the same frames, its positions in sample counts through an effects file.
    spans = list(make_inputs.tiny_spans(count))
    positions = ["%ds" % spans[0][0], "=%ds" % spans[0][1]]
    for a, b in spans[1:]:
        positions += ["=%ds" % a, "=%ds" % b]
    with open(work("sox-effects.txt"), "w") as f:
        f.write("trim " + " ".join(positions) + "\n")
    s, k = [], []
    for _ in range(max(3, RUNS // 2)):
        remove("sox-out.wav")
        s.append(timed(["sox", "--effects-file", "sox-effects.txt", "big.wav", "sox-out.wav"]))
        k.append(run_kutsel("big"))
    out_bytes = os.path.getsize(work("big_kt.wav")) - 44
    if tail_digest("sox-out.wav", out_bytes) != tail_digest("big_kt.wav", out_bytes):
        sys.exit("measure.py: sox and kutsel disagree on the in-order spans of a few frames")
    remove("sox-out.wav", "sox-effects.txt")
    of_minima = min(x.wall for x in s) / min(x.wall for x in k)
    out.append("| | sox trim of the same frames, wall, median; min | %.3f s; %.3f s | |"
               % (median([x.wall for x in s]), min(x.wall for x in s)))
    out.append("| | sox / kutsel wall, of the minima; median of %d pairs; lowest pair | %.1f; %.1f; "
               "%.1f | at least %.0f at the minima: %s |"
               % (len(s), of_minima, median([x.wall / y.wall for x, y in zip(s, k)]),
                  min(x.wall / y.wall for x, y in zip(s, k)), TARGET_TINY_SOX_RATIO,
                  verdict(of_minima >= TARGET_TINY_SOX_RATIO)))


def many_case(out):
    """Spans of 10 ms at random places: one read a span, and the output's 1 MiB writes."""
    use_cut_list("many.ktl")
    count = line_count("many.ktl")
    run_kutsel("big")
    note_digest("many", "big_kt.wav")
    # The same bytes written and synced by cat: the disk's share of the time, which no reading
    # or echo can save.
    out_bytes = os.path.getsize(work("big_kt.wav"))
    copy_head("big.wav", "same-size.bin", out_bytes)
    run_cat("same-size.bin")
    runs, floor = pairs(lambda: run_kutsel("big"), lambda: run_cat_to_disk("same-size.bin"), RUNS)
    remove("same-size.bin", "cat-out.bin")
    calls, preads = system_calls("big")
    us = median([x.wall for x in runs]) / count * 1e6
    out.append("| %s spans of 10 ms at random places | wall a span, median of %d; min | %.3f µs; "
               "%.3f µs (CPU %.3f s) | at most %.1f µs: %s |"
               % (format(count, ","), RUNS, us, min(x.wall for x in runs) / count * 1e6,
                  median([x.cpu for x in runs]), TARGET_MANY_US, verdict(us <= TARGET_MANY_US)))
    out.append("| | wall, median; min | %.3f s; %.3f s | |"
               % (median([x.wall for x in runs]), min(x.wall for x in runs)))
    out.append("| | system calls a span (`strace -f -c`) | %.4f | at most %.2f: %s |"
               % (calls / count, TARGET_MANY_CALLS, verdict(calls / count <= TARGET_MANY_CALLS)))
    out.append("| | of them pread64 a span | %.4f | |" % (preads / count))
    out.append("| | cat + `sync FILE` of as many bytes (%.0f MB): wall a span, median of %d "
               "| %.3f µs (CPU %.3f s) | |" % (out_bytes / 1e6, RUNS,
                                              median([x.wall for x in floor]) / count * 1e6,
                                              median([x.cpu for x in floor])))
    out.append("| | kutsel wall / (cat + `sync FILE`) wall, median of pairs | %.3f | |"
               % median([x.wall / y.wall for x, y in zip(runs, floor)]))


def large_case(out):
    """100 spans of 30 s: the copy itself, against cat writing and syncing as many bytes."""
    large_spans = [tuple(map(float, line.split(","))) for line in open(work("large.ktl"))]
    use_cut_list("large.ktl")
    run_kutsel("big")
    note_digest("large", "big_kt.wav")
    large_bytes = os.path.getsize(work("big_kt.wav")) - 44
    if abs(large_bytes - sum((b - a) * RATE * BLOCK for a, b in large_spans)) > 4 * len(large_spans):
        sys.exit("measure.py: the large splice wrote an unexpected size")
    copy_head("big.wav", "same-size.bin", 44 + large_bytes)
    run_cat("same-size.bin")  # into the page cache too
    trim = ["%g" % large_spans[0][0], "=%g" % large_spans[0][1]]
    for a, b in large_spans[1:]:
        trim += ["=%g" % a, "=%g" % b]
    # Ratios near 1 need many pairs on a busy machine.
    large_pairs = 3 * RUNS
    kd, cd = pairs(lambda: run_kutsel("big"), lambda: run_cat_to_disk("same-size.bin"),
                   large_pairs)
    disk_wall_ratio = median([x.wall / y.wall for x, y in zip(kd, cd)])
    disk_wall_ratio_min = min(x.wall / y.wall for x, y in zip(kd, cd))
    disk_cpu_ratio = median([x.cpu / y.cpu for x, y in zip(kd, cd)])
    k, c = pairs(lambda: run_kutsel("big"), lambda: run_cat("same-size.bin"), large_pairs)
    cpu_ratio = median([x.cpu / y.cpu for x, y in zip(k, c)])
    s, ks = [], []
    for _ in range(max(3, RUNS // 2)):
        remove("sox-out.wav")
        s.append(timed(["sox", "big.wav", "sox-out.wav", "trim"] + trim))
        ks.append(run_kutsel("big"))
    if tail_digest("sox-out.wav", large_bytes) != tail_digest("big_kt.wav", large_bytes):
        sys.exit("measure.py: sox and kutsel disagree on the large splice")
    sox_ratio = median([x.wall / y.wall for x, y in zip(s, ks)])
    large_rss = max(peak_rss_kib("big") for _ in range(3))
    remove("same-size.bin", "cat-out.bin", "sox-out.wav")

    def cpu_row(name, runs):
        return "%.3f s (%.3f + %.3f)" % (median([x.cpu for x in runs]),
                                        median([x.user for x in runs]),
                                        median([x.system for x in runs]))

    out.append("| large splice, %d spans of 30 s (%.0f MB) | kutsel wall / (cat + `sync FILE`) "
               "wall, median of %d pairs; lowest | %.3f; %.3f | at most %.2f: %s |"
               % (len(large_spans), large_bytes / 1e6, large_pairs, disk_wall_ratio,
                  disk_wall_ratio_min, TARGET_DISK_WALL_RATIO,
                  verdict(disk_wall_ratio <= TARGET_DISK_WALL_RATIO)))
    out.append("| | kutsel CPU / (cat + `sync FILE`) CPU, median of pairs | %.3f | at most %.2f: "
               "%s |" % (disk_cpu_ratio, TARGET_DISK_CPU_RATIO,
                         verdict(disk_cpu_ratio <= TARGET_DISK_CPU_RATIO)))
    out.append("| | kutsel wall, median; min; CPU (user + system) | %.3f s; %.3f s; %s | |"
               % (median([x.wall for x in kd]), min(x.wall for x in kd), cpu_row("kutsel", kd)))
    out.append("| | cat + `sync FILE` wall, median; min; CPU | %.3f s; %.3f s; %s | |"
               % (median([x.wall for x in cd]), min(x.wall for x in cd), cpu_row("cat + sync", cd)))
    out.append("| | kutsel CPU / plain cat CPU (no sync), median of %d pairs | %.3f | reported |"
               % (large_pairs, cpu_ratio))
    out.append("| | plain cat CPU | %s | |" % cpu_row("cat", c))
    out.append("| | sox trim of the same spans, wall, median; sox / kutsel | %.2f s; %.1fx | |"
               % (median([x.wall for x in s]), sox_ratio))
    out.append("| | kutsel peak resident memory | %.1f MiB | |" % (large_rss / 1024))


def long_case(out):
    use_cut_list("long.ktl")
    long_spans = [tuple(map(float, line.split(","))) for line in open(work("long.ktl"))]
    long_mb = (long_spans[0][1] - long_spans[0][0]) * RATE * BLOCK / 1e6
    long_rss = max(peak_rss_kib("big") for _ in range(3))
    long_runs = [run_kutsel("big") for _ in range(3)]
    note_digest("long", "big_kt.wav")
    out.append("| one span of %.0f MB | kutsel peak resident memory | %.1f MiB | under %d MiB: %s |"
               % (long_mb, long_rss / 1024, TARGET_LONG_RSS_MIB,
                  verdict(long_rss < TARGET_LONG_RSS_MIB * 1024)))
    out.append("| | kutsel wall, median of 3 | %.3f s | |" % median([x.wall for x in long_runs]))


def huge_case(out):
    """Ten million spans: the memory the span list takes, against its bound."""
    use_cut_list("huge.ktl")
    count = line_count("huge.ktl")
    runs = [run_kutsel("big") for _ in range(3)]
    note_digest("huge", "big_kt.wav")
    rss = max(peak_rss_kib("big") for _ in range(3))
    bound_kib = (TARGET_BYTES_PER_SPAN * count + TARGET_SPARE_MIB * 2**20) / 1024
    out.append("| %s spans of one frame | kutsel peak resident memory, largest of 3 | %.1f MiB "
               "(%.2f B a span) | at most %d B a span + %d MiB = %.1f MiB: %s |"
               % (format(count, ","), rss / 1024, rss * 1024 / count, TARGET_BYTES_PER_SPAN,
                  TARGET_SPARE_MIB, bound_kib / 1024, verdict(rss <= bound_kib)))
    out.append("| | kutsel wall, median of 3 | %.3f s (%.3f µs a span) | |"
               % (median([x.wall for x in runs]), median([x.wall for x in runs]) / count * 1e6))


def repeated_case(out):
    """One span of one frame repeated as often as the in-order spans of the memory case: every
    span must cost a bounded amount of work, whatever the list, so the two take about as long."""
    count = line_count("repeated.ktl")
    # Both lists under their own names, big.wav read through a link, so the pairs alternate
    # without copying 200 MB lists between runs.
    for name in ("repeated", "huge"):
        if not os.path.lexists(work(name + ".wav")):
            os.symlink("big.wav", work(name + ".wav"))
    run_kutsel("repeated")
    note_digest("repeated", "repeated_kt.wav")
    repeated, in_order = pairs(lambda: run_kutsel("repeated"), lambda: run_kutsel("huge"), RUNS)
    calls, preads = system_calls("repeated")
    ratio = median([x.wall / y.wall for x, y in zip(repeated, in_order)])
    ratio_of_min = min(x.wall for x in repeated) / min(x.wall for x in in_order)
    out.append("| %s repetitions of one span of one frame | wall, median of %d; min | %.3f s; "
               "%.3f s (%.3f µs a span) | |"
               % (format(count, ","), RUNS, median([x.wall for x in repeated]),
                  min(x.wall for x in repeated), median([x.wall for x in repeated]) / count * 1e6))
    out.append("| | as many in-order spans of one frame, wall, median; min | %.3f s; %.3f s | |"
               % (median([x.wall for x in in_order]), min(x.wall for x in in_order)))
    out.append("| | repeated / in-order wall, median of %d pairs; of the minima | %.3f; %.3f | at "
               "most %.1f: %s |" % (RUNS, ratio, ratio_of_min, TARGET_REPEATED_RATIO,
                                    verdict(ratio <= TARGET_REPEATED_RATIO)))
    out.append("| | system calls a span (`strace -f -c`); of them pread64 | %.4f; %.4f | |"
               % (calls / count, preads / count))
    short = line_count("repeats.ktl")
    use_cut_list("repeats.ktl")
    runs = [run_kutsel("big") for _ in range(RUNS)]
    note_digest("repeats", "big_kt.wav")
    out.append("| %s repetitions of `1,1.01` (441 frames) | wall, median of %d; min | %.3f s; "
               "%.3f s | |" % (format(short, ","), RUNS, median([x.wall for x in runs]),
                               min(x.wall for x in runs)))
    remove("repeated_kt.wav", "huge_kt.wav", "repeated.wav", "huge.wav")


def drop_from_cache(name):
    """The file's pages out of the page cache (they are clean: the input is only read)."""
    fd = os.open(work(name), os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def cold_case(out):
    """The random spans again with big.wav dropped from the page cache before every run: the
    reads wait for the disk, unless the program reads ahead."""
    use_cut_list("many.ktl")
    count = line_count("many.ktl")

    def cold():
        drop_from_cache("big.wav")
        return run_kutsel("big")

    def cat_cold():
        drop_from_cache("big.wav")
        return timed(["cat", "big.wav"])

    runs, warm = pairs(cold, lambda: run_kutsel("big"), RUNS)
    # The disk's share: the whole input read in order, from the same cold state, by cat.
    read_in_order = [cat_cold() for _ in range(RUNS)]
    cold()
    note_digest("many, cold", "big_kt.wav")
    drop_from_cache("big.wav")
    calls, preads = system_calls("big")
    wall = median([x.wall for x in runs])
    out.append("| %s spans of 10 ms at random places, input not in the page cache | wall, median "
               "of %d; min | %.3f s; %.3f s (CPU %.3f s) | at most %.1f s: %s |"
               % (format(count, ","), RUNS, wall, min(x.wall for x in runs),
                  median([x.cpu for x in runs]), TARGET_COLD_MANY_S,
                  verdict(wall <= TARGET_COLD_MANY_S)))
    out.append("| | the same in the page cache, interleaved: wall, median; min | %.3f s; %.3f s | |"
               % (median([x.wall for x in warm]), min(x.wall for x in warm)))
    out.append("| | `cat big.wav` (%.0f MB) dropped from the cache the same way, to /dev/null: wall, "
               "median; min | %.3f s; %.3f s | |"
               % (os.path.getsize(work("big.wav")) / 1e6, median([x.wall for x in read_in_order]),
                  min(x.wall for x in read_in_order)))
    cold_ratio = median([x.wall / y.wall for x, y in zip(runs, warm)])
    out.append("| | cold / warm wall, median of %d pairs | %.3f | at most %.1f: %s |"
               % (RUNS, cold_ratio, TARGET_COLD_RATIO, verdict(cold_ratio <= TARGET_COLD_RATIO)))
    out.append("| | cold / (that read + the run in the page cache), medians | %.3f | |"
               % (wall / (median([x.wall for x in read_in_order]) + median([x.wall for x in warm]))))
    out.append("| | system calls a span, cold (`strace -f -c`); of them pread64 | %.4f; %.4f | |"
               % (calls / count, preads / count))


def chunk_case(out):
    """The header chunk walk: -s on a plain header and on one with LIST and fact chunks between
    fmt and data, against the plain run; the walk is a few reads of the header, once a file."""
    count = line_count("plain.ktl")
    variants = [("plain", ()), ("plain", ("-s",)), ("chunky", ("-s",))]
    for base, options in variants:
        run_kutsel(base, options=options)
    size = os.path.getsize(work("plain_kt.wav")) - 44
    if tail_digest("chunky_kt.wav", size) != tail_digest("plain_kt.wav", size):
        sys.exit("measure.py: the chunked header's audio differs from the plain one's")
    note_digest("chunks, plain", "plain_kt.wav")
    note_digest("chunks, LIST and fact", "chunky_kt.wav")
    rounds = 3 * RUNS
    times = [[] for _ in variants]
    for round_ in range(rounds):
        for i in [(round_ + j) % len(variants) for j in range(len(variants))]:
            times[i].append(run_kutsel(variants[i][0], options=variants[i][1]))
    names = ["`kutsel` on the plain file", "`kutsel -s` on the plain file",
             "`kutsel -s` on the file with LIST and fact"]
    for i, runs in enumerate(times):
        ratio = "" if i == 0 else "; / the first, median of %d rounds: wall %.3f, CPU %.3f" % (
            rounds, median([x.wall / y.wall for x, y in zip(runs, times[0])]),
            median([x.cpu / y.cpu for x, y in zip(runs, times[0]) if y.cpu > 0]))
        out.append("| %s | %s: wall, median; min; CPU median | %.2f ms; %.2f ms; %.2f ms%s | %s |"
                   % ("header chunk walk, %s spans of 10 ms of a %d MB file" % (
                       format(count, ","), os.path.getsize(work("plain.wav")) // 10**6)
                      if i == 0 else "", names[i], median([x.wall for x in runs]) * 1e3,
                      min(x.wall for x in runs) * 1e3, median([x.cpu for x in runs]) * 1e3, ratio,
                      "reported" if i == 0 else "nothing measurable"))
    remove("plain_kt.wav", "chunky_kt.wav")


def run_on_terminal(base):
    """kutsel with its standard error on a pseudo-terminal, drained as it writes: the progress
    line is drawn. Returns the timing and the bytes the terminal got."""
    master, slave = os.openpty()
    got = []

    def drain():
        while True:
            try:
                piece = os.read(master, 1 << 16)
            except OSError:  # the last writer closed its side
                return
            if not piece:
                return
            got.append(len(piece))

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        timing = run_kutsel(base, stderr=slave)
    finally:
        os.close(slave)
        reader.join()
        os.close(master)
    return timing, sum(got)


def progress_case(out):
    """The progress line: a splice long enough for it, standard error on a terminal against
    standard error to a file, which never gets the line."""
    use_cut_list("progress.ktl")
    size = make_inputs.PROGRESS_COPIES[QUICK] * (os.path.getsize(work("big.wav")) - 44)

    def to_file():
        with open(work("stderr.txt"), "wb") as err:
            return run_kutsel("big", stderr=err)

    to_file()
    note_digest("progress", "big_kt.wav")
    terminal, in_file = pairs(lambda: run_on_terminal("big"), to_file, RUNS)
    drawn = sum(1 for _, n in terminal if n > 0)
    terminal = [t for t, _ in terminal]
    ratio = median([x.wall / y.wall for x, y in zip(terminal, in_file)])
    out.append("| progress line, the whole input %d times (%.0f MB) | standard error to a file: "
               "wall, median of %d; min; CPU | %.3f s; %.3f s; %.3f s | |"
               % (make_inputs.PROGRESS_COPIES[QUICK], size / 1e6, RUNS,
                  median([x.wall for x in in_file]), min(x.wall for x in in_file),
                  median([x.cpu for x in in_file])))
    out.append("| | standard error on a terminal (the line drawn in %d of %d runs): wall, "
               "median; min; CPU | %.3f s; %.3f s; %.3f s | |"
               % (drawn, len(terminal), median([x.wall for x in terminal]), min(x.wall for x in terminal),
                  median([x.cpu for x in terminal])))
    out.append("| | terminal / file wall, median of %d pairs; CPU | %.3f; %.3f | nothing "
               "measurable |" % (RUNS, ratio, median([x.cpu / y.cpu
                                                      for x, y in zip(terminal, in_file)])))
    remove("stderr.txt")


def random_tiny_case(out):
    """Spans of 1 to 10 frames at random places: copied out of a view of the input, no call a
    span, and the view's pages are the file's, not the program's memory."""
    for count in make_inputs.RANDOM_TINY_SPANS[QUICK]:
        use_cut_list("random-%d.ktl" % count)
        run_kutsel("big")
        note_digest("random, %d spans of 1-10 frames" % count, "big_kt.wav")
        runs = [run_kutsel("big") for _ in range(RUNS)]
        calls, preads = system_calls("big")
        remove("big_kt.wav")
        peaks = sampled_peaks([KUTSEL, "big.wav"], ("RssAnon", "RssFile"))
        bound_kib = (TARGET_BYTES_PER_SPAN * count + TARGET_SPARE_MIB * 2**20) / 1024
        us = median([x.wall for x in runs]) / count * 1e6
        out.append("| %s spans of 1-10 frames at random places | wall a span, median of %d; min "
                   "| %.3f µs; %.3f µs (CPU %.3f s) | at most %.2f µs: %s |"
                   % (format(count, ","), RUNS, us, min(x.wall for x in runs) / count * 1e6,
                      median([x.cpu for x in runs]), TARGET_RANDOM_US,
                      verdict(us <= TARGET_RANDOM_US)))
        out.append("| | system calls a span (`strace -f -c`); of them pread64 | %.4f; %.4f | at "
                   "most %.2f: %s |" % (calls / count, preads / count, TARGET_RANDOM_CALLS,
                                       verdict(calls / count <= TARGET_RANDOM_CALLS)))
        out.append("| | private resident memory (RssAnon), peak; the input's mapped pages "
                   "(RssFile) | %.1f MiB; %.1f MiB | at most %d B a span + %d MiB = %.1f MiB: "
                   "%s |" % (peaks["RssAnon"] / 1024, peaks["RssFile"] / 1024,
                             TARGET_BYTES_PER_SPAN, TARGET_SPARE_MIB, bound_kib / 1024,
                             verdict(peaks["RssAnon"] <= bound_kib)))


def dry_run_case(out):
    """The dry run against the run on the same list: the plan's lines against the echo and
    the copy, for lists in order, at random places and of one span repeated."""
    lists = [("in order, 1-10 frames", "tiny.ktl"), ("in order, one frame", "huge.ktl"),
             ("at random places", "random-%d.ktl" % make_inputs.RANDOM_TINY_SPANS[QUICK][0]),
             ("at random places", "random-%d.ktl" % make_inputs.RANDOM_TINY_SPANS[QUICK][1]),
             ("one span repeated", "repeated-%d.ktl" % make_inputs.REPEATED_SHORT[QUICK]),
             ("one span repeated", "repeated.ktl")]
    first = True
    for kind, name in lists:
        use_cut_list(name)
        count = line_count(name)
        remove("big_kt.wav")
        timed([KUTSEL, "-n", "big.wav"], stdout_path=work("plan.txt"))
        note_digest("dry run's text, %s spans %s" % (format(count, ","), kind), "plan.txt")
        remove("plan.txt")
        dry, run = pairs(lambda: (remove("big_kt.wav"), timed([KUTSEL, "-n", "big.wav"]))[1],
                         lambda: run_kutsel("big"), RUNS)
        ratio = median([x.wall / y.wall for x, y in zip(dry, run)])
        out.append("| %s | %s spans %s: dry run, wall median; min; the run, median | %.3f s; "
                   "%.3f s; %.3f s | |"
                   % ("dry run (`-n`) against the run, standard output to /dev/null" if first
                      else "", format(count, ","), kind, median([x.wall for x in dry]),
                      min(x.wall for x in dry), median([x.wall for x in run])))
        out.append("| | dry run / run wall, median of %d pairs; of the minima | %.3f; %.3f | at "
                   "most %.1f: %s |" % (RUNS, ratio, min(x.wall for x in dry) /
                                        min(x.wall for x in run), TARGET_DRY_RATIO,
                                        verdict(ratio <= TARGET_DRY_RATIO)))
        first = False
    remove("big_kt.wav")


def many_chunks_case(out):
    """-s past 10^5 small chunks between fmt and data, against the plain run of the same audio
    and list: the walk reads the header a block at a time."""
    count = line_count("chunks.ktl")
    chunks = make_inputs.MANY_CHUNKS[QUICK]
    run_kutsel("chunks", options=("-s",))
    run_kutsel("plain")
    size = os.path.getsize(work("plain_kt.wav")) - 44
    if tail_digest("chunks_kt.wav", size) != tail_digest("plain_kt.wav", size):
        sys.exit("measure.py: the audio behind many chunks differs from the plain one's")
    note_digest("-s past %d chunks" % chunks, "chunks_kt.wav")
    walk, plain = pairs(lambda: run_kutsel("chunks", options=("-s",)),
                        lambda: run_kutsel("plain"), 3 * RUNS)
    remove("chunks_kt.wav")
    subprocess.run(["strace", "-f", "-c", "-o", "strace.txt", KUTSEL, "-s", "chunks.wav"],
                           cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           check=True)
    rows = [line.split() for line in open(work("strace.txt"))]
    preads = sum(int(row[3]) for row in rows if row[-1:] == ["pread64"])
    ratio = median([x.wall / y.wall for x, y in zip(walk, plain)])
    out.append("| `-s` past %s chunks of 12 bytes (%.1f MB of header), %s spans of 10 ms | wall, "
               "median; min; the plain file's run, median | %.2f ms; %.2f ms; %.2f ms | |"
               % (format(chunks, ","), 12 * chunks / 1e6, format(count, ","),
                  median([x.wall for x in walk]) * 1e3, min(x.wall for x in walk) * 1e3,
                  median([x.wall for x in plain]) * 1e3))
    out.append("| | `-s` / plain wall, median of %d pairs; of the minima | %.3f; %.3f | at most "
               "%.1f: %s |" % (3 * RUNS, ratio, min(x.wall for x in walk) /
                               min(x.wall for x in plain), TARGET_CHUNKS_RATIO,
                               verdict(ratio <= TARGET_CHUNKS_RATIO)))
    out.append("| | pread64 calls of the run (`strace -f -c`) | %d | |" % preads)
    remove("chunks_kt.wav", "plain_kt.wav")


def forms_case(out):
    """Every cut-list form at the same records against plain records, the output written to
    /dev/null (a device is written, not replaced) so that reading the list is most of the run,
    each under --frames=nearest, the forms' own rule, so the outputs can be compared."""
    records = make_inputs.FORM_RECORDS[QUICK]

    def command(base, name, form, output="/dev/null"):
        return [KUTSEL, "--frames=nearest", "--list-format=" + form, "-c", name, "-o", output,
                base + ".wav"]

    def output_digest(base, name, form):
        remove("form-out.wav")
        timed(command(base, name, form, "form-out.wav"))
        return tail_digest("form-out.wav", os.path.getsize(work("form-out.wav")) - 44)

    forms = [("colon times (`H:MM:SS.mmm`)", "big", "form-colon.ktl", "ktl", "form-plain.ktl"),
             ("Audacity label lines", "big", "form-labels.txt", "ktl", "form-plain.ktl"),
             ("SRT", "big", "form.srt", "srt", "form-plain.ktl"),
             ("WebVTT", "big", "form.vtt", "vtt", "form-plain.ktl"),
             ("CSV", "big", "form.csv", "csv", "form-plain.ktl"),
             ("Kaldi segments", "big", "form-segments", "kaldi", "form-plain.ktl"),
             ("CUE sheet, tracks of 1/75 s of a 7.5 kHz file", "cue", "form.cue", "cue",
              "form-cue.ktl")]
    first = True
    for label, base, name, form, plain in forms:
        if output_digest(base, name, form) != output_digest(base, plain, "ktl"):
            sys.exit("measure.py: %s and its plain records splice differently" % name)
        timed(command(base, name, form), stdout_path=work("echo.txt"))
        note_digest("echo of %s" % name, "echo.txt")
        remove("echo.txt", "form-out.wav")
        runs, plains = pairs(lambda: timed(command(base, name, form)),
                             lambda: timed(command(base, plain, "ktl")), RUNS)
        ratio = median([x.wall / y.wall for x, y in zip(runs, plains)])
        out.append("| %s | %s: wall, median; min; plain records, median | %.3f s; %.3f s; "
                   "%.3f s | |" % ("%s records of each cut-list form, the output to /dev/null"
                                   % format(records, ",") if first else "", label,
                                   median([x.wall for x in runs]), min(x.wall for x in runs),
                                   median([x.wall for x in plains])))
        out.append("| | / plain records, wall, median of %d pairs; of the minima | %.3f; %.3f | "
                   "at most %.1f: %s |" % (RUNS, ratio, min(x.wall for x in runs) /
                                           min(x.wall for x in plains), TARGET_FORM_RATIO,
                                           verdict(ratio <= TARGET_FORM_RATIO)))
        first = False


def durable_case(out):
    """The whole input copied several times over, 3 GB and 10 GB, against cat of as many
    copies followed by `sync FILE`; and how much of each output the page cache holds after."""
    for copies in make_inputs.DURABLE_COPIES[QUICK]:
        use_cut_list("durable-%d.ktl" % copies)

        def cat_copies():
            remove("cat-out.bin")
            copied = timed(["cat"] + ["big.wav"] * copies, stdout_path=work("cat-out.bin"))
            synced = timed(["sync", "cat-out.bin"], settle=False)
            return Timing(copied.wall + synced.wall, copied.user + synced.user,
                          copied.system + synced.system)

        run_kutsel("big")
        kutsel_cached = cached_bytes("big_kt.wav")  # before the digest reads it back
        note_digest("durable, big.wav %d times" % copies, "big_kt.wav")
        size = os.path.getsize(work("big_kt.wav"))
        remove("big_kt.wav")
        # The cache's growth while a run writes, sampled from /proc/meminfo.
        os.sync()
        before = sampled_peaks(["true"], ("Cached",), lambda pid: "/proc/meminfo")["Cached"]
        kutsel_growth = sampled_peaks([KUTSEL, "big.wav"], ("Cached",),
                                      lambda pid: "/proc/meminfo", 0.02)["Cached"] - before
        remove("big_kt.wav")
        cat_copies()
        cat_cached = cached_bytes("cat-out.bin")
        # Each run removes the other's output first, so that the disk holds one copy at a time.
        k, c = pairs(lambda: (remove("cat-out.bin"), run_kutsel("big"))[1],
                     lambda: (remove("big_kt.wav"), cat_copies())[1], RUNS)
        remove("big_kt.wav", "cat-out.bin")
        ratio = median([x.wall / y.wall for x, y in zip(k, c)])
        out.append("| durable splice, the whole input %d times (%.1f GB) | kutsel wall / (cat + "
                   "`sync FILE`) wall, median of %d pairs; of the minima; lowest pair | %.3f; "
                   "%.3f; %.3f | at most %.1f: %s |"
                   % (copies, size / 1e9, RUNS, ratio,
                      min(x.wall for x in k) / min(x.wall for x in c),
                      min(x.wall / y.wall for x, y in zip(k, c)), TARGET_DURABLE_RATIO,
                      verdict(ratio <= TARGET_DURABLE_RATIO)))
        out.append("| | kutsel wall, median; min; CPU | %.3f s; %.3f s; %.3f s | |"
                   % (median([x.wall for x in k]), min(x.wall for x in k),
                      median([x.cpu for x in k])))
        out.append("| | cat + `sync FILE` wall, median; min; CPU | %.3f s; %.3f s; %.3f s | |"
                   % (median([x.wall for x in c]), min(x.wall for x in c),
                      median([x.cpu for x in c])))
        out.append("| | the output held in the page cache after the run (`fincore`): kutsel; cat "
                   "+ sync | %.1f MiB; %.0f MiB | written pieces dropped: %s |"
                   % (kutsel_cached / 2**20, cat_cached / 2**20,
                      verdict(kutsel_cached <= 8 * 2**20)))
        out.append("| | growth of the page cache during a kutsel run, peak (`/proc/meminfo` "
                   "Cached) | %.0f MiB | |" % (kutsel_growth / 1024))


def pipe_case(out):
    """-o - into a pipe against cat of the finished file into one, the large splice's bytes:
    the stream goes out as fast as the file would."""
    use_cut_list("large.ktl")
    run_kutsel("big")
    os.replace(work("big_kt.wav"), work("finished.wav"))
    quoted = "'%s'" % KUTSEL.replace("'", "'\\''")
    spliced, copied = pairs(
        lambda: timed(["sh", "-c", "%s -q -o - big.wav | cat >/dev/null" % quoted]),
        lambda: timed(["sh", "-c", "cat finished.wav | cat >/dev/null"]), RUNS)
    timed([KUTSEL, "-q", "-o", "-", "big.wav"], stdout_path=work("piped.wav"))
    if tail_digest("piped.wav", os.path.getsize(work("finished.wav")) - 44) != tail_digest(
            "finished.wav", os.path.getsize(work("finished.wav")) - 44):
        sys.exit("measure.py: the stream and the file differ")
    remove("piped.wav", "finished.wav")
    ratio = median([x.wall / y.wall for x, y in zip(spliced, copied)])
    out.append("| `-o -` into a pipe, the large splice | kutsel's pipeline / `cat` of the finished "
               "file's, wall, median of %d pairs; of the minima | %.3f; %.3f (%.3f s against "
               "%.3f s) | at most %.1f: %s |"
               % (RUNS, ratio, min(x.wall for x in spliced) / min(x.wall for x in copied),
                  median([x.wall for x in spliced]), median([x.wall for x in copied]),
                  TARGET_PIPE_RATIO, verdict(ratio <= TARGET_PIPE_RATIO)))


def fixed_cases(out):
    out.append("| case | figure | value | target |")
    out.append("|---|---|---|---|")
    tiny_case(out)
    random_tiny_case(out)
    dry_run_case(out)
    many_case(out)
    large_case(out)
    huge_case(out)
    repeated_case(out)
    cold_case(out)
    long_case(out)
    chunk_case(out)
    many_chunks_case(out)
    forms_case(out)
    pipe_case(out)
    durable_case(out)
    progress_case(out)
    remove("big_kt.wav")


# ---- The scaling case ------------------------------------------------------------------------

def scale_spans(output_bytes, count):
    """count in-order spans, whole frames, output_bytes in all, spread evenly over the first
    2 * output_bytes of scale.wav's audio: (start frame, end frame) each."""
    frames = output_bytes // BLOCK
    spans = []
    for i in range(count):
        start = i * 2 * frames // count
        spans.append((start, start + (i + 1) * frames // count - i * frames // count))
    return spans


def write_scale_inputs(spans, tools):
    # kutsel truncates the start, and the length (end - start), to whole frames: a quarter of a
    # frame past the start and half a frame more at the end keep rounding away from both.
    with open(work("scale.ktl"), "w") as out:
        out.writelines("%.9f,%.9f\n" % ((a + 0.25) / RATE, (b + 0.75) / RATE) for a, b in spans)
    if "sox" in tools:
        positions = ["%ds" % spans[0][0], "=%ds" % spans[0][1]]
        for a, b in spans[1:]:
            positions += ["=%ds" % a, "=%ds" % b]
        with open(work("sox-effects.txt"), "w") as out:
            out.write("trim " + " ".join(positions) + "\n")
    if "ffmpeg" in tools:
        n = len(spans)
        with open(work("ffmpeg-graph.txt"), "w") as out:
            out.write("[0:a]asplit=%d%s;\n" % (n, "".join("[i%d]" % i for i in range(n))))
            for i, (a, b) in enumerate(spans):
                out.write("[i%d]atrim=start_sample=%d:end_sample=%d,asetpts=PTS-STARTPTS[s%d];\n"
                          % (i, a, b, i))
            out.write("%sconcat=n=%d:v=0:a=1[out]\n" % ("".join("[s%d]" % i for i in range(n)), n))


def run_tool(tool, cap):
    if tool == "kutsel":
        return run_kutsel("scale", cap)
    if tool == "cat":
        return run_cat("cat-src.bin", cap)
    if tool == "sox":
        remove("sox-out.wav")
        return timed(["sox", "--effects-file", "sox-effects.txt", "scale.wav", "sox-out.wav"],
                     cap=cap)
    remove("ffmpeg-out.wav")
    return timed(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                  "scale.wav", "-filter_complex_script", "ffmpeg-graph.txt", "-map", "[out]",
                  "-c:a", "pcm_s16le", "ffmpeg-out.wav"], cap=cap)


OUTPUT_OF = {"kutsel": "scale_kt.wav", "sox": "sox-out.wav", "ffmpeg": "ffmpeg-out.wav"}


def scaling_case(out, meta):
    outputs, counts = make_inputs.SCALE_OUTPUTS[QUICK], make_inputs.SCALE_SPANS[QUICK]
    results = {}  # (tool, bytes, count) -> (median wall, median cpu, runs, capped)
    ratios = {}  # (tool, bytes, count) -> median ratio of wall times to kutsel's (cat: kutsel/cat)
    over = {t: [] for t in TOOLS}  # points where a run passed the limit
    skipped = {t: [] for t in TOOLS}
    for size in outputs:
        copy_head("scale.wav", "cat-src.bin", size)
        for count in counts:
            if size // BLOCK < count:
                continue  # under one frame a span
            # A tool's series ends past the first points (in both directions) that passed the limit.
            tools = []
            for t in TOOLS:
                if any(b <= size and n <= count for b, n in over[t]):
                    skipped[t].append((size, count))
                else:
                    tools.append(t)
            spans = scale_spans(size, count)
            write_scale_inputs(spans, tools)
            times = {t: [] for t in tools}
            for round_ in range(RUNS):
                order = tools[round_ % len(tools):] + tools[:round_ % len(tools)]
                for t in order:
                    if t not in ("kutsel", "cat") and round_ > 0 and times[t][0].wall > 3:
                        continue  # one run of a slow tool is enough for its ratio
                    if times[t] and times[t][0].capped:
                        continue
                    times[t].append(run_tool(t, CAP if t in ("sox", "ffmpeg") else None))
                if round_ == 0:
                    check_outputs(tools, times, size)
            for t in tools:
                runs = times[t]
                capped = runs[0].capped
                if capped or runs[0].wall > LIMIT:
                    over[t].append((size, count))
                results[(t, size, count)] = (median([r.wall for r in runs]),
                                             median([r.cpu for r in runs]), len(runs), capped,
                                             median([r.user for r in runs]),
                                             median([r.system for r in runs]))
                k = times["kutsel"]
                if t == "cat":
                    ratios[(t, size, count)] = median([x.wall / y.wall for x, y in zip(k, runs)])
                elif t != "kutsel" and not capped and len(runs) < len(k):
                    # A slow tool ran once: against kutsel's median, not its round's one run.
                    ratios[(t, size, count)] = runs[0].wall / median([x.wall for x in k])
                elif t != "kutsel" and not capped:
                    ratios[(t, size, count)] = median([y.wall / x.wall for x, y in zip(k, runs)])
            print("scale %d bytes, %d spans: %s" % (size, count, ", ".join(
                "%s %.3f s" % (t, results[(t, size, count)][0]) for t in tools)), flush=True)
        remove("cat-src.bin", "cat-out.bin", "scale_kt.wav", "sox-out.wav", "ffmpeg-out.wav")

    for t in TOOLS:
        for count in counts:
            with open(work("scale-%s-%d.dat" % (t, count)), "w") as f:
                f.write("# output_MB wall_s cpu_s runs capped ratio_label user_s system_s\n")
                for size in outputs:
                    r = results.get((t, size, count))
                    if r is None:
                        continue
                    ratio = ratios.get((t, size, count))
                    label = "" if ratio is None else (
                        ("%.0f" if ratio >= 10 else "%.2f") % ratio if t == "cat" else
                        ("%.0fx" if ratio >= 10 else "%.1fx") % ratio)
                    wall = CAP if r[3] else r[0]
                    f.write("%g %.4f %.4f %d %d \"%s\" %.4f %.4f\n" % (
                        size / 1e6, wall, r[1], r[2], r[3], label, r[4], r[5]))

    out.append("")
    out.append("| output | spans | kutsel | cat | kutsel / cat | sox | sox / kutsel | ffmpeg "
               "| ffmpeg / kutsel |")
    out.append("|---|---|---|---|---|---|---|---|---|")

    def cell(t, size, count):
        r = results.get((t, size, count))
        if r is None:
            return "", ""
        ratio = ratios.get((t, size, count))
        if r[3]:
            return "over %.0f s" % CAP, ""
        return "%.3f s" % r[0], "" if ratio is None else "%.2f" % ratio

    for size in outputs:
        for count in counts:
            if ("kutsel", size, count) not in results:
                continue
            k = results[("kutsel", size, count)][0]
            c, kc = cell("cat", size, count)
            s, sk = cell("sox", size, count)
            f, fk = cell("ffmpeg", size, count)
            out.append("| %g MB | %s | %.3f s | %s | %s | %s | %s | %s | %s |" % (
                size / 1e6, format(count, ","), k, c, kc, s, sk, f, fk))

    summary = []
    sox = [(r, size, count) for (t, size, count), r in ratios.items() if t == "sox"]
    for label, points, target in (
            ("every point", sox, TARGET_SOX_RATIO),
            ("where spans are %s or more" % format(MANY_FROM, ","),
             [p for p in sox if p[2] >= MANY_FROM], TARGET_SOX_RATIO_MANY)):
        if not points:
            continue
        low = min(points)
        summary.append("| %s | sox / kutsel wall, lowest %s | %.2f (%g MB in %s spans) | "
                       "%s %.0f: %s |" % ("scaling table" if not summary else "", label, low[0],
                                          low[1] / 1e6, format(low[2], ","),
                                          "above" if target == 1 else "at least", target,
                                          verdict(low[0] > target if target == 1
                                                  else low[0] >= target)))

    for t in TOOLS:
        if over[t]:
            meta.append("%s passed %g s at: %s" % (t, LIMIT, "; ".join(
                "%g MB x %s spans%s" % (b / 1e6, format(n, ","),
                                        " (stopped at %.0f s)" % CAP
                                        if results[(t, b, n)][3] else
                                        " (%.1f s)" % results[(t, b, n)][0])
                for b, n in over[t])))
            meta.append("%s not run at: %s" % (t, "; ".join(
                "%g MB x %s" % (b / 1e6, format(n, ",")) for b, n in skipped[t]) or "none"))
        else:
            meta.append("%s ran every point under %g s" % (t, LIMIT))
    return summary


def check_outputs(tools, times, size):
    """Every tool must have written the same audio as kutsel, or the comparison means nothing."""
    if os.path.getsize(work("scale_kt.wav")) != 44 + size:
        sys.exit("measure.py: kutsel wrote an unexpected size for the scaling case")
    want = tail_digest("scale_kt.wav", size)
    for t in tools:
        if t in ("sox", "ffmpeg") and not times[t][0].capped:
            if tail_digest(OUTPUT_OF[t], size) != want:
                sys.exit("measure.py: %s and kutsel disagree at %d bytes" % (t, size))


def cpu_model():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown"


def file_system():
    # findmnt names ext4 as such; stat -f knows it only by its magic number, as "ext2/ext3".
    for command in (["findmnt", "-no", "FSTYPE", "-T", WORK], ["stat", "-f", "-c", "%T", WORK]):
        try:
            found = subprocess.run(command, capture_output=True, text=True).stdout.strip()
        except OSError:
            continue
        if found:
            return found
    return "unknown"


def main():
    out = []
    meta = ["date %s" % datetime.date.today().isoformat(), "cores %s" % subprocess.check_output(["nproc"], text=True).strip(),
            "kernel %s" % os.uname().release, "cpu %s" % cpu_model(),
            "file system %s" % file_system()]
    fixed_cases(out)
    scale = []
    out += scaling_case(scale, meta)
    out += scale
    with open(work("results.md"), "w") as f:
        f.write("\n".join(out) + "\n")
    with open(work("scale-meta.txt"), "w") as f:
        f.write("\n".join(meta) + "\n")
    with open(work("digests.txt"), "w") as f:
        f.write("\n".join(DIGESTS) + "\n")


if __name__ == "__main__":
    main()
