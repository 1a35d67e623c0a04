#!/usr/bin/env python3
"""Runs two builds of kutsel on the same inputs and reports every case where they differ in
standard output, standard error, exit status or the files left in the folder.

Usage: bench/compare_builds.py OLD_KUTSEL NEW_KUTSEL [--cases N] [--seed S] [--jobs J]
                               [--keep DIR] [--frames-line] [--accept-dry-run-output-notes]
                               [--accept-pad-bytes] [--accept-folder-reason]

The inputs: examples/song.wav with its cut list, the fuzz seeds (fuzz/make_seeds.py) and
tests/fuzz-regressions/, and N generated cases (default 400, the same ones for the same seed):
WAVE headers of many formats and shapes with cut lists of every form the reader takes. Each
input is run under several command lines, in the C locale and in a UTF-8 one, by each program in
turn in a fresh copy of the same folder (the same path, so nothing the path could change
differs), standard input at its end, with a time limit and a file-size limit. One line is
printed for each case that differs, with a short diff of the text streams, then a count; the
exit status is 1 when any case differs. --keep DIR keeps the inputs in DIR/corpus and, for each
differing case, what each program left in DIR/differences/<case>/{old,new}.

--frames-line accepts one difference a build from 1.2.0 on is meant to have against 1.1.0:
its dry run names the frame rule in use on a line of its own after each input's echo
(`--frames=truncate`, or `--frames=nearest`). With it, in the dry-run command lines only, such
a line on the new program's standard output that the old program's does not print is left out
before the two are compared; every other byte of every case is compared as without it.

--accept-dry-run-output-notes accepts the other difference 1.2 makes on purpose in a dry run,
against 1.1: under the output's line it notes an output without a span or without audio, as a
run notes it (so that -n predicts --strict), and then exits 3 where 1.1 exited 0. A dry-run
case is taken as the same when the new program's standard output is the old one's with only
such note lines added, each right after an output line, its exit status the old one's or 3 for
the old 0, and everything else identical; such cases are counted apart. Every other case, and
every other difference in a dry-run case, is reported as ever.

--accept-folder-reason accepts the detail line 1.2 adds where a folder has the output's name
(`kutsel: song_kt.wav: Is a directory`), where 1.1 printed the message alone: a case of that
command line is taken as the same when the new program's standard error is the old one's with
that one line added, and everything else identical; such cases are counted apart.

The runs take place under /dev/shm where it can be written (the tool's fsyncs cost nothing
there), else under TMPDIR. Standard library only.
"""
import argparse
import concurrent.futures
import difflib
import hashlib
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN_SECONDS = 20
FILE_BYTES = 256 << 20
# A file this large is compared by its digest, not held in memory.
HELD_BYTES = 1 << 20
LOCALES = {"LC_ALL=C": {"LC_ALL": "C"}, "LANG=C.UTF-8": {"LANG": "C.UTF-8"}}
TEXT_ENCODING = {"LC_ALL=C": "cp932", "LANG=C.UTF-8": "utf-8"}


# ---- WAVE files ----------------------------------------------------------------------------

def le16(value):
    return struct.pack("<H", value & 0xFFFF)


def le32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def le64(value):
    return struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF)


def chunk(cid, body, pad=True):
    return cid + le32(len(body)) + body + (b"\0" if pad and len(body) % 2 else b"")


def guid(code):
    """The standard subformat GUID of a WAVE_FORMAT_EXTENSIBLE header for a format code."""
    return le32(code) + bytes.fromhex("000010008000 00aa00389b71".replace(" ", ""))


def fmt_body(tag, channels, rate, block, bits, byte_rate=None, extra=b""):
    if byte_rate is None:
        byte_rate = rate * block
    return (le16(tag) + le16(channels) + le32(rate) + le32(byte_rate) + le16(block) + le16(bits) +
            extra)


def random_format(rng):
    """(fmt chunk body, bytes a second, block align) of one of the formats the tool meets."""
    channels = rng.choice([1, 1, 2, 2, 2, 6])
    rate = rng.choice([8000, 11025, 22050, 44100, 48000, 100, 1])
    kind = rng.choice(["pcm8", "pcm16", "pcm16", "pcm24", "pcm32", "extensible", "float",
                       "mulaw", "alaw", "ima", "odd"])
    if kind in ("pcm8", "pcm16", "pcm24", "pcm32"):
        bits = int(kind[3:])
        block = channels * bits // 8
        extra = rng.choice([b"", b"", le16(0), le16(0) + b"\x07"])  # 16, 18, 19 bytes
        return fmt_body(1, channels, rate, block, bits, extra=extra), rate * block, block
    if kind == "extensible":
        bits = rng.choice([16, 24, 32])
        valid = rng.choice([bits, bits - 4, 20])
        code = rng.choice([1, 1, 3]) if bits == 32 else 1
        block = channels * bits // 8
        mask = {1: 0x4, 2: 0x3, 6: 0x3F}[channels]
        extra = le16(22) + le16(valid) + le32(mask) + guid(code)
        return fmt_body(0xFFFE, channels, rate, block, bits, extra=extra), rate * block, block
    if kind == "float":
        bits = rng.choice([32, 64])
        block = channels * bits // 8
        extra = rng.choice([b"", le16(0)])
        return fmt_body(3, channels, rate, block, bits, extra=extra), rate * block, block
    if kind in ("mulaw", "alaw"):
        extra = rng.choice([b"", le16(0)])
        tag = 7 if kind == "mulaw" else 6
        return fmt_body(tag, channels, rate, channels, 8, extra=extra), rate * channels, channels
    if kind == "ima":
        block = rng.choice([256, 512, 1024]) * channels
        samples = (block - 4 * channels) * 8 // (4 * channels) + 1
        byte_rate = rate * block // samples
        extra = le16(2) + le16(samples)
        return fmt_body(0x11, channels, rate, block, 4, byte_rate, extra), max(byte_rate, 1), block
    # Fields no writer sets: no channels, no block, no rate, a block past the bits.
    tag = rng.choice([1, 3, 0x55, 0x1234])
    channels = rng.choice([0, 1, 2])
    block = rng.choice([0, 1, 3, 5, 65535])
    rate = rng.choice([0, 1, 8000, 0xFFFFFFFF])
    bits = rng.choice([0, 7, 12, 16])
    body = fmt_body(tag, channels, rate, block, bits, byte_rate=rng.choice([0, rate * block]))
    return body, max(1, min(rate * block, 1 << 20)), max(block, 1)


def other_chunk(rng):
    cid = rng.choice([b"LIST", b"fact", b"JUNK", b"bext", b"PEAK", b"cue "])
    if cid == b"LIST":
        body = b"INFO" + chunk(b"INAM", "タイトル".encode() if rng.random() < 0.3 else b"name\0")
    elif cid == b"fact":
        body = le32(rng.randrange(1 << 16))
    elif cid == b"bext":
        body = bytes(rng.randrange(32, 127) for _ in range(rng.choice([602, 603, 610])))
    else:
        body = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 13)))
    # Mostly padded as RIFF says; sometimes the pad byte is missing.
    return chunk(cid, body, pad=rng.random() < 0.85)


def random_wave(rng):
    """(bytes of a WAVE file, seconds of audio in it)."""
    body, per_second, block = random_format(rng)
    seconds = rng.choice([0, 0.01, 0.3, 1.0, 2.5])
    audio_bytes = min(int(per_second * seconds), 200_000)
    if rng.random() < 0.7:
        audio_bytes -= audio_bytes % block
    if rng.random() < 0.15:
        audio_bytes += 1  # an odd data chunk
    pattern = bytes(rng.randrange(256) for _ in range(64))
    audio = (pattern * (audio_bytes // 64 + 1))[:audio_bytes]
    fmt_size = len(body)
    if rng.random() < 0.1:
        body += b"\x01"  # an odd format chunk, its pad byte there or not
        fmt_size += 1
    fmt = b"fmt " + le32(fmt_size) + body + (b"\0" if fmt_size % 2 and rng.random() < 0.5 else b"")
    # Most files are laid out as the plain form expects; the rest have chunks the walk (-s)
    # reads past, before the format chunk, between it and data, or after the audio.
    shape = rng.choices(["plain", "chunks", "wide"], [60, 28, 12])[0]
    counts = [0, 0, 0] if shape == "plain" else [rng.choice([0, 0, 1]), rng.choice([0, 1, 2]),
                                                 rng.choice([0, 1, 2])]
    if shape == "plain" and rng.random() < 0.3:
        counts[2] = 1  # a chunk after the audio, which the plain form leaves alone
    before_fmt, between, after = (b"".join(other_chunk(rng) for _ in range(n)) for n in counts)
    declared = rng.choice(["exact", "exact", "exact", "zero", "streamed", "short", "long"])
    size = {"exact": audio_bytes, "zero": 0, "streamed": 0xFFFFFFFF,
            "short": audio_bytes // 2, "long": audio_bytes + 1000}[declared]
    data = b"data" + le32(size) + audio + (b"\0" if audio_bytes % 2 and after else b"")
    chunks = before_fmt + fmt + between + data + after
    if shape == "wide":
        form = rng.choice([b"RF64", b"RF64", b"BW64"])
        data_size = rng.choice([audio_bytes, audio_bytes, audio_bytes // 2, 1 << 40])
        ds64 = chunk(b"ds64", le64(len(chunks) + 36) + le64(data_size) + le64(0) + le32(0))
        data = b"data" + le32(0xFFFFFFFF) + audio + (b"\0" if audio_bytes % 2 and after else b"")
        wav = form + le32(0xFFFFFFFF) + b"WAVE" + ds64 + before_fmt + fmt + between + data + after
    else:
        riff_size = rng.choice([len(chunks) + 4] * 6 + [0, 0xFFFFFFFF, len(chunks) + 100])
        form = rng.choice([b"RIFF"] * 30 + [b"RIFX", b"riff"])
        wave_id = rng.choice([b"WAVE"] * 30 + [b"WAVX"])
        wav = form + le32(riff_size) + wave_id + chunks
    if rng.random() < 0.08:
        wav = wav[:rng.randrange(len(wav) + 1)]  # cut short anywhere, header or audio
    return wav, audio_bytes / per_second


# ---- Cut lists -----------------------------------------------------------------------------

def random_time(rng, seconds):
    """A time field of one of the forms the reader meets, mostly near the audio."""
    kind = rng.choices(
        ["plain", "integer", "negative", "past", "exponent", "hex", "special", "colon", "spaced",
         "junk", "digits", "empty"],
        [30, 8, 6, 6, 5, 4, 3, 6, 4, 4, 3, 3])[0]
    near = rng.uniform(0, seconds + 0.5)
    if kind == "plain":
        return f"{near:.{rng.randint(1, 6)}f}"
    if kind == "integer":
        return str(rng.randint(0, int(seconds) + 1))
    if kind == "negative":
        return f"-{rng.uniform(0, 2):.3f}"
    if kind == "past":
        return f"{seconds + rng.uniform(0, 3):.2f}"
    if kind == "exponent":
        return rng.choice([f"{near:e}", f"{near:E}", "1e0", "2.5E-1", "+5e-1", "1e-400", ".5e1"])
    if kind == "hex":
        return rng.choice(["0x1", "0X1.8p0", "0x.8", "0x1p-2", "-0x1", "0x"])
    if kind == "special":
        return rng.choice(["inf", "-inf", "nan", "INF", "Infinity", "nan(0x1)", "-nan", "infx"])
    if kind == "colon":
        return rng.choice([f"0:{near:05.2f}", "1:02.5", "0:00:01.25", "0:1", "-0:01", "1:60",
                           "0:01:", "00:00:00.5", "0:0.5e1"])
    if kind == "spaced":
        return rng.choice([" ", "\t", "  "]) + f"{near:.2f}" + rng.choice(["", " ", "\t"])
    if kind == "junk":
        return rng.choice([f"{near:.2f}x", "abc", "1..2", "+.5", "5.", "--1", "1 2", "０.５"])
    if kind == "digits":
        return "0." + "3" * rng.randint(10, 60)
    return ""


LABELS = ["", "label", "録音テイク", "a b", "x" * 300, "tab\tinside"]


def random_line(rng, seconds):
    kind = rng.choices(["pair", "label", "single", "blank", "three", "text"],
                       [60, 12, 6, 8, 4, 3])[0]
    a, b = random_time(rng, seconds), random_time(rng, seconds)
    if kind == "pair":
        return [f"{a},{b}"]
    if kind == "label":
        start = rng.uniform(0, seconds + 0.5)
        end = start if rng.random() < 0.2 else start + rng.uniform(0, 1)
        lines = [f"{start:.6f}\t{end:.6f}\t{rng.choice(LABELS)}"]
        if rng.random() < 0.5:
            lines.append(f"\\\t{rng.uniform(0, 500):.6f}\t{rng.uniform(500, 9000):.6f}")
        return lines
    if kind == "single":
        return [a]
    if kind == "blank":
        return [""]
    if kind == "three":
        return [f"{a},{b},{random_time(rng, seconds)}"]
    return [rng.choice(["# comment", "start,end", ",", "\\", "\t\t"])]


def random_cut_list(rng, seconds):
    lines = []
    for _ in range(rng.choice([0, 1, 2, 3, 5, 8, 12])):
        lines.extend(random_line(rng, seconds))
    if rng.random() < 0.05:
        # A field past one 64 KiB read block.
        where = rng.randrange(len(lines) + 1)
        lines.insert(where, rng.choice(["0" * 70000 + "1.5,2", "1," + "9" * 66000,
                                        " " * 70000 + "0,0.5", "0\t1\t" + "y" * 70000]))
    if rng.random() < 0.05:
        # Enough lines for several read blocks, small spans so the output stays small.
        lines.extend(f"{i * 0.001:.3f},{i * 0.001 + 0.0005:.4f}" for i in range(15000))
    end = rng.choice(["\n"] * 6 + ["\r\n"] * 3 + ["\r"])
    text = end.join(lines)
    if lines and rng.random() < 0.8:
        text += end  # else the last line has no line end
    if rng.random() < 0.05:
        text = text.replace("\n", "\r\n", 1)  # mixed line ends
    encoding = rng.choices(["plain", "bom8", "utf16le", "utf16be", "utf16le-nobom"],
                           [80, 6, 6, 4, 2])[0]
    if encoding == "plain":
        return text.encode("utf-8")
    if encoding == "bom8":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if encoding == "utf16le":
        return b"\xff\xfe" + text.encode("utf-16-le")
    if encoding == "utf16be":
        return b"\xfe\xff" + text.encode("utf-16-be")
    return text.encode("utf-16-le")


# ---- The corpus ----------------------------------------------------------------------------

FIXED_CUT_LIST = b"0,0.5\n1.5,2.5\n0.25,0.75\n-0.5,0.1\n"
SECOND_CUT_LIST = b"0.5,1\n2,1\n"


def fixed_wave():
    """Three seconds of 8 kHz 16-bit stereo, a pattern that shows where each span came from."""
    audio = bytes((i * 7 + i // 4000) % 251 for i in range(8000 * 4 * 3))
    body = fmt_body(1, 2, 8000, 4, 16)
    chunks = b"fmt " + le32(16) + body + chunk(b"data", audio)
    return b"RIFF" + le32(len(chunks) + 4) + b"WAVE" + chunks


def seed_inputs(seed_dir):
    """(name, wav, cut list) for every fuzz seed and regression, as each target reads it."""
    fixed = fixed_wave()
    rules = {
        # The .wav bytes, then "KTLCUT", then the cut list (fuzz/fuzz_splice.cpp).
        "fuzz_splice": lambda data: tuple(data.split(b"KTLCUT", 1)) if b"KTLCUT" in data
        else (data, b""),
        # Any bytes as the .wav file.
        "fuzz_wave_header": lambda data: (data, FIXED_CUT_LIST),
        # The sample rate and block align in 8 bytes, then the cut list.
        "fuzz_cut_list": lambda data: (fixed, data[8:]),
        # The .wav bytes up to "SPANS", then spans of their own (fuzz/fuzz_metadata.cpp).
        "fuzz_metadata": lambda data: (data.split(b"SPANS", 1)[0], FIXED_CUT_LIST),
        # The byte that picks a form, then the list: here read as a .ktl list by both builds,
        # the default form whose bytes must not change.
        "fuzz_list_forms": lambda data: (fixed, data[1:]),
        # The byte of options, then as fuzz_splice (fuzz/fuzz_split.cpp): here spliced plainly.
        "fuzz_split": lambda data: tuple(data[1:].split(b"KTLCUT", 1)) if b"KTLCUT" in data
        else (data[1:], b""),
    }
    inputs = []
    for origin, folder in (("seed", seed_dir), ("regression",
                                                os.path.join(ROOT, "tests", "fuzz-regressions"))):
        for target in sorted(os.listdir(folder)):
            if target not in rules:
                print(f"compare_builds.py: no rule for the inputs of {target}: left out",
                      file=sys.stderr)
                continue
            for name in sorted(os.listdir(os.path.join(folder, target))):
                with open(os.path.join(folder, target, name), "rb") as f:
                    wav, ktl = rules[target](f.read())
                inputs.append((f"{origin}-{target}-{name}", wav, ktl))
    return inputs


def make_corpus(cases, seed, seed_dir):
    with open(os.path.join(ROOT, "examples", "song.wav"), "rb") as f:
        song = f.read()
    with open(os.path.join(ROOT, "examples", "song.ktl"), "rb") as f:
        song_list = f.read()
    inputs = [("example", song, song_list)]
    subprocess.run([sys.executable, os.path.join(ROOT, "fuzz", "make_seeds.py"), seed_dir],
                   check=True, stdin=subprocess.DEVNULL)
    inputs += seed_inputs(seed_dir)
    rng = random.Random(seed)
    for i in range(cases):
        wav, seconds = random_wave(rng)
        inputs.append((f"generated-{i:04d}", wav, random_cut_list(rng, seconds)))
    return inputs


# ---- Command lines -------------------------------------------------------------------------

def files_song(wav, ktl):
    return {"song.wav": wav, "song.ktl": ktl}


# name: (the folder's files from the input's .wav and cut list, the arguments, standard output
# to a file). A file whose content is None is a directory.
COMMAND_LINES = {
    "plain": (files_song, ["song.wav"], False),
    "-n": (files_song, ["-n", "song.wav"], False),
    "-s": (files_song, ["-s", "song.wav"], False),
    "-n -s": (files_song, ["-n", "-s", "song.wav"], False),
    "--strict": (files_song, ["--strict", "song.wav"], False),
    "-y -o out.wav": (files_song, ["-y", "-o", "out.wav", "song.wav"], False),
    "-y -o -": (files_song, ["-y", "-o", "-", "song.wav"], True),
    "-c other.ktl": (lambda wav, ktl: {"song.wav": wav, "song.ktl": SECOND_CUT_LIST,
                                       "other.ktl": ktl}, ["-c", "other.ktl", "song.wav"], False),
    "a.wav b.wav": (lambda wav, ktl: {"a.wav": wav, "a.ktl": ktl, "b.wav": wav,
                                      "b.ktl": SECOND_CUT_LIST}, ["a.wav", "b.wav"], False),
    "no cut list": (lambda wav, ktl: {"song.wav": wav}, ["song.wav"], False),
    "no wav": (lambda wav, ktl: {"song.ktl": ktl}, ["song.wav"], False),
    "a directory at the output": (lambda wav, ktl: {**files_song(wav, ktl), "song_kt.wav": None},
                                  ["song.wav"], False),
}


# ---- Running -------------------------------------------------------------------------------

# A temporary file's name may one day carry a random part; the part is left out of the
# comparison (the name today, name.kutsel-tmp, has none).
RANDOM_PART = re.compile(r"(\.kutsel-tmp)[.-]?[A-Za-z0-9]{4,}$")


def stable_name(name):
    return RANDOM_PART.sub(r"\1.*", name)


def contents(path):
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        if size <= HELD_BYTES:
            return f.read()
        digest = hashlib.sha256()
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
        return ("large file", size, digest.hexdigest(), digest_without_pad_bytes(f, size))


def hash_range(f, start, count, digest):
    f.seek(start)
    while count > 0:
        block = f.read(min(count, 1 << 20))
        if not block:
            break
        digest.update(block)
        count -= len(block)


def digest_without_pad_bytes(f, size):
    """The digest of what without_pad_bytes would keep of a file too large to hold."""
    f.seek(0)
    head = f.read(12)
    if len(head) < 12 or head[:4] != b"RIFF":
        return None
    pieces, at = [], 12  # (start, count) of the bytes kept
    while at + 8 <= size:
        f.seek(at + 4)
        chunk_size = int.from_bytes(f.read(4), "little")
        end = min(at + 8 + chunk_size, size)
        pieces.append((at, end - at))
        at = end
        if chunk_size % 2 and at < size:
            f.seek(at)
            if f.read(1) == b"\0":
                at += 1
    pieces.append((at, size - at))
    kept = 12 + sum(count for _, count in pieces)
    digest = hashlib.sha256(head[:4] + (kept - 8).to_bytes(4, "little") + head[8:12])
    for start, count in pieces:
        hash_range(f, start, count, digest)
    return digest.hexdigest()


def same_but_pad_bytes(held, new):
    """True when new is held with pad bytes after odd chunks, whether the bytes or digests."""
    if isinstance(held, bytes):
        return without_pad_bytes(new) == held
    return (isinstance(held, tuple) and isinstance(new, tuple) and held[0] == "large file"
            and new[0] == "large file" and new[3] is not None and new[3] == held[2])


def snapshot(folder):
    """Every name under folder with its bytes (None for a directory, the target for a link)."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            rel = stable_name(os.path.relpath(path, folder))
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = None
            else:
                found[rel] = contents(path)
    return found


def limit_child():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_BYTES, FILE_BYTES))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # a crash leaves no core in the folder


def run_program(program, arguments, environment, folder, stdout_to_file):
    """(exit status, standard output, standard error) of one run in folder."""
    out_path = folder + ".stdout"
    out = open(out_path, "wb") if stdout_to_file else subprocess.PIPE
    try:
        child = subprocess.Popen(["kutsel", *arguments], executable=program, cwd=folder,
                                 env=environment, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.PIPE, preexec_fn=limit_child,
                                 start_new_session=True)
        try:
            captured, err = child.communicate(timeout=RUN_SECONDS)
            status = child.returncode
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            captured, err = child.communicate()
            status = "timeout"
    finally:
        if stdout_to_file:
            out.close()
    if stdout_to_file:
        captured = contents(out_path)
        os.remove(out_path)
    if isinstance(status, int) and status < 0:
        status = f"signal {-status}"
    return status, captured, err


def lay_out(folder, files):
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is None:
            os.mkdir(path)
        else:
            with open(path, "wb") as f:
                f.write(content)


PROGRAMS = {}


def start_worker(old, new, work, home, frames_line, accept_notes, accept_pads, accept_reason):
    PROGRAMS.update(old=old, new=new, work=work, home=home, frames_line=frames_line,
                    accept_notes=accept_notes, accept_pads=accept_pads,
                    accept_reason=accept_reason)


# The command line whose refusal 1.2 gives a reason (--accept-folder-reason).
FOLDER_LINE = "a directory at the output"


def only_folder_reason_added(old, new):
    """Whether the new run is the old one with the folder's detail line added on standard
    error, and nothing else different."""
    if (old["status"], old["stdout"], old["files"]) != (new["status"], new["stdout"], new["files"]):
        return False
    if not isinstance(old["stderr"], bytes) or not isinstance(new["stderr"], bytes):
        return False
    added = [line for line in new["stderr"].split(b"\n") if line not in old["stderr"].split(b"\n")]
    return (len(added) == 1 and added[0].startswith(b"kutsel: song_kt.wav: ") and
            new["stderr"].replace(added[0] + b"\n", b"", 1) == old["stderr"])


# The line a dry run of 1.2.0 and later prints after each input's echo (--frames-line).
FRAMES_LINES = (b"--frames=truncate", b"--frames=nearest")


def without_frames_line(old_out, new_out):
    """The new program's standard output less each frame-rule line the old one does not print."""
    if not isinstance(old_out, bytes) or not isinstance(new_out, bytes):
        return new_out
    old_lines = set(old_out.split(b"\n"))
    kept = [line for line in new_out.split(b"\n")
            if line not in FRAMES_LINES or line in old_lines]
    return b"\n".join(kept)


# The dry run's notes on the whole output, and the start of its output line, as each locale's
# text is encoded.
OUTPUT_NOTES = ["  ※区間がひとつもありません。", "  ※出力に音声がありません。"]
OUTPUT_LINE = "出力："


def without_output_notes(case, out):
    """(standard output less the notes a dry run now makes on the output, how many it made)."""
    if not isinstance(out, bytes):
        return out, 0
    encoding = TEXT_ENCODING[case[2]]
    notes = {note.encode(encoding) for note in OUTPUT_NOTES}
    label = OUTPUT_LINE.encode(encoding)
    kept, added = [], 0
    for line in out.split(b"\n"):
        if line in notes and kept and kept[-1].startswith(label):
            added += 1
            continue
        kept.append(line)
    return b"\n".join(kept), added


def only_output_notes_added(case, old, new):
    """True when new differs from old only by the notes a dry run now makes on the output."""
    if old["stderr"] != new["stderr"] or old["files"] != new["files"]:
        return False
    if not (new["status"] == old["status"] or (old["status"] == 0 and new["status"] == 3)):
        return False
    kept, added = without_output_notes(case, new["stdout"])
    return added > 0 and kept == old["stdout"]


def without_pad_bytes(data):
    """A RIFF file less the pad byte after each odd-sized chunk, its RIFF size made to fit: what
    1.1 wrote for an output of -s where 1.2 pads its chunks (--accept-pad-bytes)."""
    if not isinstance(data, bytes) or len(data) < 12 or data[:4] != b"RIFF":
        return data
    out = bytearray(data[:12])
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        end = min(at + 8 + size, len(data))
        out += data[at:end]
        at = end
        if size % 2 and at < len(data) and data[at] == 0:
            at += 1  # the pad byte
    out += data[at:]
    out[4:8] = (len(out) - 8).to_bytes(4, "little")
    return bytes(out)


def only_pad_bytes_added(case, old, new, notes_accepted):
    """True when new differs from old only by the pad bytes 1.2 writes after odd chunks with -s,
    and by the output's length a dry run prints, which counts them (and by the notes on the
    output, when those are accepted too)."""
    status_fits = new["status"] == old["status"] or (
        notes_accepted and old["status"] == 0 and new["status"] == 3)
    if old["stderr"] != new["stderr"] or not status_fits:
        return False
    if old["files"].keys() != new["files"].keys():
        return False
    for name, held in old["files"].items():
        if held != new["files"][name] and not same_but_pad_bytes(held, new["files"][name]):
            return False
    new_out, added = new["stdout"], 0
    if notes_accepted:
        new_out, added = without_output_notes(case, new_out)
    if new["status"] != old["status"] and not added:
        return False
    if old["stdout"] == new_out or same_but_pad_bytes(old["stdout"], new_out):
        return True
    if not isinstance(old["stdout"], bytes) or not isinstance(new_out, bytes):
        return False
    label = OUTPUT_LINE.encode(TEXT_ENCODING[case[2]])
    old_lines, new_lines = old["stdout"].split(b"\n"), new_out.split(b"\n")
    return len(old_lines) == len(new_lines) and all(
        a == b or (a.startswith(label) and b.startswith(label)) for a, b in zip(old_lines, new_lines))


def run_input(task):
    """Every command line and locale for one input: [(case, the first program's exit status,
    what differs or None, the two results where they differ)]."""
    name, corpus_folder = task
    with open(os.path.join(corpus_folder, "song.wav"), "rb") as f:
        wav = f.read()
    with open(os.path.join(corpus_folder, "song.ktl"), "rb") as f:
        ktl = f.read()
    # One folder for both programs, laid out afresh for each run.
    folder = os.path.join(PROGRAMS["work"], f"run-{os.getpid()}")
    results = []
    for line, (files_of, arguments, stdout_to_file) in COMMAND_LINES.items():
        files = files_of(wav, ktl)
        for locale, variables in LOCALES.items():
            environment = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": PROGRAMS["home"],
                           **variables}
            outcome = []
            for side in ("old", "new"):
                lay_out(folder, files)
                status, out, err = run_program(PROGRAMS[side], arguments, environment, folder,
                                               stdout_to_file)
                outcome.append({"status": status, "stdout": out, "stderr": err,
                                "files": snapshot(folder)})
            if PROGRAMS["frames_line"] and "-n" in arguments:
                outcome[1]["stdout"] = without_frames_line(outcome[0]["stdout"],
                                                           outcome[1]["stdout"])
            case = (name, line, locale)
            found = describe(case, *outcome, stdout_to_file)
            if (found and PROGRAMS["accept_notes"] and "-n" in arguments and
                    only_output_notes_added(case, *outcome)):
                found = "accepted"
            if (found and found != "accepted" and PROGRAMS["accept_pads"] and "-s" in arguments
                    and only_pad_bytes_added(case, *outcome, PROGRAMS["accept_notes"])):
                found = "padded"
            if (found and found not in ("accepted", "padded") and PROGRAMS["accept_reason"] and
                    line == FOLDER_LINE and only_folder_reason_added(*outcome)):
                found = "reasoned"
            results.append((case, outcome[0]["status"], found,
                            outcome if found and found not in ("accepted", "padded", "reasoned")
                            else None))
    shutil.rmtree(folder, ignore_errors=True)
    return results


# ---- Reporting -----------------------------------------------------------------------------

def text_diff(old, new, encoding):
    if not isinstance(old, bytes) or not isinstance(new, bytes):
        return [f"    old {old!r:.120}", f"    new {new!r:.120}"]
    lines = list(difflib.unified_diff(old.decode(encoding, "replace").splitlines(),
                                      new.decode(encoding, "replace").splitlines(),
                                      "old", "new", n=0, lineterm=""))[2:]
    shown = [f"    {line[:160]}" for line in lines[:8]]
    if len(lines) > 8:
        shown.append(f"    ... {len(lines) - 8} more lines")
    return shown


def byte_count(held):
    return len(held) if isinstance(held, bytes) else held[1]


def describe(case, old, new, stdout_to_file):
    """The line naming what differs, and the diff lines under it; None when nothing does."""
    what, detail = [], []
    encoding = TEXT_ENCODING[case[2]]
    if old["status"] != new["status"]:
        what.append(f"exit status {old['status']} / {new['status']}")
    for stream in ("stdout", "stderr"):
        if old[stream] != new[stream]:
            what.append("standard output" if stream == "stdout" else "standard error")
            if stream == "stdout" and stdout_to_file:
                detail.append(f"    the audio on standard output: {byte_count(old[stream])} / "
                              f"{byte_count(new[stream])} bytes")
            else:
                detail += text_diff(old[stream], new[stream], encoding)
    names = sorted(set(old["files"]) | set(new["files"]))
    changed = [n for n in names if old["files"].get(n, "absent") != new["files"].get(n, "absent")]
    if changed:
        marks = []
        for n in changed:
            if n not in old["files"]:
                marks.append(f"{n} (new only)")
            elif n not in new["files"]:
                marks.append(f"{n} (old only)")
            else:
                marks.append(f"{n} (bytes)")
        what.append("files: " + ", ".join(marks))
    if not what:
        return None
    return f"DIFFERS {case[0]} [{case[1]}] {case[2]}: " + "; ".join(what), detail


def keep_difference(keep, case, old, new):
    folder = os.path.join(keep, "differences", re.sub(r"[^\w.=-]+", "_", "-".join(case)))
    for side, result in (("old", old), ("new", new)):
        side_folder = os.path.join(folder, side)
        os.makedirs(side_folder, exist_ok=True)
        for stream in ("stdout", "stderr"):
            if isinstance(result[stream], bytes):
                with open(os.path.join(side_folder, stream), "wb") as f:
                    f.write(result[stream])
        with open(os.path.join(side_folder, "status"), "w") as f:
            f.write(f"{result['status']}\n")
        for name, content in result["files"].items():
            path = os.path.join(side_folder, "files", name)
            if content is None:
                os.makedirs(path, exist_ok=True)
            elif isinstance(content, bytes):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content)


def scratch_root():
    if os.access("/dev/shm", os.W_OK | os.X_OK) and not os.environ.get("TMPDIR"):
        return "/dev/shm"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", help="the kutsel program to compare against")
    parser.add_argument("new", help="the kutsel program under test")
    parser.add_argument("--cases", type=int, default=400, help="generated inputs (default 400)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the generated inputs")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                        help="inputs run at once (default: up to 8)")
    parser.add_argument("--keep", metavar="DIR",
                        help="keep the inputs and what each program left in each differing case")
    parser.add_argument("--frames-line", action="store_true",
                        help="accept the frame-rule line a dry run of 1.2.0 on prints after "
                             "each input's echo, and nothing else")
    parser.add_argument("--accept-pad-bytes", action="store_true",
                        help="take an output of -s that differs only by 1.2's pad bytes after "
                             "odd chunks (and a dry run's output length counting them) as the "
                             "same")
    parser.add_argument("--accept-folder-reason", action="store_true",
                        help="take a refusal of a folder at the output's name that only adds "
                             "1.2's detail line as the same (see above)")
    parser.add_argument("--accept-dry-run-output-notes", action="store_true",
                        help="take a dry run that only adds 1.2's notes on an output without a "
                             "span or audio (status 3 for 0) as the same (see above)")
    args = parser.parse_args()
    old, new = (os.path.abspath(p) for p in (args.old, args.new))
    for program in (old, new):
        if not os.access(program, os.X_OK) or os.path.isdir(program):
            parser.error(f"{program} is not a program that can be run")

    work = tempfile.mkdtemp(prefix="kutsel-compare-", dir=scratch_root())
    started = time.monotonic()
    differing = 0
    accepted = 0
    padded = 0
    reasoned = 0
    compared = 0
    statuses = {}
    try:
        corpus_root = os.path.join(os.path.abspath(args.keep), "corpus") if args.keep else \
            os.path.join(work, "corpus")
        os.makedirs(corpus_root, exist_ok=True)
        home = os.path.join(work, "home")
        os.mkdir(home)
        inputs = make_corpus(args.cases, args.seed, os.path.join(work, "seeds"))
        tasks = []
        for name, wav, ktl in inputs:
            folder = os.path.join(corpus_root, name)
            os.makedirs(folder, exist_ok=True)
            for file, content in (("song.wav", wav), ("song.ktl", ktl)):
                with open(os.path.join(folder, file), "wb") as f:
                    f.write(content)
            tasks.append((name, folder))
        print(f"{len(inputs)} inputs x {len(COMMAND_LINES)} command lines x {len(LOCALES)} "
              f"locales, {old} against {new}", flush=True)
        with concurrent.futures.ProcessPoolExecutor(
                args.jobs, initializer=start_worker,
                initargs=(old, new, work, home, args.frames_line,
                          args.accept_dry_run_output_notes, args.accept_pad_bytes,
                          args.accept_folder_reason)) as pool:
            for results in pool.map(run_input, tasks):
                for case, status, found, outcome in results:
                    compared += 1
                    statuses[str(status)] = statuses.get(str(status), 0) + 1
                    if found is None:
                        continue
                    if found == "accepted":
                        accepted += 1
                        continue
                    if found == "padded":
                        padded += 1
                        continue
                    if found == "reasoned":
                        reasoned += 1
                        continue
                    differing += 1
                    print("\n".join([found[0], *found[1]]), flush=True)
                    if args.keep:
                        keep_difference(args.keep, case, *outcome)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    # How the cases ended shows which paths the corpus reached.
    ends = ", ".join(f"{statuses[s]} {s}" for s in sorted(statuses))
    noted = (f", {accepted} dry runs differ only by the notes on the output, accepted"
             if args.accept_dry_run_output_notes else "")
    if args.accept_pad_bytes:
        noted += f", {padded} outputs of -s differ only by their pad bytes, accepted"
    if args.accept_folder_reason:
        noted += f", {reasoned} refusals of a folder at the output differ only by its reason, accepted"
    print(f"{compared} cases compared in {time.monotonic() - started:.0f} s (exit statuses of "
          f"the first program: {ends}): {differing} differ{noted}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
