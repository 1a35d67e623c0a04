#!/usr/bin/env python3
"""Writes the benchmark inputs into DIR: an hour of 44.1 kHz 16-bit stereo noise (big.wav) and
the three cut lists. Usage: make_inputs.py DIR"""
import os
import random
import struct
import sys

RATE, CHANNELS, BITS = 44100, 2, 16
BLOCK = CHANNELS * BITS // 8
SECONDS = 3600


def write_wave(path):
    audio_bytes = RATE * BLOCK * SECONDS
    fmt = struct.pack("<HHIIHH", 1, CHANNELS, RATE, RATE * BLOCK, BLOCK, BITS)
    header = b"RIFF" + struct.pack("<I", 36 + audio_bytes) + b"WAVEfmt " + struct.pack("<I", 16)
    header += fmt + b"data" + struct.pack("<I", audio_bytes)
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


def main(folder):
    os.makedirs(folder, exist_ok=True)
    wave = os.path.join(folder, "big.wav")
    if not os.path.exists(wave) or os.path.getsize(wave) != 44 + RATE * BLOCK * SECONDS:
        write_wave(wave)
    # 1. 100 in-order spans of 30 s, 36 s apart.
    with open(os.path.join(folder, "large.ktl"), "w") as out:
        for i in range(100):
            out.write("%d,%d\n" % (36 * i, 36 * i + 30))
    # 2. 200,000 spans of 10 ms at random places.
    rng = random.Random(11)
    with open(os.path.join(folder, "many.ktl"), "w") as out:
        for _ in range(200000):
            start = rng.uniform(0, SECONDS - 1)
            out.write("%.6f,%.6f\n" % (start, start + 0.01))
    # 3. One span of about 600 MB.
    with open(os.path.join(folder, "long.ktl"), "w") as out:
        out.write("10,3410\n")


if __name__ == "__main__":
    main(sys.argv[1])
