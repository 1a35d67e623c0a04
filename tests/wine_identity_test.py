#!/usr/bin/env python3
"""The Windows kutsel.exe under Wine, given an output name that reaches the input or the cut list
through a symbolic link or another spelling of a hard link: each is refused before anything is
written, the detail line saying which file it is, and the file keeps its bytes.

Wine shows a Unix symbolic link to a Windows program as the file it points to, and Windows code
cannot make one under Wine, so the links are made here, on the Linux side, as a user's folder
would hold them; the program tells the files apart by their volume and file id, as on Windows.

Usage: wine_identity_test.py KUTSEL_EXE SOURCE_DIR WINE_PREFIX
Exits 77 (skipped) without Wine.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import wine_support

exe, source, prefix = wine_support.arguments_or_skip()
wine_run = os.path.join(source, "tests", "wine_run.sh")
failures = []

AUDIO = bytes(i % 251 for i in range(2400))
WAVE = (b"RIFF" + struct.pack("<I", 36 + len(AUDIO)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) +
        struct.pack("<HHIIHH", 1, 2, 100, 400, 4, 16) + b"data" + struct.pack("<I", len(AUDIO)) +
        AUDIO)
CUT_LIST = b"1,2\n"
ECHO = b"cFrom = 1\ncTo = 2\n"
OPEN_FAILED = "出力ファイルが開けませんでした。\n".encode("cp932")


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def run(folder, arguments):
    # wine_run.sh bounds every file the run writes; these runs write none.
    child = subprocess.run(["bash", wine_run, prefix, exe, *arguments], cwd=folder,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                           env={**os.environ, "WINE_RUN_FILE_MIB": "64"})
    return child.returncode, child.stdout, child.stderr


def same_file(output, other, what):
    return f"kutsel: {output}: {what}「{other}」と同じファイルです\n".encode("cp932")


INPUT = "入力のwavファイル"
CASES = [
    # (what it shows, how the folder's links are made, the arguments, the expected detail)
    ("the input named through a symbolic link, the output its file",
     lambda: os.symlink("song.wav", "sym.wav"), ["-y", "-c", "song.ktl", "-o", "song.wav", "sym.wav"],
     same_file("song.wav", "sym.wav", INPUT)),
    ("the cut list named through a symbolic link, the output its file",
     lambda: os.symlink("song.ktl", "cl.ktl"), ["-y", "-c", "cl.ktl", "-o", "song.ktl", "song.wav"],
     same_file("song.ktl", "cl.ktl", "ktlファイル")),
    ("a hard link to the input under another case of its name",
     lambda: os.link("song.wav", "hard.wav"), ["-y", "-o", "HARD.WAV", "song.wav"],
     same_file("HARD.WAV", "song.wav", INPUT)),
    ("a folder reached through a symbolic link",
     lambda: os.symlink(".", "again"), ["-y", "-o", "again\\song.wav", "song.wav"],
     same_file("again\\song.wav", "song.wav", INPUT)),
]

work = tempfile.mkdtemp(prefix="kutsel-wine-identity-")
try:
    for shows, make_links, arguments, detail in CASES:
        folder = os.path.join(work, str(len(os.listdir(work))))
        os.mkdir(folder)
        for name, data in (("song.wav", WAVE), ("song.ktl", CUT_LIST)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        before = os.getcwd()
        os.chdir(folder)
        make_links()
        os.chdir(before)
        names = sorted(os.listdir(folder))
        status, out, err = run(folder, arguments)
        with open(os.path.join(folder, "song.wav"), "rb") as f:
            wave = f.read()
        with open(os.path.join(folder, "song.ktl"), "rb") as f:
            cut_list = f.read()
        check(shows,
              status == 1 and out == ECHO + OPEN_FAILED and err == detail and wave == WAVE and
              cut_list == CUT_LIST and sorted(os.listdir(folder)) == names,
              f"status {status}, out {out!r}, err {err!r}, files {sorted(os.listdir(folder))}")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("all as described" if not failures else f"{len(failures)} failed: {failures}")
sys.exit(1 if failures else 0)
