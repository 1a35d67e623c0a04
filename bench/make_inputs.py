#!/usr/bin/env python3
"""Writes the benchmark inputs into DIR: an hour of 44.1 kHz 16-bit stereo noise (big.wav) with
the cut lists of the fixed cases, and the longer scale.wav the scaling case cuts from (twice its
largest output). With --quick everything is small, to try the script in seconds.
Usage: make_inputs.py DIR [--quick]"""
import os
import random
import struct
import sys

RATE, CHANNELS, BITS = 44100, 2, 16
BLOCK = CHANNELS * BITS // 8

# Sizes of the scaling case: output bytes and span counts (quick, full).
SCALE_OUTPUTS = {True: [100_000, 1_000_000], False: [10**6, 10**7, 10**8, 10**9]}
SCALE_SPANS = {True: [10**2, 10**3, 10**4], False: [10**3, 10**4, 10**5, 10**6]}
# The fixed cases: seconds of big.wav and the number of small spans.
BIG_SECONDS = {True: 60, False: 3600}
MANY_SPANS = {True: 2000, False: 200_000}
LARGE_SPANS = {True: (20, 3, 2), False: (100, 36, 30)}  # count, seconds apart, seconds long
LONG_SPAN = {True: (1, 59), False: (10, 3410)}
TINY_SPANS = {True: 10_000, False: 10**6}  # in order, 1-10 frames long, 0-10 frames apart
HUGE_SPANS = {True: 100_000, False: 10**7}  # in order, one frame long, one frame apart
REPEATED_SPANS = {True: 100_000, False: 10**7}  # one frame, the same one every time
SHORT_REPEATS = {True: 2000, False: 80_000}  # "1,1.01" (441 frames) over and over
CHUNK_SECONDS = {True: 10, False: 60}  # the header chunk walk's two files
PROGRESS_COPIES = {True: 2, False: 8}  # the progress line's splice: the whole of big.wav, so often
RANDOM_TINY_SPANS = {True: (10**4, 10**5), False: (10**6, 10**7)}  # 1-10 frames, random places
REPEATED_SHORT = {True: 10**4, False: 10**6}  # the dry run's repeated list at the smaller size
MANY_CHUNKS = {True: 10**4, False: 10**5}  # small chunks between fmt and data, for -s
FORM_RECORDS = {True: 10**4, False: 10**6}  # records of each cut-list form
DURABLE_COPIES = {True: (5, 16), False: (5, 16)}  # the whole of big.wav so often: 3 GB and 10 GB
CUE_RATE = 7500  # a CUE frame (1/75 s) is 100 frames here, so its tracks are whole frames


def riff_chunk(name, body):
    return name + struct.pack("<I", len(body)) + body + b"\0" * (len(body) % 2)


def write_wave(path, audio_bytes, between=b"", rate=RATE, channels=CHANNELS, bits=BITS):
    """A plain 44-byte header, or with the chunks `between` put between fmt and data."""
    if os.path.exists(path) and os.path.getsize(path) == 44 + len(between) + audio_bytes:
        return
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    header = b"RIFF" + struct.pack("<I", 36 + len(between) + audio_bytes) + b"WAVEfmt "
    header += struct.pack("<I", 16) + fmt + between + b"data" + struct.pack("<I", audio_bytes)
    rng = random.Random(7)
    chunk = bytes(rng.getrandbits(8) for _ in range(1 << 20))
    with open(path, "wb") as out:
        out.write(header)
        left = audio_bytes
        while left > 0:
            piece = chunk[: min(left, len(chunk))]
            out.write(piece)
            left -= len(piece)
            chunk = chunk[1:] + chunk[:1]  # keep pieces unlike each other


def write_frame_spans(path, spans):
    """Spans given in frames, written in seconds a quarter of a frame past the start and three
    quarters past the end, so that kutsel's truncation lands on exactly those frames."""
    with open(path, "w") as out:
        lines = []
        for a, b in spans:
            lines.append("%.6f,%.6f\n" % ((a + 0.25) / RATE, (b + 0.75) / RATE))
            if len(lines) == 100_000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))


def random_tiny_spans(count, frames, seed):
    """count spans of 1 to 10 frames at random places among the first frames of the audio."""
    rng = random.Random(seed)
    for _ in range(count):
        at = rng.randrange(frames - 10)
        yield at, at + rng.randint(1, 10)


def write_lines(path, lines):
    """Writes the lines (each with its line end) in blocks: lists of 10^6 records and more."""
    with open(path, "w", newline="") as out:
        block = []
        for line in lines:
            block.append(line)
            if len(block) == 100_000:
                out.write("".join(block))
                block = []
        out.write("".join(block))


def clock(ms, comma):
    """H:MM:SS,mmm (SRT) or H:MM:SS.mmm (WebVTT) of a count of milliseconds."""
    return "%02d:%02d:%02d%s%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60,
                                     "," if comma else ".", ms % 1000)


def write_form_lists(folder, records):
    """The same records in every cut-list form, record i the span from 3i to 3i + 1 ms of
    big.wav, and a CUE sheet of as many tracks of one CUE frame (1/75 s) each over cue.wav, with
    the plain list of those tracks beside it."""
    def seconds(ms):
        return "%d.%03d" % (ms // 1000, ms % 1000)

    spans = [(3 * i, 3 * i + 1) for i in range(records)]
    forms = {
        "form-plain.ktl": ("%s,%s\n" % (seconds(a), seconds(b)) for a, b in spans),
        "form-colon.ktl": ("%s,%s\n" % (clock(a, False), clock(b, False)) for a, b in spans),
        "form-labels.txt": ("%s000\t%s000\tlabel %d\n" % (seconds(a), seconds(b), i)
                            for i, (a, b) in enumerate(spans)),
        "form.srt": ("%d\n%s --> %s\nline %d\n\n" % (i + 1, clock(a, True), clock(b, True), i)
                     for i, (a, b) in enumerate(spans)),
        "form.vtt": (("WEBVTT\n\n" if i == 0 else "") +
                     "%s --> %s\nline %d\n\n" % (clock(a, False), clock(b, False), i)
                     for i, (a, b) in enumerate(spans)),
        "form.csv": ("%s,%s,name %d\n" % (seconds(a), seconds(b), i)
                     for i, (a, b) in enumerate(spans)),
        "form-segments": ("form-%07d form %s %s\n" % (i, seconds(a), seconds(b))
                          for i, (a, b) in enumerate(spans)),
    }
    for name, lines in forms.items():
        write_lines(os.path.join(folder, name), lines)
    track_frames = CUE_RATE // 75

    def cue_lines():
        yield 'FILE "cue.wav" WAVE\n'
        for i in range(records):
            yield "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n" % (
                i + 1, i // 75 // 60, i // 75 % 60, i % 75)

    write_lines(os.path.join(folder, "form.cue"), cue_lines())
    write_lines(os.path.join(folder, "form-cue.ktl"),
                ("%.6f,%.6f\n" % (i / 75, (i + 1) / 75) for i in range(records)))
    write_wave(os.path.join(folder, "cue.wav"), records * track_frames, rate=CUE_RATE, channels=1,
               bits=8)


def tiny_spans(count):
    rng = random.Random(13)
    at = 0
    for _ in range(count):
        at += rng.randint(0, 10)
        length = rng.randint(1, 10)
        yield at, at + length
        at += length


def main(folder, quick):
    os.makedirs(folder, exist_ok=True)
    seconds = BIG_SECONDS[quick]
    write_wave(os.path.join(folder, "big.wav"), RATE * BLOCK * seconds)
    # The scaling case's spans lie in the first twice-the-output bytes of scale.wav.
    write_wave(os.path.join(folder, "scale.wav"), 2 * max(SCALE_OUTPUTS[quick]))
    # 1. In-order spans of whole seconds: 100 of 30 s, 36 s apart (20 of 2 s, 3 s apart).
    count, step, length = LARGE_SPANS[quick]
    with open(os.path.join(folder, "large.ktl"), "w") as out:
        for i in range(count):
            out.write("%d,%d\n" % (step * i, step * i + length))
    # 2. Many spans of 10 ms at random places.
    rng = random.Random(11)
    with open(os.path.join(folder, "many.ktl"), "w") as out:
        for _ in range(MANY_SPANS[quick]):
            start = rng.uniform(0, seconds - 1)
            out.write("%.6f,%.6f\n" % (start, start + 0.01))
    # 3. One span of about 600 MB (10 MB).
    with open(os.path.join(folder, "long.ktl"), "w") as out:
        out.write("%d,%d\n" % LONG_SPAN[quick])
    # 4. Many in-order spans of a few frames, a few frames apart.
    write_frame_spans(os.path.join(folder, "tiny.ktl"), tiny_spans(TINY_SPANS[quick]))
    # 5. Ten million spans of one frame, for the memory they take.
    write_frame_spans(os.path.join(folder, "huge.ktl"),
                      ((2 * i, 2 * i + 1) for i in range(HUGE_SPANS[quick])))
    # 6. As many spans of one frame as case 5, all the same frame: the look-ahead's worst case
    # once was a span that its neighbours never extend.
    write_frame_spans(os.path.join(folder, "repeated.ktl"),
                      ((RATE, RATE + 1) for _ in range(REPEATED_SPANS[quick])))
    # 7. One span of 441 frames over and over, as a user repeating a sound writes it.
    with open(os.path.join(folder, "repeats.ktl"), "w") as out:
        out.write("1,1.01\n" * SHORT_REPEATS[quick])
    # 8. The header chunk walk: the same audio under a plain header and under one with a LIST
    # and a fact chunk between fmt and data (as many editors write), cut by the same list of
    # 1,000 (100) in-order spans of 10 ms, 50 ms apart.
    chunk_bytes = RATE * BLOCK * CHUNK_SECONDS[quick]
    info = riff_chunk(b"INAM", b"kutsel bench\0") + riff_chunk(b"ISFT", b"make_inputs.py\0")
    between = riff_chunk(b"LIST", b"INFO" + info)
    between += riff_chunk(b"fact", struct.pack("<I", chunk_bytes // BLOCK))
    write_wave(os.path.join(folder, "plain.wav"), chunk_bytes)
    write_wave(os.path.join(folder, "chunky.wav"), chunk_bytes, between)
    for name in ("plain", "chunky"):
        with open(os.path.join(folder, name + ".ktl"), "w") as out:
            for i in range(CHUNK_SECONDS[quick] * 1000 // 60):
                out.write("%.2f,%.2f\n" % (0.06 * i, 0.06 * i + 0.01))
    # 9. The progress line's splice: the whole of big.wav, several times, long enough for the
    # line to be drawn (it waits a second).
    with open(os.path.join(folder, "progress.ktl"), "w") as out:
        out.write("0,%d\n" % seconds * PROGRESS_COPIES[quick])
    # 10. Spans of 1 to 10 frames at random places, at two sizes: the view of the input.
    for count, seed in zip(RANDOM_TINY_SPANS[quick], (17, 19)):
        write_frame_spans(os.path.join(folder, "random-%d.ktl" % count),
                          random_tiny_spans(count, RATE * seconds, seed))
    # 11. The repeated frame of case 6 at the smaller size, for the dry run.
    write_frame_spans(os.path.join(folder, "repeated-%d.ktl" % REPEATED_SHORT[quick]),
                      ((RATE, RATE + 1) for _ in range(REPEATED_SHORT[quick])))
    # 12. The audio of case 8 behind as many small chunks as a long edit history leaves.
    many = b"".join(riff_chunk(b"junk", struct.pack("<I", i)) for i in range(MANY_CHUNKS[quick]))
    write_wave(os.path.join(folder, "chunks.wav"), chunk_bytes, many)
    with open(os.path.join(folder, "chunks.ktl"), "w") as out, \
            open(os.path.join(folder, "plain.ktl")) as src:
        out.write(src.read())
    # 13. Every cut-list form at the same records.
    write_form_lists(folder, FORM_RECORDS[quick])
    # 14. The durable copies: the whole of big.wav, about 3 GB and 10 GB of it.
    for copies in DURABLE_COPIES[quick]:
        with open(os.path.join(folder, "durable-%d.ktl" % copies), "w") as out:
            out.write("0,%d\n" % seconds * copies)

if __name__ == "__main__":
    main(sys.argv[1], "--quick" in sys.argv[2:])
