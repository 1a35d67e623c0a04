#!/usr/bin/env python3
"""The Windows kutsel.exe under Wine, ended in the middle of a long write by each signal Wine may
get, and a second run on the same output while the first still writes.

Wine turns SIGINT into the console's Ctrl+C event, which the program's handler answers: the
temporary file goes and the status is STATUS_CONTROL_C_EXIT's low byte. SIGTERM and SIGHUP end
Wine's process at once by their default action and SIGQUIT makes Wine end it itself, without a
console event: the temporary file stays, and the next run on the same output takes it over as a
leftover, so none is left after that run. A second run while the first holds its temporary file
is refused (status 1) and the first goes on.

Usage: wine_ending_test.py KUTSEL_EXE SOURCE_DIR WINE_PREFIX
Exits 77 (skipped) without Wine.
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import wine_support

exe, source, prefix = wine_support.arguments_or_skip()
wine_run = os.path.join(source, "tests", "wine_run.sh")
TEMPORARY = "song_kt.wav.kutsel-tmp"
OUTPUT = ["song.ktl", "song.wav", "song_kt.wav"]
failures = []


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def make_song(folder, cut_list):
    """The 6-second 100 Hz stereo song of the other tests, its cut list and a previous output."""
    audio = bytes(i % 251 for i in range(2400))
    fmt = struct.pack("<HHIIHH", 1, 2, 100, 400, 4, 16)
    wave = (b"RIFF" + struct.pack("<I", 36 + len(audio)) + b"WAVE" + b"fmt " +
            struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(audio)) + audio)
    for name, data in (("song.wav", wave), ("song.ktl", cut_list), ("song_kt.wav", b"previous")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def limited():
    # A run the signal fails to end stops at this size instead of writing its 3.6 GB.
    resource.setrlimit(resource.RLIMIT_FSIZE, (512 << 20, 512 << 20))


def start(folder):
    return subprocess.Popen(["bash", wine_run, prefix, exe, "song.wav"], cwd=folder,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, preexec_fn=limited)


def finish(child, seconds=120):
    try:
        out, _ = child.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        child.kill()
        out, _ = child.communicate()
    return child.returncode, out


def start_long_write(folder):
    """A run writing a span far past the end of the audio, once its temporary file has grown."""
    make_song(folder, b"0,9000000\n")
    child = start(folder)
    deadline = time.monotonic() + 60
    path = os.path.join(folder, TEMPORARY)
    while child.poll() is None and time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > (4 << 20):
            break
        time.sleep(0.01)
    return child


work = tempfile.mkdtemp(prefix="kutsel-wine-")
try:
    # What each signal leaves, and what the next run on the same output leaves after it.
    for number, expected_status, cleans_up in ((signal.SIGINT, 0xC000013A & 0xFF, True),
                                               (signal.SIGTERM, -signal.SIGTERM, False),
                                               (signal.SIGHUP, -signal.SIGHUP, False),
                                               (signal.SIGQUIT, 0, False)):
        folder = os.path.join(work, number.name)
        os.mkdir(folder)
        child = start_long_write(folder)
        child.send_signal(number)
        status, _ = finish(child, 60)
        left = sorted(os.listdir(folder))
        with open(os.path.join(folder, "song_kt.wav"), "rb") as f:
            previous = f.read()
        check(f"{number.name} {'removes' if cleans_up else 'leaves'} the temporary file",
              left == (OUTPUT if cleans_up else sorted(OUTPUT + [TEMPORARY])) and
              previous == b"previous" and status == expected_status,
              f"left {left}, status {status}")
        with open(os.path.join(folder, "song.ktl"), "wb") as f:
            f.write(b"1,2\n")
        status, _ = finish(start(folder))
        left = sorted(os.listdir(folder))
        check(f"the run after {number.name} leaves no temporary file",
              status == 0 and left == OUTPUT, f"left {left}, status {status}")

    # The first run is stopped while it holds its temporary file, so that it cannot reach its
    # size limit meanwhile; it goes on afterwards, and Ctrl+C still cleans up after it.
    folder = os.path.join(work, "two-runs")
    os.mkdir(folder)
    first = start_long_write(folder)
    first.send_signal(signal.SIGSTOP)
    held = os.path.getsize(os.path.join(folder, TEMPORARY))
    status, out = finish(start(folder))
    first.send_signal(signal.SIGCONT)
    # The copy runs at page-cache speed and reaches its size limit within a second, so the
    # growth is watched for, not waited a fixed while for.
    grown = held
    deadline = time.monotonic() + 5
    while grown == held and time.monotonic() < deadline:
        time.sleep(0.01)
        grown = os.path.getsize(os.path.join(folder, TEMPORARY))
    refused = "出力ファイルが開けませんでした。".encode("cp932") + b"\n"
    check("a second run on the same output is refused while the first writes",
          status == 1 and refused in out and grown > held and first.poll() is None,
          f"status {status}, out {out!r}, the first's file {held} then {grown} bytes")
    first.send_signal(signal.SIGINT)
    status, _ = finish(first, 60)
    left = sorted(os.listdir(folder))
    check("the first run goes on and Ctrl+C ends it as ever",
          status == 0xC000013A & 0xFF and left == OUTPUT, f"left {left}, status {status}")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("all as described" if not failures else f"{len(failures)} failed: {failures}")
sys.exit(1 if failures else 0)
