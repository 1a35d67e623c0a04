#!/usr/bin/env python3
"""Makes the Windows ZIP with cpack, checks what it holds (the manual as a text file Notepad
reads: UTF-8 with CRLF line ends, every section of doc/kutsel.1), unpacks it and runs the
unpacked kutsel.exe under Wine on the shipped example; the output must be the example's spans,
as Python's own wave module slices them.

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

build, source, prefix = (os.path.abspath(a) for a in sys.argv[1:4])
# The wine64 package alone installs its loader only as /usr/lib/wine/wine64, off the PATH.
if not (shutil.which("wine") or shutil.which("wine64") or shutil.which("/usr/lib/wine/wine64")):
    print("neither wine nor wine64 is installed: skipped")
    sys.exit(77)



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
    lines = text.split("\r\n")
    page = open(os.path.join(source, "doc", "kutsel.1"), encoding="utf-8").read()
    sections = [s.strip('"') for s in re.findall(r"^\.SH (.+)$", page, re.M)]
    headings = [line for line in lines if line in sections]
    if headings != sections:
        sys.exit(f"the manual text's sections are {headings}, not {sections}")
    for message in ("wav切り貼りが終了しました。", "kutsel.exe"):
        if message not in text:
            sys.exit(f"the manual text does not hold {message}")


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
    print(f"{name}.zip holds {sorted(held)} and its kutsel.exe splices the example")
finally:
    shutil.rmtree(work, ignore_errors=True)
