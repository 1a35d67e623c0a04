#!/usr/bin/env python3
"""Makes the Windows ZIP with cpack, checks what it holds (the manual as a text file Notepad
reads: UTF-8 with CRLF line ends, every section of doc/kutsel.1), unpacks it and runs the
unpacked kutsel.exe under Wine on the shipped example; the output must be the example's spans,
as Python's own wave module slices them. Then the manual's batch file for a folder runs there.

Usage: windows_package_test.py BUILD_DIR SOURCE_DIR WINE_PREFIX
Exits 77 (skipped) without Wine.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
import zipfile

import wine_support

build, source, prefix = wine_support.arguments_or_skip()



def check_manual(path):
    """The text file holds the manual page as man renders it, in the form Notepad reads."""
    raw = open(path, "rb").read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        sys.exit("the manual text has no UTF-8 byte order mark")
    try:
        text = raw[3:].decode("utf-8")
    except UnicodeDecodeError as e:
        sys.exit(f"the manual text is not UTF-8: {e}")
    if not text.endswith("\r\n") or re.search("\r(?!\n)|(?<!\r)\n", text):
        sys.exit("the manual text has a line that does not end in CRLF")
    if re.search("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]", text):
        sys.exit("the manual text holds control characters (overstrikes or escapes)")
    if "\u2010" in text:
        sys.exit("the manual text breaks words across lines, where a search cannot find them")
    lines = text.split("\r\n")
    page = open(os.path.join(source, "doc", "kutsel.1"), encoding="utf-8").read()
    sections = [s.strip('"') for s in re.findall(r"^\.SH (.+)$", page, re.M)]
    headings = [line for line in lines if line in sections]
    if headings != sections:
        sys.exit(f"the manual text's sections are {headings}, not {sections}")
    for message in ("wav切り貼りが終了しました。", "kutsel.exe"):
        if message not in text:
            sys.exit(f"the manual text does not hold {message}")


def check_batch_file(folder, manual, song):
    """The manual's batch file for a folder, as the text shows it, run by Wine's cmd beside the
    unpacked kutsel.exe: every failed file is named and an earlier pass's output is left out."""
    lines = open(manual, encoding="utf-8-sig", newline="").read().split("\r\n")
    first = next(i for i, line in enumerate(lines) if line.strip() == "@echo off")
    last = next(i for i in range(first, len(lines)) if lines[i].strip().startswith("if errorlevel"))
    with open(os.path.join(folder, "splice-all.cmd"), "wb") as f:
        f.write("".join(line.strip() + "\r\n" for line in lines[first:last + 1]).encode())
    files = {"song.wav": song, "song.ktl": b"0,1\n", "bad.wav": b"RIFX", "bad.ktl": b"0,1\n",
             "nolist.wav": song, "old_kt.wav": song}
    for file_name, content in files.items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(content)
    done = subprocess.run(["bash", os.path.join(source, "tests", "wine_run.sh"), prefix, "cmd",
                           "/c", "splice-all.cmd"], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    shown = done.stdout.decode("cp932", "replace").splitlines()
    named = [line for line in shown if line.startswith("failed")]
    if named != ["failed with 2: bad.wav", "failed with 1: nolist.wav"]:
        sys.exit(f"the manual's batch file named {named}, showing {shown}")
    made = sorted(n for n in os.listdir(folder) if n.endswith("_kt.wav"))
    if made != ["old_kt.wav", "song_kt.wav"]:
        sys.exit(f"the manual's batch file left {made}")


work = tempfile.mkdtemp(prefix="kutsel-zip-")
try:
    subprocess.run(["cpack", "-G", "ZIP", "-B", os.path.join(work, "out")], cwd=build,
                   check=True, stdout=subprocess.DEVNULL)
    version = open(os.path.join(build, "CMakeCache.txt")).read().split(
        "CMAKE_PROJECT_VERSION:STATIC=")[1].split("\n")[0]
    name = f"kutsel-{version}-win64"
    archive = os.path.join(work, "out", name + ".zip")
    if not os.path.exists(archive):
        sys.exit(f"no {name}.zip among {glob.glob(os.path.join(work, 'out', '*'))}")
    expected = {f"{name}/kutsel.exe", f"{name}/README.md", f"{name}/kutsel-manual.txt"}
    if os.path.exists(os.path.join(source, "LICENSE")):
        expected.add(f"{name}/LICENSE")
    held = {n for n in zipfile.ZipFile(archive).namelist() if not n.endswith("/")}
    if held != expected:
        sys.exit(f"the ZIP holds {sorted(held)}, not {sorted(expected)}")
    zipfile.ZipFile(archive).extractall(work)
    check_manual(os.path.join(work, name, "kutsel-manual.txt"))

    for f in ("song.wav", "song.ktl"):
        shutil.copy(os.path.join(source, "examples", f), work)
    done = subprocess.run(["bash", os.path.join(source, "tests", "wine_run.sh"), prefix,
                           os.path.join(work, name, "kutsel.exe"), "song.wav"],
                          cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    last = done.stdout.decode("cp932").splitlines()[-2:]
    if done.returncode != 0 or last != ["wav切り貼りが終了しました。", "Press Enter Key."]:
        sys.exit(f"the run ended {done.returncode} with {last}")

    with wave.open(os.path.join(work, "song.wav")) as w:
        rate, frame = w.getframerate(), w.getsampwidth() * w.getnchannels()
        params, audio = w.getparams(), w.readframes(w.getnframes())
    spliced = b""
    for line in open(os.path.join(work, "song.ktl")):
        start, end = (float(x) for x in line.split(","))
        spliced += audio[int(rate * start) * frame:][:int((end - start) * rate) * frame]
    reference = os.path.join(work, "reference.wav")
    with wave.open(reference, "wb") as w:
        w.setparams(params)
        w.writeframes(spliced)
    if open(os.path.join(work, "song_kt.wav"), "rb").read() != open(reference, "rb").read():
        sys.exit("song_kt.wav differs from the spans as the wave module cuts them")
    check_batch_file(os.path.join(work, name), os.path.join(work, name, "kutsel-manual.txt"),
                     open(os.path.join(work, "song.wav"), "rb").read())
    print(f"{name}.zip holds {sorted(held)} and its kutsel.exe splices the example, alone and "
          "through the manual's batch file")
finally:
    shutil.rmtree(work, ignore_errors=True)
