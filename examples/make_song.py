#!/usr/bin/env python3
"""Writes examples/song.wav: six seconds of 8 kHz mono 16-bit PCM, one rising tone a second.

Each second has its own pitch, so the order of the spliced spans can be heard in the output.
Only the standard library is used; the header is written by hand, little-endian.
"""
import math
import os
import struct

RATE = 8000
SECONDS = 6
PITCHES = [262, 294, 330, 349, 392, 440]  # C D E F G A


def samples():
    for second in range(SECONDS):
        for n in range(RATE):
            t = n / RATE
            fade = min(1.0, n / 400, (RATE - n) / 400)
            yield int(12000 * fade * math.sin(2 * math.pi * PITCHES[second] * t))


def main():
    audio = b"".join(struct.pack("<h", s) for s in samples())
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(audio)) + audio
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "song.wav")
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
