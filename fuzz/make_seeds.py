#!/usr/bin/env python3
"""Writes seed corpora for the fuzz targets into DIR/<target>/, from the test fixtures: the
header shapes of the header tests, the cut-list texts of the reader tests, small whole splices
pairing the two, and the same as splits, inverted lists and manifests."""
import os
import struct
import sys


def wave(fmt_size=16, tag=1, channels=2, rate=100, block=4, bits=16, extra=b"", audio=b"",
         data_size=None):
    fields = struct.pack("<IHHIIHH", fmt_size, tag, channels, rate, rate * block, block, bits)
    size = len(audio) if data_size is None else data_size
    body = b"WAVE" + b"fmt " + fields + extra + b"data" + struct.pack("<I", size) + audio
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def riff(chunks, form=b"RIFF"):
    return form + struct.pack("<I", len(chunks) + 4) + b"WAVE" + chunks


def wide(chunks, data_size, form=b"RF64", table=b"", entries=0):
    ds64 = chunk(b"ds64", struct.pack("<QQQI", 0, data_size, 0, entries) + table)
    return form + b"\xff\xff\xff\xff" + b"WAVE" + ds64 + chunks


AUDIO = bytes(i % 251 for i in range(800))
FMT = wave()[12:36]
DATA = chunk(b"data", AUDIO)
STREAMED_DATA = b"data\xff\xff\xff\xff" + AUDIO
CANONICAL = wave(audio=AUDIO)
HEADERS = {
    "canonical": CANONICAL,
    "fmt18": wave(fmt_size=18, extra=b"\x01\xff", audio=AUDIO),
    "float": wave(tag=3, bits=32, block=8, audio=AUDIO),
    "extensible": wave(fmt_size=40, tag=0xFFFE, extra=b"\x16\x00\x18\x00" + b"x" * 20, audio=AUDIO),
    "pcm8": wave(channels=1, block=1, bits=8, audio=AUDIO),
    "streamed": wave(audio=AUDIO, data_size=0xFFFFFFFF),
    "zero_size": wave(audio=AUDIO, data_size=0),
    "trailing_list": wave(audio=AUDIO[:400], data_size=400) + b"LIST" + struct.pack("<I", 8) + b"INFOabcd",
    "list_before_data": CANONICAL[:36] + b"LIST\x04\x00\x00\x00INFO" + CANONICAL[36:],
    "riffx": b"RIFX" + CANONICAL[4:],
    "fmt12": wave(fmt_size=12),
    "huge_fmt": wave(fmt_size=0x7FFFFFFF, audio=b"a" * 56),
    "truncated": CANONICAL[:30],
    # Other writers' chunk lists, which only the chunk walk reads.
    "fact_peak_list": riff(FMT + chunk(b"fact", b"\x10\0\0\0") + chunk(b"PEAK", b"p" * 16) +
                           chunk(b"LIST", b"INFOabcd") + DATA),
    "bext_before_fmt": riff(chunk(b"bext", b"b" * 602) + chunk(b"iXML", b"<x/>") + FMT + DATA),
    "odd_chunks": riff(chunk(b"JUNK", b"abc") + FMT + chunk(b"cue ", b"c") + DATA),
    "odd_fmt_padded": riff(wave(fmt_size=17, extra=b"\x07")[12:37] + b"\0" + DATA),
    "two_fmt": riff(FMT + wave(fmt_size=18, tag=3, extra=b"zz")[12:38] + DATA),
    "rf64": wide(FMT + chunk(b"LIST", b"INFO") + STREAMED_DATA + chunk(b"LIST", b"tail"), 800),
    "bw64": wide(FMT + STREAMED_DATA, 400, form=b"BW64"),
    "rf64_table": wide(FMT + b"JUNK\xff\xff\xff\xff123456" + STREAMED_DATA, 800,
                       table=b"JUNK" + struct.pack("<Q", 6), entries=1),
    "rf64_sizes_past_file": wide(FMT + STREAMED_DATA, 1 << 40),
    "rf64_small_ds64": b"RF64\xff\xff\xff\xffWAVE" + chunk(b"ds64", b"\0" * 20) + FMT + DATA,
    "chunk_past_end": riff(FMT + b"LIST\xe8\x03\0\0short" + DATA),
    "data_before_fmt": riff(chunk(b"LIST", b"") + DATA + FMT),
    "no_data": riff(FMT + chunk(b"LIST", b"INFO")),
    "many_chunks": riff(chunk(b"JUNK", b"") * 500 + FMT + DATA),
}
CUT_LISTS = {
    "typical": b"0,1\n2.5,3\n",
    "no_final_lf": b"0,1\n2.5,3",
    "crlf": b"0,1\r\n2.5,3\r\n",
    "leading_spaces": b"  0,1\n  1.5,2\n",
    "joined": b"5\n10,20\n",
    "last_comma": b"0,1\n45,",
    "last_no_comma": b"0,1\n45",
    "negative": b"-0.5,0.5\n1.75,2.25\n",
    "reversed": b"3,1\n0,0.25\n",
    "exponents": b"+1e-1,2.5E0\ninf,nan\n",
    "garbage": b"abc,xyz\n",
    "long_field": b"0." + b"0" * 300 + b"5e301,1\n",
}


def main(root):
    targets = {"fuzz_wave_header": {}, "fuzz_cut_list": {}, "fuzz_splice": {}, "fuzz_split": {}}
    targets["fuzz_wave_header"] = HEADERS
    for name, text in CUT_LISTS.items():
        targets["fuzz_cut_list"][name] = struct.pack("<IHH", 100, 4, 0) + text
    for hname in ("canonical", "fmt18", "pcm8", "streamed", "trailing_list", "riffx", "rf64",
                  "fact_peak_list"):
        for cname in ("typical", "negative", "reversed", "last_comma"):
            targets["fuzz_splice"][hname + "-" + cname] = HEADERS[hname] + b"KTLCUT" + CUT_LISTS[cname]
    # The options byte of fuzz_split: 1 --split, 2 --invert, 4 --frames=truncate, 8 a manifest,
    # 16 as CSV.
    labels = b"0.5\t1.25\tintro: a/b\n1.25\t1.5\t...\n-1\t0.5\t\n"
    for hname in ("canonical", "pcm8", "rf64", "fact_peak_list"):
        for mode in (1, 2, 3, 9, 27, 14, 5):
            for cname, text in (("typical", CUT_LISTS["typical"]), ("reversed", CUT_LISTS["reversed"]),
                                ("labels", labels)):
                targets["fuzz_split"][f"{hname}-{mode}-{cname}"] = (
                    bytes([mode]) + HEADERS[hname] + b"KTLCUT" + text)
    for target, seeds in targets.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
