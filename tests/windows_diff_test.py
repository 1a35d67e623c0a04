#!/usr/bin/env python3
"""Runs this build's kutsel and the Windows kutsel.exe (under Wine) on the same inputs and
requires the same standard output bytes, exit status and files. Then what only Windows has:
a full Windows path as a dropped file gives it, the console's text through a terminal and
Ctrl+C in the middle of a long write.

Usage: windows_diff_test.py KUTSEL WINDOWS_BUILD_DIR SOURCE_DIR SOURCE_STAMP
WINDOWS_BUILD_DIR is what the build's KUTSEL_WINDOWS_BUILD names (tests/CMakeLists.txt).
SOURCE_STAMP is the stamp of the sources KUTSEL was built from (tests/source_stamp.cmake); the
Windows build keeps its own in WINDOWS_BUILD_DIR. Exits 77 (skipped) when there is no Windows
build, when it was built from other sources than KUTSEL, or when there is no Wine.

Every run it starts has a time limit and a file-size limit, so that a regression fails the
test and never hangs it or fills the disk.
"""
import concurrent.futures
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

linux_program, windows_build, source, linux_stamp = (os.path.abspath(a) for a in sys.argv[1:5])
# The Linux build writes the locale's encoding; Windows writes pipes and files in Shift_JIS,
# which is the C locale's text on Linux.
for variable in ("LANGUAGE", "LC_ALL", "LC_CTYPE", "LANG"):
    os.environ.pop(variable, None)
os.environ["LC_ALL"] = "C"
exe = os.path.join(windows_build, "kutsel.exe")
windows_stamp = os.path.join(windows_build, "kutsel-sources.sha256")
prefix = os.path.join(windows_build, "wineprefix")
wine_run = os.path.join(source, "tests", "wine_run.sh")
if not os.path.exists(exe):
    print(f"no kutsel.exe in {windows_build}: this test compares with the Windows cross build, "
          f"so make that first (cmake -S {source} -B {windows_build} "
          f"-DCMAKE_TOOLCHAIN_FILE={source}/cmake/mingw-w64-x86_64.cmake && "
          f"cmake --build {windows_build} -j 8; this build's -DKUTSEL_WINDOWS_BUILD names the "
          "folder), then run this build's tests again: skipped")
    sys.exit(77)


def read_stamp(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


# Comparing with a program built from other sources would pass or fail by chance.
if read_stamp(windows_stamp) is None or read_stamp(windows_stamp) != read_stamp(linux_stamp):
    print(f"kutsel.exe in {windows_build} was not built from the sources this build was "
          f"(source stamps {read_stamp(windows_stamp)} there, {read_stamp(linux_stamp)} here): "
          f"bring both up to date (cmake --build {windows_build} -j 8, and this build), then run "
          "this build's tests again: skipped")
    sys.exit(77)
if not shutil.which("prlimit"):
    print("prlimit (util-linux) is not installed, and no run here goes without limits: skipped")
    sys.exit(77)
# The wine64 package alone installs its loader only as /usr/lib/wine/wine64, off the PATH.
if not (shutil.which("wine") or shutil.which("wine64") or shutil.which("/usr/lib/wine/wine64")):
    print("neither wine nor wine64 is installed: skipped")
    sys.exit(77)


def le16(v):
    return struct.pack("<H", v)


def le32(v):
    return struct.pack("<I", v)


def wave(audio, fmt_size=16, tag=1, channels=2, rate=100, block=4, bits=16, extra=b"",
         data_size=None, riff=b"RIFF", wave_tag=b"WAVE", fmt_tag=b"fmt ", data_tag=b"data"):
    fmt = (fmt_tag + le32(fmt_size) + le16(tag) + le16(channels) + le32(rate) +
           le32(rate * block) + le16(block) + le16(bits) + extra)
    body = wave_tag + fmt + data_tag + le32(len(audio) if data_size is None else data_size)
    body += audio
    return riff + le32(len(body)) + body


AUDIO = bytes(i % 251 for i in range(2400))  # six seconds at 400 bytes a second
SONG = wave(AUDIO)


def song(ktl=b"1,2\n", wav=SONG, base="song"):
    return {base + ".wav": wav, base + ".ktl": ktl}


# name: (files, argument list, note). A file whose content is None is made a directory.
CASES = {
    "example": ({"song.wav": open(os.path.join(source, "examples", "song.wav"), "rb").read(),
                 "song.ktl": open(os.path.join(source, "examples", "song.ktl"), "rb").read()},
                ["song.wav"]),
    "no argument: usage": ({}, []),
    "the cut list's name": (song(), ["song.ktl"]),
    "the base name alone": (song(), ["song"]),
    "no input": ({"song.ktl": b"0,1\n"}, ["song.wav"]),
    "input is a directory": ({"song.wav": None, "song.ktl": b"0,1\n"}, ["song.wav"]),
    "no cut list": ({"song.wav": SONG}, ["song.wav"]),
    "cut list is a directory": ({"song.wav": SONG, "song.ktl": None}, ["song.wav"]),
    "a directory at the output's name": (dict(song(), **{"song_kt.wav": None}), ["song.wav"]),
    "a longer previous output": (dict(song(), **{"song_kt.wav": b"z" * 10000}), ["song.wav"]),
    "header RIFX": (song(wav=wave(AUDIO, riff=b"RIFX")), ["song.wav"]),
    "header WAVX": (song(wav=wave(AUDIO, wave_tag=b"WAVX")), ["song.wav"]),
    "header no fmt": (song(wav=wave(AUDIO, fmt_tag=b"fmtx")), ["song.wav"]),
    "header fmt under 16": (song(wav=wave(AUDIO, fmt_size=14)), ["song.wav"]),
    "header LIST before data": (song(wav=wave(AUDIO, data_tag=b"LIST")), ["song.wav"]),
    "header cut short": (song(wav=SONG[:30]), ["song.wav"]),
    "header 18-byte fmt": (song(wav=wave(AUDIO, fmt_size=18, extra=b"\0\0")), ["song.wav"]),
    "header extensible": (song(wav=wave(AUDIO, fmt_size=40, tag=0xFFFE, extra=bytes(24))),
                          ["song.wav"]),
    "8-bit silence": (song(b"-1,1\n5.5,7\n", wave(AUDIO, channels=1, block=1, bits=8)),
                      ["song.wav"]),
    "data size 0: to the end": (song(wav=wave(AUDIO, data_size=0)), ["song.wav"]),
    "data size 0xFFFFFFFF": (song(wav=wave(AUDIO, data_size=0xFFFFFFFF)), ["song.wav"]),
    "data size past the end": (song(wav=wave(AUDIO, data_size=99999)), ["song.wav"]),
    "cut list CRLF": (song(b"0,1\r\n2,3.5\r\n"), ["song.wav"]),
    "cut list blank lines, no comma": (song(b"\n\n0\n,1\n\n3,4"), ["song.wav"]),
    "cut list numbers as atof": (song(b"1e0,2.5e0x\n+0.5,inf\nnan,1\n-0,0.25junk\n"),
                                 ["song.wav"]),
    "cut list byte order mark": (song(b"\xef\xbb\xbf1,2\n"), ["song.wav"]),
    "cut list empty": (song(b""), ["song.wav"]),
    "cut list backwards and repeated": (song(b"4,5\n0,1\n4,5\n3,1\n"), ["song.wav"]),
    "a span past the end": (song(b"5,8\n-2,0.5\n"), ["song.wav"]),
    # Past RIFF the output is RF64; only a length no size field holds is refused.
    "an output too large for any size field": (song(b"0,1\n0,inf\n"), ["song.wav"]),
    "--help": (song(), ["--help"]),
    "--version": (song(), ["--version"]),
    "-- before a name": (song(), ["--", "song.wav"]),
    "upper-case names": ({"ZOOM0001.WAV": SONG, "ZOOM0001.KTL": b"1,2\n"}, ["ZOOM0001.WAV"]),
    "Japanese name": (song(base="録音テイク1"), ["録音テイク1.wav"]),
    "a dot in a folder name": (dict({"my.dir": None}, **song(base="my")), ["my.dir/song"]),
    "--split by labels, with a CSV manifest": (
        {"song.wav": SONG, "song.txt": b"0.5\t1.25\tintro: a/b\n2\t2.75\t...\n-1\t0.5\tearly\n"},
        ["--split", "-m", "meta.csv", "-c", "song.txt", "song.wav"]),
    "--invert --split, the manifest on standard output": (
        dict(song(b"0.5,1\n3,4\n"), **{"song_kt_007.wav": b"an earlier split's"}),
        ["--invert", "--split", "-m", "-", "song.wav"]),
    "--split into a folder, and its dry run": (
        dict({"out": None}, **song(b"0,1\n1,2\n")),
        ["-n", "--split", "-o", "out", "-m", "out/list.jsonl", "song.wav"]),
    "--no-clobber": (dict(song(), **{"song_kt.wav": b"kept"}), ["--no-clobber", "song.wav"]),
}


def make_files(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is None:
            os.mkdir(path)
        else:
            with open(path, "wb") as f:
                f.write(content)


def snapshot(folder):
    """Every name under folder with its bytes (None for a directory)."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder)] = None
        for n in names:
            path = os.path.join(root, n)
            rel = os.path.relpath(path, folder)
            if os.path.getsize(path) > 64 << 20:
                found[rel] = ("big", os.path.getsize(path))
            else:
                with open(path, "rb") as f:
                    found[rel] = f.read()
    return found


def wine_command(*arguments):
    return ["bash", wine_run, prefix, exe, *arguments]


RUN_SECONDS = 60
FILE_BYTES = 64 << 20


def limited(command, file_bytes=FILE_BYTES):
    """The command under util-linux prlimit: its files stay under file_bytes, and its CPU time
    under RUN_SECONDS, except under Wine, whose server outlives the run and serves the next ones
    (the wait's timeout bounds those). (A preexec_fn is not safe beside the threads here.)"""
    cpu = [] if command[0] == "bash" else [f"--cpu={RUN_SECONDS}:{RUN_SECONDS + 5}"]
    return ["prlimit", f"--fsize={file_bytes}", *cpu, "--", *command]


def run(command, folder):
    """Runs the command in its own session within the limits; one still running after
    RUN_SECONDS is killed with everything it started, and reported as exit status "timeout"."""
    child = subprocess.Popen(limited(command), cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
    try:
        out, err = child.communicate(timeout=RUN_SECONDS)
        return child.returncode, out, err
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        out, err = child.communicate()
        return "timeout", out, err


def run_case(name, files, arguments, work):
    results = []
    for side, command in (("linux", [linux_program, *arguments]),
                          ("windows", wine_command(*arguments))):
        folder = os.path.join(work, re.sub(r"\W", "_", name, flags=re.ASCII) + "-" + side)
        os.mkdir(folder)
        make_files(folder, files)
        code, out, err = run(command, folder)
        results.append((code, out, without_system_reasons(err), snapshot(folder)))
    return results


def only_diagnostics(err):
    """True when standard error holds only what a run adds there: detail lines ("kutsel: ..."),
    notes on the cases' cut lists ("song.ktl...") and on their outputs ("song_kt..."), and the
    notes of a split that name its files ("※...", in Shift_JIS)."""
    return all(line.startswith((b"kutsel: ", b"song.", b"song_kt", "※".encode("cp932")))
               for line in err.splitlines())


def without_system_reasons(err):
    """Standard error with the system's own reason taken out of each detail line: strerror and
    FormatMessageW word the same error differently ("No such file or directory", "File not
    found"). Reasons of the tool's own, in Japanese, stay and must match."""
    lines = []
    for line in err.split(b"\n"):
        head, _, reason = line.rpartition(b": ")
        if line.startswith(b"kutsel: ") and head != b"kutsel" and reason.isascii():
            line = head + b": (the system's reason)"
        lines.append(line)
    return b"\n".join(lines)


def describe_difference(linux, windows):
    labels = ("exit status", "standard output", "standard error", "files")
    return [f"{label}: linux {l!r:.300} / windows {w!r:.300}"
            for label, l, w in zip(labels, linux, windows) if l != w]


failures = []


def check(name, ok, detail=""):
    print(("ok      " if ok else "FAILED  ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


work = tempfile.mkdtemp(prefix="kutsel-windows-diff-")
try:
    # Wine makes its prefix on the first start; do it once before the parallel runs.
    subprocess.run(limited(["bash", wine_run, prefix, "cmd", "/c", "exit"]),
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        futures = {name: pool.submit(run_case, name, files, arguments, work)
                   for name, (files, arguments) in CASES.items()}
        for name, future in futures.items():
            linux, windows = future.result()
            problems = describe_difference(linux, windows)
            # With standard output for the manifest, every line of the run is on standard error.
            to_standard_error = "-" in CASES[name][1]
            if not problems and not to_standard_error and not only_diagnostics(linux[2]):
                problems = ["standard error holds more than detail lines and notes"]
            check(name, not problems, "; ".join(problems))
    print(f"({len(CASES)} cases on both builds in {time.monotonic() - started:.1f} s)")

    # A sparse input past 2 GiB: the spans are read from near its end.
    big = os.path.join(work, "big")
    os.mkdir(big)
    rate, block = 100000, 4
    header = wave(b"", rate=rate, block=block, data_size=0)
    marks = {int(2.3 * 2**30): b"past 2 GiB", int(2.45 * 2**30): b"and further"}
    with open(os.path.join(big, "big.wav"), "wb") as f:
        f.write(header)
        for offset, mark in marks.items():
            f.seek(offset)
            f.write(mark * 1000)
        f.truncate(int(2.5 * 2**30))
    spans = "".join(f"{(o - len(header)) / (rate * block):.6f},"
                    f"{(o - len(header) + 8000) / (rate * block):.6f}\n" for o in marks)
    with open(os.path.join(big, "big.ktl"), "w") as f:
        f.write(spans)
    outputs = []
    for command in ([linux_program, "big.wav"], wine_command("big.wav")):
        code, out, _ = run(command, big)
        with open(os.path.join(big, "big_kt.wav"), "rb") as f:
            outputs.append((code, out, f.read()))
        os.remove(os.path.join(big, "big_kt.wav"))
    check("a sparse input past 2 GiB", outputs[0] == outputs[1] and outputs[0][0] == 0 and
          b"past 2 GiB" in outputs[0][2] and b"and further" in outputs[0][2],
          f"linux {outputs[0][:2]!r:.200} / windows {outputs[1][:2]!r:.200}")
    shutil.rmtree(big)

    # Drag and drop: the whole Windows path of the file, from another folder.
    drop = os.path.join(work, "drop")
    os.makedirs(os.path.join(drop, "Music"))
    make_files(os.path.join(drop, "Music"), song())
    windows_path = "Z:" + os.path.join(drop, "Music", "song.wav").replace("/", "\\")
    code, out, _ = run(wine_command(windows_path), work)
    code_linux, out_linux, _ = run([linux_program, os.path.join(drop, "Music", "song.wav")], work)
    with open(os.path.join(drop, "Music", "song_kt.wav"), "rb") as f:
        dropped = f.read()
    check("a dropped file's full path " + windows_path,
          (code, out) == (code_linux, out_linux) and dropped == wave(AUDIO[400:800]),
          f"exit {code}, output {out!r:.200}")

    # The console: through a terminal, Wine gives the program a console whose code page is
    # not 932 (437 here), so only text converted from Shift_JIS shows as Japanese.
    console = os.path.join(work, "console")
    os.mkdir(console)
    make_files(console, song())
    expected = run([linux_program, "song.wav"], console)[1].decode("cp932").splitlines()
    os.remove(os.path.join(console, "song_kt.wav"))
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(console)
        os.environ.pop("DISPLAY", None)
        os.execvp("prlimit", limited(wine_command("song.wav")))
    shown = b""
    waited_at_prompt = False
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        if select.select([terminal], [], [], 0.2)[0]:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        if b"Press Enter Key." in shown and not waited_at_prompt:
            time.sleep(1)  # the window stays open on the prompt until Enter
            waited_at_prompt = os.waitpid(pid, os.WNOHANG) == (0, 0)
            os.write(terminal, b"\r")
    ended, status = os.waitpid(pid, os.WNOHANG)
    if ended == 0:
        os.kill(pid, signal.SIGKILL)  # still running at the deadline: the check below fails
        _, status = os.waitpid(pid, 0)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"")
    lines = [line for line in text.decode("utf-8", "replace").split("\n") if line]
    check("the console shows the messages as text and waits for Enter",
          lines == expected and waited_at_prompt and os.waitstatus_to_exitcode(status) == 0,
          f"shown {lines!r}, expected {expected!r}, waited {waited_at_prompt}")

    # Ctrl+C: Wine turns SIGINT into the console's Ctrl+C event. A span far past the end of
    # the audio is a long write of silence (3.6 GB) to interrupt, once a few MiB are written.
    # A run the event fails to stop ends at the file-size limit, far above what is written
    # before the event. The status is STATUS_CONTROL_C_EXIT's low byte, as Wine reports it.
    stop = os.path.join(work, "stop")
    os.mkdir(stop)
    make_files(stop, dict(song(b"0,9000000\n"), **{"song_kt.wav": b"previous"}))
    child = subprocess.Popen(limited(wine_command("song.wav"), 1 << 30), cwd=stop,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)

    def written(name):
        try:
            return os.path.getsize(os.path.join(stop, name))
        except OSError:
            return 0

    temporary = []
    deadline = time.monotonic() + RUN_SECONDS
    while child.poll() is None and time.monotonic() < deadline:
        temporary = [n for n in os.listdir(stop) if n.startswith("song_kt.wav.")]
        if temporary and written(temporary[0]) > 4 << 20:
            break
        time.sleep(0.01)
    child.send_signal(signal.SIGINT)
    try:
        child.wait(60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    left = sorted(os.listdir(stop))
    with open(os.path.join(stop, "song_kt.wav"), "rb") as f:
        previous = f.read()
    check("Ctrl+C removes the temporary file and keeps the previous output",
          temporary and left == ["song.ktl", "song.wav", "song_kt.wav"] and
          previous == b"previous" and child.returncode == 0xC000013A & 0xFF,
          f"temporary {temporary}, left {left}, status {child.returncode}")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("all the same" if not failures else f"{len(failures)} failed: {failures}")
sys.exit(1 if failures else 0)
