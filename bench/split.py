#!/usr/bin/env python3
"""Times kutsel's --split and --invert on inputs it makes in WORK, against sox, ffmpeg and a C
floor program, and prints a table of the figures against their targets.

Usage: split.py KUTSEL FLOOR WORK RUNS [--quick]
  KUTSEL  the program under test (a Release build)
  FLOOR   bench/split_floor.c built (the least a durable split can do)
  WORK    a folder for the inputs and outputs (about 0.5 GB; its own disk, not /dev/shm)
  RUNS    interleaved runs a figure (rounds; each tool once a round, the order turned each time)
Environment: BENCH_CASES, the cases to run (default "split invert many").

The cases:
- split: a 5,000 s 8 kHz 16-bit stereo file (160 MB) cut into 10,000 pieces of 0.5 s, durable:
  kutsel --split (every file forced, renamed, the folder synced); sox `trim 0 0.5 : newfile :
  restart` followed by `sync -f` of its folder; ffmpeg's segment muxer (`-f segment
  -segment_time 0.5 -c copy`), alone and with `sync -f`; the floor program (the same files to
  temporaries, one syncfs, the renames, one fsync of the folder). Each run writes into a fresh
  empty folder, made and the last run's removed outside the timing, with the disk's dirty pages
  written out first (`sync`). The pieces are then checked: every kutsel piece against the
  input's bytes at its span (as `cmp` would), sox's likewise, and the frames each tool wrote.
- invert: 10^6 spans of 1 to 10 frames, 1 to 10 frames apart, over a 44.1 kHz 16-bit stereo
  file: kutsel --invert against the splice of the same list, wall time and peak memory
  (/usr/bin/time's maximum resident set), the output's bytes checked against the input's with
  the spans cut out.
- a split of 10^5 pieces under `ulimit -n 64`, for the files it keeps open, and its memory.
Times are wall seconds of the whole process (and of sync -f after sox); a ratio is the median of
the ratios of the runs of one round.
"""
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time

KUTSEL, FLOOR, WORK, RUNS = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                             os.path.abspath(sys.argv[3]), int(sys.argv[4]))
QUICK = "--quick" in sys.argv[5:]
SPLIT_SECONDS = 500 if QUICK else 5000
SPLIT_RATE, SPLIT_CHANNELS = 8000, 2
PIECE_SECONDS = 0.5
INVERT_SPANS = 10**5 if QUICK else 10**6
MANY_PIECES = 10**4 if QUICK else 10**5
TARGET_SOX, TARGET_FLOOR, TARGET_INVERT = 1.0, 1.5, 2.0
TARGET_BYTES_PER_SPAN, TARGET_SPARE_MIB = 16, 8


def wave_header(data_bytes, rate, channels, bits=16):
    block = channels * bits // 8
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits) +
            b"data" + struct.pack("<I", data_bytes))


def write_noise(path, seconds, rate, channels):
    """A plain WAVE file of random 16-bit samples (random bytes: every slice differs)."""
    data = seconds * rate * channels * 2
    rng = random.Random(7)
    with open(path, "wb") as f:
        f.write(wave_header(data, rate, channels))
        left = data
        while left:
            n = min(left, 1 << 22)
            f.write(rng.randbytes(n))
            left -= n


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)


def settle():
    subprocess.run(["sync"], check=True)


def timed(commands, cwd):
    """Wall seconds of the commands run one after another."""
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def peak_kib(command, cwd):
    """Peak resident memory of the command, in KiB, by /usr/bin/time."""
    report = os.path.join(WORK, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *command], cwd=cwd,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    with open(report) as f:
        return int(f.read().split()[-1])


def median(values):
    return statistics.median(values)


def split_case(rows):
    source = os.path.join(WORK, "long.wav")
    if not os.path.exists(source):
        write_noise(source, SPLIT_SECONDS, SPLIT_RATE, SPLIT_CHANNELS)
    pieces = int(SPLIT_SECONDS / PIECE_SECONDS)
    with open(os.path.join(WORK, "long.ktl"), "w") as f:
        for i in range(pieces):
            f.write(f"{i * PIECE_SECONDS:g},{(i + 1) * PIECE_SECONDS:g}\n")
    out = os.path.join(WORK, "pieces")
    tools = {
        "kutsel": [[KUTSEL, "-y", "--split", "-o", out, "long.wav"]],
        "sox+sync": [["sox", "long.wav", os.path.join(out, "long_.wav"), "trim", "0",
                      str(PIECE_SECONDS), ":", "newfile", ":", "restart"],
                     ["sync", "-f", out]],
        "ffmpeg": [["ffmpeg", "-nostdin", "-loglevel", "error", "-i", "long.wav", "-f",
                    "segment", "-segment_time", str(PIECE_SECONDS), "-c", "copy",
                    os.path.join(out, "long_%05d.wav")]],
        "ffmpeg+sync": [["ffmpeg", "-nostdin", "-loglevel", "error", "-i", "long.wav", "-f",
                         "segment", "-segment_time", str(PIECE_SECONDS), "-c", "copy",
                         os.path.join(out, "long_%05d.wav")], ["sync", "-f", out]],
        "floor": [[FLOOR, "long.wav", out, str(int(PIECE_SECONDS * SPLIT_RATE))]],
    }
    names = list(tools)
    times = {name: [] for name in names}
    for round_ in range(RUNS):
        order = names[round_ % len(names):] + names[:round_ % len(names)]
        for name in order:
            fresh(out)
            settle()
            times[name].append(timed(tools[name], WORK))
    ratio_sox = median([k / s for k, s in zip(times["kutsel"], times["sox+sync"])])
    ratio_floor = median([k / f for k, f in zip(times["kutsel"], times["floor"])])
    # What each tool wrote, from the last runs: kutsel's now, the others' again.
    frames = {}
    for name in ("sox+sync", "ffmpeg", "kutsel"):
        fresh(out)
        timed(tools[name], WORK)
        frames[name] = piece_frames(out, source, pieces, name)
    rows.append(("split of 5,000 s (160 MB) into 10,000 pieces of 0.5 s" if not QUICK else
                 f"split of {SPLIT_SECONDS} s into {pieces} pieces of 0.5 s",
                 "kutsel wall, median; min", f"{median(times['kutsel']):.3f} s; "
                 f"{min(times['kutsel']):.3f} s", ""))
    for name in names[1:]:
        rows.append(("", f"{name} wall, median; min",
                     f"{median(times[name]):.3f} s; {min(times[name]):.3f} s", ""))
    rows.append(("", "kutsel / (sox + sync -f), median of the rounds' ratios",
                 f"{ratio_sox:.3f}", verdict(ratio_sox <= TARGET_SOX, f"at most {TARGET_SOX}")))
    rows.append(("", "kutsel / floor, median of the rounds' ratios", f"{ratio_floor:.3f}",
                 verdict(ratio_floor <= TARGET_FLOOR, f"at most {TARGET_FLOOR}")))
    for name, seen in frames.items():
        rows.append(("", f"{name}: files; frames a piece; pieces equal to the input's bytes",
                     seen, ""))
    fresh(out)
    peak = peak_kib(tools["kutsel"][0], WORK)
    rows.append(("", "kutsel peak resident memory", f"{peak / 1024:.1f} MiB", ""))
    shutil.rmtree(out, ignore_errors=True)


def piece_frames(folder, source, pieces, tool):
    """The files a tool wrote, the frames in them, and how many are the input's own bytes at
    the piece's place (0.5 s pieces, in order)."""
    # In the order of their numbers: sox's run from 001 past 999 to 1000 and beyond.
    names = sorted((n for n in os.listdir(folder) if n.endswith(".wav")),
                   key=lambda n: int("".join(c for c in n if c.isdigit()) or 0))
    block = SPLIT_CHANNELS * 2
    piece_bytes = int(PIECE_SECONDS * SPLIT_RATE) * block
    counts = {}
    exact = 0
    with open(source, "rb") as f:
        audio_at = 44
        offset = 0
        for name in names:
            with open(os.path.join(folder, name), "rb") as g:
                data = g.read()
            at = data.find(b"data") + 8
            body = data[at:]
            frames_here = len(body) // block
            counts[frames_here] = counts.get(frames_here, 0) + 1
            f.seek(audio_at + offset)
            if body == f.read(len(body)) and len(body) == piece_bytes:
                exact += 1
            offset += len(body)
    shown = ", ".join(f"{frames} ({n})" for frames, n in sorted(counts.items()))
    return f"{len(names)}; {shown}; {exact} of {pieces}"


def invert_case(rows):
    rate, block = 44100, 4
    seconds = int(INVERT_SPANS * 11 / rate) + 2
    source = os.path.join(WORK, "many.wav")
    write_noise(source, seconds, rate, 2)
    rng = random.Random(3)
    at = 0
    spans = []
    with open(os.path.join(WORK, "many.ktl"), "w") as f:
        for _ in range(INVERT_SPANS):
            at += rng.randint(1, 10)
            length = rng.randint(1, 10)
            spans.append((at, at + length))
            f.write(f"{at / rate!r},{(at + length) / rate!r}\n")
            at += length
    invert = [KUTSEL, "-y", "--frames=nearest", "--invert", "many.wav"]
    splice = [KUTSEL, "-y", "--frames=nearest", "many.wav"]
    t_invert, t_splice = [], []
    for round_ in range(RUNS):
        pair = [("invert", invert, t_invert), ("splice", splice, t_splice)]
        if round_ % 2:
            pair.reverse()
        for _, command, into in pair:
            try:
                os.remove(os.path.join(WORK, "many_kt.wav"))
            except FileNotFoundError:
                pass
            settle()
            into.append(timed([command], WORK))
    ratio = median([i / s for i, s in zip(t_invert, t_splice)])
    peak_invert = peak_kib(invert, WORK)
    peak_splice = peak_kib(splice, WORK)
    allowed = (TARGET_BYTES_PER_SPAN * INVERT_SPANS + TARGET_SPARE_MIB * 2**20) / 1024
    # The inverted output against the input with the spans cut out.
    subprocess.run(invert, cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True)
    with open(source, "rb") as f:
        audio = f.read()[44:]
    kept = bytearray()
    previous = 0
    for start, end in spans:
        kept += audio[previous * block:start * block]
        previous = end
    kept += audio[previous * block:]
    with open(os.path.join(WORK, "many_kt.wav"), "rb") as f:
        written = f.read()[44:]
    same = "yes" if written == bytes(kept) else "NO"
    label = f"--invert with {INVERT_SPANS:,} spans of 1-10 frames"
    rows.append((label, "invert wall, median; min",
                 f"{median(t_invert):.3f} s; {min(t_invert):.3f} s", ""))
    rows.append(("", "splice of the same list, wall, median; min",
                 f"{median(t_splice):.3f} s; {min(t_splice):.3f} s", ""))
    rows.append(("", "invert / splice, median of the rounds' ratios", f"{ratio:.3f}",
                 verdict(ratio <= TARGET_INVERT, f"at most {TARGET_INVERT}")))
    rows.append(("", "peak resident memory: invert; splice",
                 f"{peak_invert / 1024:.1f} MiB ({peak_invert * 1024 / INVERT_SPANS:.2f} B a "
                 f"span); {peak_splice / 1024:.1f} MiB",
                 verdict(peak_invert <= allowed,
                         f"at most {TARGET_BYTES_PER_SPAN} B a span + {TARGET_SPARE_MIB} MiB = "
                         f"{allowed / 1024:.1f} MiB")))
    rows.append(("", "output equal to the input with the spans cut out", same, ""))
    os.remove(source)
    os.remove(os.path.join(WORK, "many_kt.wav"))


def many_case(rows):
    rate = 8000
    seconds = MANY_PIECES // 100 + 1
    source = os.path.join(WORK, "short.wav")
    write_noise(source, seconds, rate, 1)
    with open(os.path.join(WORK, "short.ktl"), "w") as f:
        for i in range(MANY_PIECES):
            f.write(f"{i / 100:g},{(i + 1) / 100:g}\n")
    out = os.path.join(WORK, "many-pieces")
    fresh(out)
    command = ["sh", "-c", f"ulimit -n 64 && exec '{KUTSEL}' -y --split -o '{out}' short.wav"]
    peak = peak_kib(command, WORK)
    written = len(os.listdir(out))
    rows.append((f"split into {MANY_PIECES:,} pieces of 10 ms under ulimit -n 64",
                 "files written; peak resident memory",
                 f"{written:,}; {peak / 1024:.1f} MiB ({peak * 1024 / MANY_PIECES:.0f} B a file)",
                 verdict(written == MANY_PIECES, "every file, with at most 64 descriptors")))
    shutil.rmtree(out, ignore_errors=True)
    os.remove(source)


def verdict(ok, target):
    return f"{target}: {'met' if ok else 'NOT met'}"


def main():
    os.makedirs(WORK, exist_ok=True)
    rows = []
    cases = os.environ.get("BENCH_CASES", "split invert many").split()
    for name, case in (("split", split_case), ("invert", invert_case), ("many", many_case)):
        if name in cases:
            case(rows)
    print("| case | figure | value | target |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
