#!/usr/bin/env python3
"""Every example in README.md and doc/kutsel.1, run against the built program, and every one true.

The displayed examples are found in the two files themselves: README's indented and fenced code
blocks, and the manual's .nf/.fi and .EX/.EE blocks with their roff escapes undone. Each runs in
a fresh folder holding the files it names, built here as the text describes them, with the
program first on PATH as `kutsel`, standard input at its end and a minimal environment:

- a session (`$ command` lines, `> ` continuations, output lines) runs its commands in order in
  one bash on a pseudo-terminal, as a reader's shell would, and what each prints must be the
  lines shown (trailing white space aside);
- a block of plain commands runs as a bash script (errexit, pipefail) and must exit 0, and do
  what SCRIPT_CHECKS says its text promises;
- a data block (a cut list, message lines, a chunk listing) is not run; where the text says a
  command prints it, it is that command's expected output (OUTPUT_OF), and a cut-list sample
  is read by a dry run in its form (SAMPLES).

Every inline `kutsel ...` of the two texts runs too, at least to show that the command line is
no slip (no pointer to --help), and that nothing dies of a signal; INLINE_CHECKS asks more where
the text says what the command does. The examples left out are in NOT_RUN, each with its
reason; a table row that matches no example fails the test, so the tables follow the docs.
Inline commands of other programs (the build, install and package steps, the bench/ and fuzz/
scripts, the sox and ffmpeg lines the comparisons quote) are not run: CI and the benchmarks run
them. `--list` prints every example and what is done with it.

Usage: examples_test.py KUTSEL SOURCE_DIR [--list]
Exit status 0, 1 on any failure, 77 (skipped) when a tool an example needs is missing and
nothing failed."""
import concurrent.futures
import fcntl
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

SKIP = 77
CHILD_SECONDS = 60
CHILD_FILE_BYTES = 256 << 20  # the field recorder's take is 86 MB, sparse
OPTIONAL_TOOLS = ["ffmpeg", "ffprobe", "iconv", "cmp", "find", "xargs", "grep", "head"]


# ---------------------------------------------------------------------------------------------
# Reading the examples out of the two texts


class Block:
    """A displayed block: where it is, its lines as a reader sees them, and the prose after it."""

    def __init__(self, doc, line, lines, after=""):
        self.doc, self.line, self.lines, self.after = doc, line, lines, after
        self.span = None  # README: the lines it takes, first and past the last

    @property
    def where(self):
        return "%s:%d" % (self.doc, self.line)

    @property
    def text(self):
        return "\n".join(self.lines)


def readme_blocks(text):
    """README's fenced blocks and its indented blocks: four spaces after a blank line, unless
    the text before the blank line is a list item's, which such lines continue."""
    lines = text.split("\n")
    blocks, i = [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            blocks.append(Block("README.md", i + 2, lines[i + 1:j], paragraph_after(lines, j + 1)))
            blocks[-1].span = (i, j + 1)
            i = j + 1
            continue
        if line.startswith("    ") and line.strip() and i > 0 and not lines[i - 1].strip() \
                and not in_list_item(lines, i):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                j += 1
            while not lines[j - 1].strip():
                j -= 1
            blocks.append(Block("README.md", i + 1, [l[4:] for l in lines[i:j]],
                                paragraph_after(lines, j)))
            blocks[-1].span = (i, j)
            i = j
            continue
        i += 1
    return blocks


def in_list_item(lines, i):
    before = i - 1
    while before >= 0 and not lines[before].strip():
        before -= 1
    return before >= 0 and bool(re.match(r"( {1,3}\S| *([-*+]|\d+\.) )", lines[before]))


def paragraph_after(lines, start):
    while start < len(lines) and not lines[start].strip():
        start += 1
    end = start
    while end < len(lines) and lines[end].strip():
        end += 1
    return " ".join(lines[start:end])


def readme_inline(text):
    """Every code span of README's prose (outside its code blocks), a span broken over two
    lines joined by a space."""
    prose = text.split("\n")
    for block in readme_blocks(text):
        first, end = block.span
        prose[first:end] = [""] * (end - first)
    spans = []
    for paragraph in re.split(r"\n\s*\n", "\n".join(prose)):
        spans += re.findall(r"`([^`]+)`", paragraph.replace("\n", " "))
    return spans


ROFF_NAMED = {"dq": '"', "aq": "'", "mu": "×", "mi": "−", "bu": "•", "em": "—", "rs": "\\"}


def unroff(text):
    """A roff line as it reads: escapes undone, fonts dropped."""
    def escape(match):
        code = match.group(1)
        if code.startswith("("):
            return ROFF_NAMED.get(code[1:], "?")
        if code.startswith("f"):
            return ""
        return {"-": "-", "e": "\\", "\\": "\\", "&": "", "|": "", "%": "", "~": " ",
                " ": " ", "^": ""}.get(code, code)
    return re.sub(r"\\(\(..|f\(..|f.|.)", escape, text)


def manual_blocks(text):
    """The manual's no-fill (.nf/.fi) and example (.EX/.EE) blocks, requests inside dropped."""
    lines = text.split("\n")
    blocks, i = [], 0
    while i < len(lines):
        if lines[i] in (".nf", ".EX"):
            end = ".fi" if lines[i] == ".nf" else ".EE"
            j = i + 1
            while lines[j] != end:
                j += 1
            shown = [unroff(l) for l in lines[i + 1:j] if not l.startswith(".")]
            blocks.append(Block("doc/kutsel.1", i + 2, shown, manual_text_after(lines, j + 1)))
            i = j + 1
            continue
        i += 1
    return blocks


def manual_text_after(lines, start):
    words = []
    for line in lines[start:start + 12]:
        if line in (".nf", ".EX") or line.startswith(".SH") or line.startswith(".SS"):
            break
        words.append(unroff(re.sub(r"^\.[A-Z]+ ?", "", line)).replace('"', ""))
    return " ".join(w for w in words if w)


def roff_arguments(rest):
    return [a if a[:1] != '"' else a[1:-1] for a in re.findall(r'"[^"]*"|\S+', rest)]


def manual_inline(text):
    """The bold words of the manual's prose: each font macro's bold arguments (a .B line's words
    together) and each \\fB...\\fP run, outside the no-fill blocks."""
    found, nofill = [], False
    for line in text.split("\n"):
        if line in (".nf", ".EX"):
            nofill = True
        elif line in (".fi", ".EE"):
            nofill = False
        if nofill:
            continue
        macro = re.match(r"\.(B|BR|RB|BI|IB)\s+(.*)", line)
        if macro:
            name, arguments = macro.group(1), roff_arguments(macro.group(2))
            if name == "B":
                found.append(unroff(" ".join(arguments)))
            else:
                first_bold = 0 if name[0] == "B" else 1
                found += [unroff(a) for a in arguments[first_bold::2]]
        found += [unroff(m) for m in re.findall(r"\\fB(.*?)\\f[PR]", line)]
    return found


def inline_commands(spans):
    """The spans that are kutsel command lines (an environment assignment may go first)."""
    return [s for s in spans if re.match(r"(\w+=\S*\s+)*kutsel(\s|$)", s)]


# ---------------------------------------------------------------------------------------------
# Fixtures: every file an example names, built from a few bytes as its text describes it


def chunk(name, body):
    return name + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wave(rate, channels, bits, seconds, tag=1, before=(), between=(), audio=None, fmt_extra=b""):
    """A WAVE file from its fields; `before` and `between` are chunks put before the format
    chunk and between it and the data chunk."""
    frame = channels * bits // 8
    if audio is None:
        audio = bytes((i * 7 + i // 251) % 256 for i in range(int(seconds * rate) * frame))
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * frame, frame, bits) + fmt_extra
    body = b"WAVE" + b"".join(before) + chunk(b"fmt ", fmt) + b"".join(between)
    body += chunk(b"data", audio)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def song(seconds=6, rate=100):
    """The song of the examples: 16-bit stereo, one rate and length."""
    return wave(rate, 2, 16, seconds)


def song_with_list_chunk():
    """A second of 44.1 kHz 16-bit mono with a 26-byte LIST chunk between fmt and data."""
    info = b"INFO" + chunk(b"INAM", b"Song title".ljust(14, b"\0"))
    return wave(44100, 1, 16, 1, between=[chunk(b"LIST", info)])


class Sparse:
    """A file of its head and then zeros up to its size, the zeros a hole."""

    def __init__(self, head, size):
        self.head, self.size = head, size


class Link:
    """A symbolic link to target."""

    def __init__(self, target):
        self.target = target


def field_recording():
    """T012.wav: five minutes of 48 kHz 24-bit stereo from a recorder started at 10:00:00 (its
    TimeReference 1,728,000,000 samples), a 642-byte bext chunk and a 69-byte iXML chunk with
    the scene and take before the format chunk, the audio silent and sparse."""
    history = b"A=PCM,F=48000,W=24,M=stereo,T=recorder\r\n"
    bext = (b"Scene 12 take 3".ljust(256, b"\0") + b"recorder".ljust(32, b"\0") + bytes(32)
            + b"2026-12-24" + b"10:00:00" + struct.pack("<IIH", 1728000000, 0, 2)
            + bytes(64) + bytes(10) + bytes(180) + history).ljust(642, b"\0")
    ixml = b"<BWFXML><SCENE>12</SCENE><TAKE>3</TAKE><NOTE>good</NOTE></BWFXML>".ljust(69)
    audio_bytes = 300 * 48000 * 6
    fmt = struct.pack("<HHIIHH", 1, 2, 48000, 288000, 6, 24)
    head = b"WAVE" + chunk(b"bext", bext) + chunk(b"iXML", ixml) + chunk(b"fmt ", fmt)
    head = b"RIFF" + struct.pack("<I", len(head) + 8 + audio_bytes) + head
    head += b"data" + struct.pack("<I", audio_bytes)
    return Sparse(head, len(head) + audio_bytes)


def libaudiofile_mulaw():
    """mu-law as libaudiofile writes it: tag 0x101, an 18-byte format chunk and a fact chunk,
    so that the audio begins at offset 58."""
    audio = bytes(range(256)) * 32
    return wave(8000, 1, 8, 0, tag=0x101, fmt_extra=b"\0\0", audio=audio,
                between=[chunk(b"fact", struct.pack("<I", len(audio)))])


def ima_adpcm_header():
    """44.1 kHz mono IMA ADPCM as ffmpeg writes it with -b:a 177000: blocks of 1024 bytes of
    2041 samples, byteRate 22125."""
    fmt = struct.pack("<HHIIHHHH", 0x11, 1, 44100, 22125, 1024, 4, 2, 2041)
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", bytes(1024 * 40))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def expected_c_locale_run():
    """What `kutsel song.wav < /dev/null` prints for the song's list in the C locale, encoded
    by Python's own cp932 codec."""
    echo = "".join("cFrom = %s\ncTo = %s\n" % tuple(span.split(","))
                   for span in GENERIC_LIST.split())
    return (echo + "wav切り貼りが終了しました。\nPress Enter Key.\n").encode("cp932")


GENERIC_LIST = "0,1.5\n4,5\n2.25,3\n0,0.5\n"
INTERVIEW_LABELS = ("0.000000\t4.250000\tgreeting\n4.250000\t9.500000\tquestion 1\n"
                    "9.500000\t20.000000\tanswer: the long one\n")
SRT_TALK = "1\n00:00:01,500 --> 00:00:04,000\nHello, and welcome.\n"

# Each name an example may give, and its file.
NAMED_FILES = {
    "song.wav": lambda text: song(),
    "song.ktl": lambda text: GENERIC_LIST,
    "song_kt.wav": lambda text: song(1),
    "sym.wav": lambda text: Link("song.wav"),
    "-x.wav": lambda text: song(), "-x.ktl": lambda text: GENERIC_LIST,
    "talk.wav": lambda text: song(), "talk.srt": lambda text: SRT_TALK,
    "cuts.ktl": lambda text: "# the intro\n0,1.5\n# the end\n4,6\n",
    "T012.wav": lambda text: field_recording(),
    "passes.ktl": lambda text: "83.2,95.7\n140,171.5\n230.25,262\n",
    "interview.wav": lambda text: wave(48000, 1, 16, 20),
    "interview.txt": lambda text: INTERVIEW_LABELS,
    "take.wav": lambda text: wave(44100, 2, 16, 62),
    "take.ktl": lambda text: "12.48,13.02\n40.1,40.6\n51.25,51.9\n",
    "in.wav": lambda text: libaudiofile_mulaw() if "mulaw" in text else wave(44100, 1, 16, 1),
    "expected.txt": lambda text: expected_c_locale_run(),
}
# Where an example names no file but a folder's worth (`*.wav`, find): a song and its list, the
# output of an earlier pass, and a recorder's upper-case take.
FOLDER_FILES = {"song.wav": song(), "song.ktl": GENERIC_LIST, "song_kt.wav": song(1),
                "ZOOM0001.WAV": song(2), "ZOOM0001.ktl": "0,1\n"}


def names_in(text):
    """The names the text gives, and the cut list beside each wav it gives."""
    named = [n for n in NAMED_FILES if re.search(r"(?<![\w.-])%s(?![\w.])" % re.escape(n), text)]
    return named + [n[:-4] + ".ktl" for n in named
                    if n.endswith(".wav") and n[:-4] + ".ktl" in NAMED_FILES]


def make_fixtures(folder, text, files=None):
    """Writes into folder every file the example's text names, then the example's own `files`
    (a name and its bytes, text, a Sparse file, a Link, a maker of one of these, or None for no
    file), which win."""
    wanted = {}
    if re.search(r"\*|find \.", text):
        wanted.update(FOLDER_FILES)
    for name in names_in(text):
        wanted[name] = NAMED_FILES[name]
    wanted.update(files or {})
    for name, content in wanted.items():
        if callable(content):
            content = content(text)
        path = os.path.join(folder, name)
        if content is None:
            continue
        if isinstance(content, Link):
            os.symlink(content.target, path)
            continue
        with open(path, "wb") as out:
            if isinstance(content, Sparse):
                out.write(content.head)
                out.truncate(content.size)
            else:
                out.write(content.encode() if isinstance(content, str) else content)


# ---------------------------------------------------------------------------------------------
# Running an example


class Run:
    """One run of an example: its folder, exit status and what it printed."""

    def __init__(self, folder, code, out, err=""):
        self.folder, self.code, self.out, self.err = folder, code, out, err

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class Runner:
    def __init__(self, kutsel):
        self.root = tempfile.mkdtemp(prefix="kutsel-examples-")
        bindir = os.path.join(self.root, "bin")
        os.mkdir(bindir)
        os.symlink(os.path.abspath(kutsel), os.path.join(bindir, "kutsel"))
        self.env = {"PATH": bindir + ":/usr/local/bin:/usr/bin:/bin",
                    "HOME": os.path.join(self.root, "home"), "LANG": "C.UTF-8"}
        os.mkdir(self.env["HOME"])
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def missing_tools(self, text):
        return [t for t in OPTIONAL_TOOLS if re.search(r"(?<![\w.-])%s(?![\w.-])" % t, text)
                and shutil.which(t, path=self.env["PATH"]) is None]

    def folder(self, text, files=None):
        folder = tempfile.mkdtemp(prefix="example-", dir=self.root)
        make_fixtures(folder, text, files)
        return folder

    def start(self, script, folder, stdout, stderr):
        """bash on the script, in a session of its own so that a run past its time is ended
        with every process it started."""
        return subprocess.Popen(["bash", script], cwd=folder, env=self.env,
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                start_new_session=True)

    def script(self, text, files=None, errexit=True):
        """Runs text as a bash script in a fresh folder: returns its Run."""
        folder = self.folder(text, files)
        script = folder + ".sh"
        with open(script, "w") as f:
            f.write(("set -eo pipefail\n" if errexit else "") + text + "\n")
        child = self.start(script, folder, subprocess.PIPE, subprocess.PIPE)
        try:
            out, err = child.communicate(timeout=CHILD_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
            raise
        return Run(folder, child.returncode, out.decode("utf-8", "replace"),
                   err.decode("utf-8", "replace"))

    def session(self, commands, files=None):
        """Runs the commands in one bash whose standard output and error are one pseudo-terminal
        of 80 columns, as a reader's; returns the Run and what each command printed."""
        text = "\n".join(commands)
        folder = self.folder(text, files)
        script = folder + ".sh"
        with open(script, "w") as f:
            for i, command in enumerate(commands):
                f.write("printf '\\036%d\\n'\n%s\n" % (i, command))
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        child = self.start(script, folder, slave, slave)
        os.close(slave)
        shown, deadline = b"", time.monotonic() + CHILD_SECONDS
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 1)
            if not ready:
                if child.poll() is not None:
                    break
                continue
            try:
                piece = os.read(master, 65536)
            except OSError:  # EIO: every writer has closed the terminal
                break
            if not piece:
                break
            shown += piece
        os.close(master)
        if child.poll() is None and time.monotonic() >= deadline:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            raise subprocess.TimeoutExpired("the session", CHILD_SECONDS)
        code = child.wait()
        text = shown.decode("utf-8", "replace").replace("\r\n", "\n")
        printed = text.split("\x1e")[1:]
        outputs = [p.split("\n", 1)[1] if "\n" in p else "" for p in printed]
        return Run(folder, code, text), outputs


# ---------------------------------------------------------------------------------------------
# What the examples' outputs must hold


def riff_chunks(data):
    """A WAVE file's chunks in order, as (id, body); a size past the file runs to its end."""
    found, at = [], 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        found.append((name.decode("latin-1"), data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return found


def wave_format(data):
    fmt = dict(riff_chunks(data))["fmt "]
    tag, channels, rate, byte_rate, block_align, bits = struct.unpack("<HHIIHH", fmt[:16])
    return {"tag": tag, "channels": channels, "rate": rate, "byte_rate": byte_rate,
            "block_align": block_align, "bits": bits, "fmt": fmt}


def time_reference(data):
    bext = dict(riff_chunks(data))["bext"]
    low, high = struct.unpack("<II", bext[338:346])
    return low | high << 32


def lines_of(text):
    lines = [l.rstrip() for l in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def in_order(wanted, lines):
    """Whether every wanted line is among lines, in the same order."""
    rest = iter(lines)
    return all(any(w == l for l in rest) for w in wanted)


def expect(condition, problem):
    return None if condition else problem


def frames_of(run, name):
    data = run.read(name)
    return len(dict(riff_chunks(data))["data"]) // wave_format(data)["block_align"]


def mulaw_copied(run):
    fmt, out = wave_format(run.read("out.wav")), run.read("out.wav")
    return expect((fmt["tag"], fmt["rate"], fmt["channels"]) == (7, 8000, 1)
                  and dict(riff_chunks(out))["data"] == run.read("in.wav")[58:],
                  "out.wav is not the input's G.711 bytes as 8 kHz mono mu-law")


def adpcm_rate_given(run):
    out = run.read("out.wav")
    fmt = wave_format(out)
    samples_per_block = struct.unpack("<H", fmt["fmt"][18:20])[0]
    exact = 8 * fmt["rate"] * fmt["block_align"] / samples_per_block
    return expect(fmt["tag"] == 0x11 and fmt["byte_rate"] * 8 == 177000
                  and abs(177000 - exact) < 0.001 * exact
                  and [c for c, _ in riff_chunks(out)] == ["fmt ", "data"],
                  "out.wav is not plain IMA ADPCM whose byteRate is the codec's (%r, %.0f)"
                  % (fmt, exact))


def passages_placed(run, names):
    """The field recorder's three passages, each at its own place on the day's timecode, the
    take's notes kept and one line of this build's coding history more."""
    wanted = [1731993600, 1734720000, 1739052000]
    got = [time_reference(run.read(n)) for n in names]
    problems = [expect(got == wanted, "TimeReferences %r, not %r" % (got, wanted))]
    for name in names:
        chunks = dict(riff_chunks(run.read(name)))
        problems.append(expect(b"<TAKE>3</TAKE>" in chunks.get("iXML", b"")
                               and b"T=kutsel " + VERSION.encode() + b"\r\n" in chunks["bext"],
                               name + " lacks the take's iXML or its coding history line"))
    return next((p for p in problems if p), None)


def clips_listed(run):
    names = sorted(os.listdir(run.path("clips")))
    wanted = ["interview_kt_001_greeting.wav", "interview_kt_002_question 1.wav",
              "interview_kt_003_answer_ the long one.wav", "metadata.jsonl"]
    first = json.loads(run.read("clips/metadata.jsonl").split(b"\n")[0])
    return (expect(names == wanted, "clips holds %r" % names)
            or expect(first["file_name"] == wanted[0] and first["frames"] == 204000,
                      "the manifest's first entry is %r" % first))


def take_without_coughs(run):
    return expect(frames_of(run, "take_kt.wav") == round(60.31 * 44100),
                  "take_kt.wav holds %d frames, not 60.31 s" % frames_of(run, "take_kt.wav"))


def earlier_outputs_left_alone(run):
    return expect("●ファイル：song_kt.wav" not in run.out and os.path.exists(
        run.path("ZOOM0001_kt.wav")), "an earlier output was named, or ZOOM0001.WAV not cut")


# The displayed examples that are not run, each with its reason; the key is a piece of the block.
NOT_RUN = {
    "cmake -S . -B build -DKUTSEL_TESTS=OFF": "the build; CI runs it",
    "ctest --test-dir build --output-on-failure": "the build and the tests; CI runs them",
    "cmake -S . -B build-win": "the Windows cross build and its tests; CI runs them",
    "-DKUTSEL_WINDOWS_BUILD=": "configures the build; CI runs it",
    "kutsel.exe\" --skip-chunks": "a Windows shortcut's Target line",
    "kutsel song.wav < NUL": "cmd.exe commands (NUL)",
    "@echo off": "a Windows batch file",
}

# Data blocks that are what a command prints: the command, the files it needs beyond those it
# names, which stream, whether the block is that stream whole or lines of it in order, and the
# exit status.
OUTPUT_OF = {
    "song.ktl:1: ※カンマのない行が": dict(
        command="kutsel -y song.wav", files={"song.ktl": "5\n,5\n"}, stream="err",
        whole=True),
    "入力のwavファイル「sym.wav」と同じファイルです": dict(
        command="kutsel -y -c song.ktl -o song.wav sym.wav", stream="err", whole=True,
        status=1),
    "「LIST」チャンクがfmtとdataの間にあります": dict(
        command="kutsel -y song.wav", files={"song.wav": song_with_list_chunk()},
        stream="err", whole=True, status=2),
    "読み飛ばし：「LIST」チャンク、位置 36": dict(
        command="kutsel -n -s song.wav",
        files={"song.wav": song_with_list_chunk(), "song.ktl": "0,0.5\n"}),
    "3行目：開始 50000フレーム（500秒）": dict(command="kutsel -n song.wav", status=3,
                                         files="the dry run's"),
    "残す部分 2：開始 574182フレーム": dict(command="kutsel -n --invert take.wav"),
    "書き換え：「bext」チャンク、位置 12": dict(
        command="kutsel -n -k -c pass1.ktl T012.wav", files={"pass1.ktl": "83.2,95.7\n"}),
    "song_kt.wav: ※前回の出力とみて": dict(
        command="kutsel -y song.wav song_kt.wav", stream="err", whole=True),
}

# Cut-list samples: each is read in its form by a dry run, long enough an input that every
# span lies in the audio; the exit status and the labels the plan shows.
LONG_SONG = song(1300)
SAMPLES = {
    "0,30\n62.5,65\n1:02,1:04.5": dict(form="ktl", labels=[None] * 3),
    "1.500000\t3.250000\tintro, take 2": dict(form="ktl", labels=["intro, take 2",
                                                                    "point label"], status=3),
    "1\n00:00:01,500 --> 00:00:04,000": dict(form="srt", labels=["Hello, and welcome."]),
    "WEBVTT\n\n00:01.500": dict(form="vtt", labels=["Hello, and welcome."]),
    'FILE "album.wav" WAVE': dict(form="cue", labels=[None], input="album.wav"),
    ",56.9568,First segment": dict(form="csv", labels=["First segment", "Second, quoted",
                                                         "Last segment"]),
    "song-0001 song 0.50 4.25": dict(form="kaldi", labels=["song-0001", "song-0002",
                                                             "song-0003"], list="segments"),
}
# A README block that shows two files side by side in two columns.
SIDE_BY_SIDE = ["1                                   FILE"]

# More than exit 0 that a script's text says it does.
SCRIPT_CHECKS = {
    "tail -c +59 in.wav": mulaw_copied,
    "-c:a adpcm_ima_wav -b:a 177000": adpcm_rate_given,
    "kutsel !(*_kt).wav": earlier_outputs_left_alone,
    "echo \"$failed failed\"": lambda run: (
        expect(lines_of(run.out)[-1:] == ["0 failed"], "it did not count 0 failed")
        or earlier_outputs_left_alone(run)),
    "xargs -0 -P 4": lambda run: expect(os.path.exists(run.path("ZOOM0001_kt.wav")),
                                        "ZOOM0001.WAV was not cut"),
    "for span in 83.2,95.7": lambda run: passages_placed(
        run, ["T012_1.wav", "T012_2.wav", "T012_3.wav"]),
    "-m clips/metadata.jsonl -c interview.txt": clips_listed,
    "kutsel --invert take.wav": take_without_coughs,
    "kutsel *.wav < /dev/null": lambda run: expect(
        "●ファイル：song.wav" in run.out and
        "song_kt.wav: ※前回の出力とみて、飛ばしました。" in run.err,
        "no file line for song.wav, or song_kt.wav not passed over"),
}


def no_clobber_twice(runner, command):
    run = runner.script(command + "\nstat -c %Y:%s song_kt_001.wav > first\nsleep 1.1\n"
                        + command + "\nstat -c %Y:%s song_kt_001.wav > second\n")
    return (expect(run.code == 0, "exit status %d" % run.code)
            or expect(run.read("first") == run.read("second"), "the second run wrote again")
            or expect("--no-clobber" in run.err, "no note of what was there already"))


def option_names(help_text):
    return [re.split(r"\s{2,}", l.strip())[0] for l in lines_of(help_text) if l.startswith("  -")]


def same_options_in_english(runner, command):
    english, japanese = runner.script(command), runner.script("kutsel --help")
    return (expect(english.code == 0 and "wav" in english.out and not re.search(
        "[\u3000-\u9fff]", english.out), "the help is not in English:\n" + indent(english.out))
            or expect(option_names(english.out) == option_names(japanese.out) != [],
                      "the English help lists %r" % option_names(english.out)))


def inline_checks():
    """Inline spans of the texts and what the text says of them: the command to run (the span
    itself unless given), the files, the exit status, lines its standard output (out) or error
    (err) must hold ("%(span)s" the span), files present or absent after it, or a check."""
    return {
        "kutsel song.wav -n": dict(out=["--frames=truncate"], absent=["song_kt.wav"]),
        "kutsel -- -x.wav": dict(status=0, present=["-x_kt.wav"]),
        "kutsel ./-x.wav": dict(status=0, present=["-x_kt.wav"]),
        "kutsel -- -h": dict(status=0, files={"-h.wav": song(), "-h.ktl": GENERIC_LIST},
                             present=["-h_kt.wav"]),
        "kutsel -y -o - song.wav | ffmpeg -i - song.flac": dict(status=0, present=["song.flac"]),
        "kutsel *.wav": dict(status=0, out=["●ファイル：song.wav"]),
        "kutsel -c talk.srt talk.wav": dict(status=0, present=["talk_kt.wav"]),
        "kutsel -n song.wav": dict(status=0, absent=["song_kt.wav"]),
        "kutsel song.wav | head -c 10": dict(
            run="kutsel song.wav | head -c 10; exit ${PIPESTATUS[0]}", status=0,
            present=["song_kt.wav"]),
        "kutsel -c song.ktl -o song.wav sym.wav": dict(
            status=1, out=["出力ファイルが開けませんでした。"],
            check=lambda run: expect(run.read("song.wav") == song(), "song.wav changed")),
        "kutsel song.wav | grep 終了": dict(status=0),
        "kutsel -y -k --split -m takes.csv -c passes.ktl T012.wav": dict(
            status=0, check=lambda run: passages_placed(
                run, ["T012_kt_001.wav", "T012_kt_002.wav", "T012_kt_003.wav"]) or expect(
                [l.split(",")[-1] for l in lines_of(run.read("takes.csv").decode())[1:]]
                == ["1731993600", "1734720000", "1739052000"], "takes.csv's time references")),
        "kutsel --no-clobber --split *.wav": dict(custom=no_clobber_twice),
        "kutsel -n --invert take.wav": dict(status=0, check=lambda run: expect(
            len([l for l in lines_of(run.out) if l.startswith("残す部分")]) == 4
            and lines_of(run.out)[-5].startswith("残す部分 1：")
            and "3行目" in lines_of(run.out)[-6], "not four pieces kept after the spans' lines")),
        "kutsel --invert take.wav": dict(status=0, check=take_without_coughs),
        "kutsel --version": dict(status=0, out=["kutsel " + VERSION]),
        "LANGUAGE=en kutsel --help": dict(status=0, custom=same_options_in_english),
        # What the text says a command prints.
        "残す部分 1：開始 0フレーム（0秒）、長さ 550368フレーム（12.48秒）、2201472バイト": dict(
            run="kutsel -n --invert take.wav", status=0, out=["%(span)s"]),
        "1行目：開始 10ブロック（0.462825秒）、長さ 21ブロック（0.971932秒）": dict(
            run="kutsel -n ima.wav", files={"ima.wav": ima_adpcm_header(), "ima.ktl": "0.5,1.5\n"},
            status=0, out=["%(span)s"]),
        "ファイル：clips/interview_kt_001_greeting.wav、408044バイト": dict(
            run="mkdir clips && kutsel -n --split -o clips -m clips/metadata.jsonl"
                " -c interview.txt interview.wav", status=0, out=["%(span)s"]),
        "一覧ファイル：clips/metadata.jsonl": dict(
            run="mkdir clips && kutsel -n --split -o clips -m clips/metadata.jsonl"
                " -c interview.txt interview.wav", status=0, out=["%(span)s"]),
        "kutsel: /dev/full: No space left on device": dict(
            run="kutsel -y -o /dev/full song.wav", status=1, err=["%(span)s"]),
        "kutsel: song.ktl: No such file or directory": dict(
            run="kutsel -y song.wav", files={"song.ktl": None}, status=1, err=["%(span)s"]),
        "kutsel " + VERSION: dict(run="kutsel --version", status=0, out=["%(span)s"]),
        "-c <(grep -v '^#' cuts.ktl)": dict(
            run="kutsel -y -c <(grep -v '^#' cuts.ktl) song.wav", status=0,
            present=["song_kt.wav"]),
    }


def dry_run_files(block):
    """The dry run's song and list, as the text after it gives them: "(for the lines `A`, `B`
    ... and a 6-second 100 Hz 16-bit stereo song)"."""
    told = re.search(r"for the lines (.*?) and an? (\d+)-second (\d+) Hz (\d+)-bit "
                     r"(mono|stereo) song", block.after)
    if not told:
        raise ValueError("the text after the dry run does not say its list and its song")
    lines = [l.replace("<TAB>", "\t") for l in re.findall(r"`([^`]*)`", told.group(1))]
    seconds, rate, bits = int(told.group(2)), int(told.group(3)), int(told.group(4))
    channels = 1 if told.group(5) == "mono" else 2
    return {"song.wav": wave(rate, channels, bits, seconds), "song.ktl": "\n".join(lines) + "\n"}


# Sessions whose files the text around them describes.
SESSION_FILES = {"$ kutsel -n song.wav\n": dry_run_files}

GLOSS = re.compile(r"\s{2,}[A-Za-z(][ -~]*$")


def without_glosses(lines):
    """The manual's usage and option listings without the English glosses on their right and
    on lines of their own."""
    kept = []
    for line in lines:
        bare = GLOSS.sub("", line).rstrip()
        if bare or not line.strip():
            kept.append(bare)
    return kept


# ---------------------------------------------------------------------------------------------
# The run of every example


def session_parts(block):
    """A session's commands (a `$ ` line and its `> ` continuations) and the lines each shows."""
    parts = []
    for line in block.lines:
        if line.startswith("$ "):
            parts.append([line[2:], []])
        elif line.startswith("> ") and parts and not parts[-1][1]:
            parts[-1][0] += "\n" + line[2:]
        else:
            parts[-1][1].append(line.rstrip())
    return parts


def is_commands(block, runner):
    words = block.lines[0].split()
    while words and re.match(r"\w+=", words[0]) and len(words) > 1:
        words.pop(0)
    first = words[0] if words else ""
    return bool(re.match(r"\w+=", first)) or first in ("for", "while", "shopt", "if") or (
        shutil.which(first, path=runner.env["PATH"]) is not None)


def side_by_side(block):
    """The two files a block shows in two columns, each group of lines split at the column
    where the right-hand file starts on its first line."""
    groups, group = [], []
    for line in block.lines + [""]:
        if line.strip():
            group.append(line)
        elif group:
            groups.append(group)
            group = []
    halves = []
    for group in groups:
        column = re.search(r"\S\s{3,}", group[0]).end()
        for side in (0, 1):
            shown = [(l[:column] if side == 0 else l[column:]).rstrip() for l in group]
            halves.append(Block(block.doc, block.line, shown))
    return halves


def run_session(runner, block):
    parts = session_parts(block)
    files = next((make(block) for key, make in SESSION_FILES.items() if key in block.text + "\n"),
                 None)
    run, printed = runner.session([c for c, _ in parts], files)
    problems = []
    for (command, shown), got in zip(parts, printed + [""] * len(parts)):
        if lines_of("\n".join(shown)) != lines_of(got):
            problems.append("`%s` printed\n%s\ninstead of\n%s" % (
                command, indent(got), indent("\n".join(shown))))
    return problems


def indent(text):
    return "\n".join("    | " + l for l in lines_of(text)) or "    | (nothing)"


def run_script(runner, block, text=None):
    text = text or block.text
    run = runner.script(text)
    if run.code != 0:
        return ["exit status %d\n%s" % (run.code, indent(run.out + run.err))]
    check = next((c for key, c in SCRIPT_CHECKS.items() if key in text), None)
    problem = check(run) if check else None
    return [problem] if problem else []


def run_output_of(runner, block, told):
    files = told.get("files")
    if files == "the dry run's":
        files = dry_run_files(next(b for b in ALL_BLOCKS if "$ kutsel -n song.wav" in b.text))
    run = runner.script(told["command"], files, errexit=False)
    stream = run.err if told.get("stream") == "err" else run.out
    shown = lines_of(block.text)
    matches = (lines_of(stream) == shown) if told.get("whole") else in_order(shown, lines_of(stream))
    problems = []
    if run.code != told.get("status", 0):
        problems.append("`%s` exited %d" % (told["command"], run.code))
    if not matches:
        problems.append("`%s` printed\n%s\nwhere the text shows\n%s" % (
            told["command"], indent(stream), indent(block.text)))
    return problems


def run_sample(runner, block, told):
    name = told.get("list", "sample." + told["form"])
    song_name = told.get("input", "song.wav")
    command = "kutsel -n --list-format=%s -c %s %s" % (told["form"], name, song_name)
    run = runner.script(command, {name: block.text + "\n", song_name: LONG_SONG}, errexit=False)
    plan = [l for l in lines_of(run.out) if re.match(r"\d+行目：", l)]
    labels = [(re.findall(r"ラベル「(.*)」$", l) or [None])[0] for l in plan]
    if run.code != told.get("status", 0) or labels != told["labels"]:
        return ["read as %s, exit %d, labels %r\n%s" % (told["form"], run.code, labels,
                                                       indent(run.out + run.err))]
    return []


def run_usage(runner, block):
    """The usage text is what no argument and --help print, the options what --help adds; the
    usage block's job checks both."""
    usage = next(b for b in ALL_BLOCKS if b.lines[0].startswith("kutsel - "))
    options = next(b for b in ALL_BLOCKS if b.lines[0].startswith("●オプション"))
    if block is not usage:
        return []
    help_lines = lines_of(runner.script("kutsel --help").out)
    bare_lines = lines_of(runner.script("kutsel").out)
    usage_lines = without_glosses(usage.lines)
    wanted = usage_lines + [""] + without_glosses(options.lines)
    problems = []
    if help_lines != wanted:
        problems.append("`kutsel --help` printed\n%s\nwhere the manual shows\n%s" % (
            indent("\n".join(help_lines)), indent("\n".join(wanted))))
    if bare_lines[:len(usage_lines)] != usage_lines:
        problems.append("`kutsel` printed\n%s" % indent("\n".join(bare_lines)))
    return problems


def run_inline(runner, span, told):
    command = told.get("run", span)
    if "custom" in told:
        problem = told["custom"](runner, command)
        return [problem] if problem else []
    run = runner.script(command, told.get("files"), errexit=False)
    problems = []
    if "kutsel --help" in run.err:
        problems.append("a slip on the command line:\n" + indent(run.err))
    if run.code < 0 or run.code >= 128:
        problems.append("ended by a signal (status %d)" % run.code)
    if "status" in told and run.code != told["status"]:
        problems.append("exit status %d, not %d\n%s" % (run.code, told["status"],
                                                        indent(run.out + run.err)))
    for stream, printed in (("out", run.out), ("err", run.err)):
        for wanted in told.get(stream, []):
            wanted = wanted.replace("%(span)s", span)
            if wanted not in lines_of(printed):
                problems.append("no line `%s` on standard %s:\n%s" % (
                    wanted, "output" if stream == "out" else "error", indent(printed)))
    for name in told.get("present", []):
        if not os.path.exists(run.path(name)):
            problems.append(name + " was not written")
    for name in told.get("absent", []):
        if os.path.exists(run.path(name)):
            problems.append(name + " was written")
    if "check" in told and not problems:
        problem = told["check"](run)
        if problem:
            problems.append(problem)
    return problems


def matching(table, text):
    return [key for key in table if key in text]


def plan(runner, blocks, spans):
    """Each example with what is done with it: (where, what, a job returning its problems, or
    the reason it is not run)."""
    jobs, used = [], set()
    for block in blocks:
        text = block.text
        keys = {name: matching(table, text) for name, table in (
            ("not run", NOT_RUN), ("output", OUTPUT_OF), ("sample", SAMPLES))}
        for found in keys.values():
            used.update(found)
        missing = runner.missing_tools(text)
        if keys["not run"]:
            jobs.append((block.where, "not run", NOT_RUN[keys["not run"][0]]))
        elif any(l.startswith("$ ") for l in block.lines) and missing:
            jobs.append((block.where, "session", "skip: %s not installed" % ", ".join(missing)))
        elif any(l.startswith("$ ") for l in block.lines):
            jobs.append((block.where, "session", lambda b=block: run_session(runner, b)))
        elif keys["output"]:
            told = OUTPUT_OF[keys["output"][0]]
            jobs.append((block.where, "output of `%s`" % told["command"],
                         lambda b=block, t=told: run_output_of(runner, b, t)))
        elif keys["sample"]:
            told = SAMPLES[keys["sample"][0]]
            jobs.append((block.where, "%s sample" % told["form"],
                         lambda b=block, t=told: run_sample(runner, b, t)))
        elif block.lines[0].startswith(("kutsel - ", "●オプション")):
            jobs.append((block.where, "output of `kutsel --help`",
                         lambda b=block: run_usage(runner, b)))
        elif is_commands(block, runner):
            used.update(matching(SCRIPT_CHECKS, text))
            if missing:
                jobs.append((block.where, "script", "skip: %s not installed" % ", ".join(missing)))
            else:
                jobs.append((block.where, "script", lambda b=block: run_script(runner, b)))
        else:
            jobs.append((block.where, "data", "a data block"))
    checks = inline_checks()
    seen = set()
    for where, span in spans:
        if span in seen:
            continue
        seen.add(span)
        told = checks.get(span)
        if told is None and not re.match(r"(\w+=\S*\s+)*kutsel(\s|$)", span):
            continue
        used.add(span)
        missing = runner.missing_tools(told.get("run", span) if told else span)
        if missing:
            jobs.append((where, "`%s`" % span, "skip: %s not installed" % ", ".join(missing)))
        else:
            jobs.append((where, "`%s`" % span,
                         lambda s=span, t=told or {}: run_inline(runner, s, t)))
    stale = [k for table in (NOT_RUN, OUTPUT_OF, SAMPLES, SCRIPT_CHECKS, checks)
             for k in table if k not in used]
    return jobs, stale


def attempt(job):
    """A job's problems, or the error it met as its one problem."""
    try:
        return job()
    except Exception as error:  # a fixture the text does not give, a file not written...
        return ["%s: %s" % (type(error).__name__, error)]


ALL_BLOCKS = []
VERSION = ""


def main():
    global VERSION
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    kutsel, source = sys.argv[1], sys.argv[2]
    if shutil.which("bash") is None:
        print("bash is not installed: skipped")
        return SKIP
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        VERSION = re.search(r"project\(kutsel VERSION (\S+)", f.read()).group(1)
    with open(os.path.join(source, "README.md")) as f:
        readme = f.read()
    with open(os.path.join(source, "doc", "kutsel.1")) as f:
        manual = f.read()
    blocks = []
    for block in readme_blocks(readme):
        blocks += side_by_side(block) if any(block.text.startswith(k)
                                             for k in SIDE_BY_SIDE) else [block]
    blocks += manual_blocks(manual)
    ALL_BLOCKS.extend(blocks)
    spans = [("README.md", s) for s in readme_inline(readme)]
    spans += [("doc/kutsel.1", s) for s in manual_inline(manual)]

    # Every child inherits the limit (a preexec_fn is not safe beside threads).
    resource.setrlimit(resource.RLIMIT_FSIZE, (CHILD_FILE_BYTES, CHILD_FILE_BYTES))
    runner = Runner(kutsel)
    try:
        jobs, stale = plan(runner, blocks, spans)
        failures, skipped = [], []
        for key in stale:
            failures.append("the table entry %r matches no example of the texts" % key)
        if "--list" in sys.argv:
            for where, what, job in jobs:
                print("%-18s %-40s %s" % (where, what[:40], job if isinstance(job, str) else ""))
            return 0
        runnable = [(w, what, job) for w, what, job in jobs if callable(job)]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(lambda j: (j, attempt(j[2])), runnable))
        for (where, what, _), problems in results:
            for problem in problems:
                failures.append("%s (%s): %s" % (where, what, problem))
        for where, what, job in jobs:
            if isinstance(job, str) and job.startswith("skip:"):
                skipped.append("%s (%s): %s" % (where, what, job[6:]))
        print("%d examples run, %d not run (build, Windows), %d data blocks, %d skipped" % (
            len(runnable), sum(1 for j in jobs if j[1] == "not run"),
            sum(1 for j in jobs if j[1] == "data"), len(skipped)))
        for line in skipped:
            print("skipped: " + line)
        for line in failures:
            print("FAILED: " + line)
        if failures:
            return 1
        return SKIP if skipped else 0
    finally:
        shutil.rmtree(runner.root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
