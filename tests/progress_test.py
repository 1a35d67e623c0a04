#!/usr/bin/env python3
"""The progress line: drawn on a terminal's standard error once the copy has run for a second,
redrawn in place within the terminal's width, cleared with ESC [ K at the end; never on a pipe,
a file or a dumb terminal (TERM=dumb, or no TERM).

The copy is slowed by strace, which holds every write of the run a while (no timing is
asserted: only what the terminal and the pipe receive). Skipped, saying so, without strace.
Usage: progress_test.py KUTSEL"""
import fcntl
import os
import pty
import shutil
import struct
import subprocess
import sys
import tempfile
import termios

SKIP = 77


def wave(seconds):
    rate, frame = 8000, 2
    audio = bytes(range(256)) * (rate * frame * seconds // 256)
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, rate, rate * frame, frame, 16)
    body = b"WAVE" + fmt + b"data" + struct.pack("<I", len(audio)) + audio
    return b"RIFF" + struct.pack("<I", len(body)) + body


def limits():
    import resource
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20))


def run(kutsel, folder, stderr_on_terminal, term="xterm", columns=200):
    """Runs the slowed splice with standard error on a pseudo-terminal of the given kind (None:
    no TERM) and width, or on a pipe; returns (exit code, standard output, standard error)."""
    command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
               "-e", "inject=write:delay_exit=200000", kutsel, "-y", "song.wav"]
    # LeakSanitizer cannot run under ptrace, and the sanitizer build would say so on the very
    # standard error this test reads.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
           "ASAN_OPTIONS": "detect_leaks=0"}
    if term is not None:
        env["TERM"] = term
    out_path = os.path.join(folder, "out.txt")
    with open(out_path, "wb") as out:
        if not stderr_on_terminal:
            done = subprocess.run(command, cwd=folder, env=env, stdout=out,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                  timeout=120, preexec_fn=limits)
            return done.returncode, open(out_path, "rb").read(), done.stderr
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        child = subprocess.Popen(command, cwd=folder, env=env, stdout=out, stderr=slave,
                                 stdin=subprocess.DEVNULL, preexec_fn=limits)
        os.close(slave)
        shown = b""
        while True:
            try:
                piece = os.read(master, 4096)
            except OSError:
                break
            if not piece:
                break
            shown += piece
        code = child.wait(timeout=120)
        os.close(master)
    return code, open(out_path, "rb").read(), shown


def main():
    kutsel = sys.argv[1]
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        return SKIP
    folder = tempfile.mkdtemp()
    try:
        with open(os.path.join(folder, "song.wav"), "wb") as f:
            f.write(wave(600))  # 9.6 MB: ten pieces, each write held 0.2 s
        with open(os.path.join(folder, "song.ktl"), "w") as f:
            f.write("0,600\n")
        failures = []
        code, out, shown = run(kutsel, folder, True)
        if code != 0:
            failures.append("the run on a terminal ended with %d" % code)
        text = shown.decode("utf-8", "replace")
        draws = text.count("\r書き込み中")
        if draws < 2:
            failures.append("the progress line was drawn %d times, not redrawn: %r" % (draws, text))
        if "MB" not in text or "%" not in text or "残り" not in text:
            failures.append("the progress line lacks its figures: %r" % text)
        if not text.endswith("\r\x1b[K"):
            failures.append("the progress line is not cleared at the end: %r" % text[-80:])
        if "書き込み中".encode() in out:
            failures.append("the progress line reached standard output")
        if "wav切り貼りが終了しました。".encode() not in out:
            failures.append("standard output lacks the message: %r" % out[-80:])

        # On a narrow terminal each drawing fits in one column less than its width: the
        # Japanese word takes two columns a character, the figures one.
        code, out, shown = run(kutsel, folder, True, columns=20)
        drawn = [piece.split("\x1b[K")[0] for piece in shown.decode("utf-8", "replace").split("\r")]
        widths = [sum(2 if ord(c) > 0x7F else 1 for c in piece) for piece in drawn if piece]
        if code != 0 or not widths or max(widths) > 19:
            failures.append("on 20 columns the line took %r columns (exit %d)" % (widths, code))

        for term in ["dumb", None]:
            code, out, shown = run(kutsel, folder, True, term=term)
            if code != 0 or shown != b"":
                failures.append("TERM=%s got a progress line: %r (exit %d)" % (term, shown, code))

        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
