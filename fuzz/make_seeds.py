#!/usr/bin/env python3
"""Writes seed corpora for the fuzz targets into DIR/<target>/, from the test fixtures: the
header shapes of the header tests, the cut-list texts of the reader tests, small whole splices
pairing the two, files with the chunks -k carries, with spans to carry them through, the
other list forms as the programs that write them lay them out, and splices as splits, inverted
lists and manifests."""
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


def bext(version, time_reference, history=b""):
    body = bytearray(602)
    body[0:4] = b"take"
    body[338:346] = struct.pack("<Q", time_reference)
    body[346:348] = struct.pack("<H", version)
    return chunk(b"bext", bytes(body) + history)


def cue(points, count=None):
    body = struct.pack("<I", len(points) if count is None else count)
    for cid, offset in points:
        body += struct.pack("<II4sIII", cid, 0, b"data", 0, 0, offset)
    return chunk(b"cue ", body)


def labl(cid, text, kind=b"labl"):
    return chunk(kind, struct.pack("<I", cid) + text + b"\0")


def ltxt(cid, length, text):
    return chunk(b"ltxt", struct.pack("<II4sHHHH", cid, length, b"rgn ", 0, 0, 0, 0) + text + b"\0")


def spans(*pairs, nearest=False):
    return b"SPANS" + bytes([1 if nearest else 0]) + b"".join(
        struct.pack("<ii", int(f * 1000), int(t * 1000)) for f, t in pairs)


ADTL = chunk(b"LIST", b"adtl" + labl(1, b"one") + ltxt(2, 50, b"region") + labl(3, b"n", b"note"))
MARKERS = cue([(1, 10), (2, 40), (3, 150), (9, 5000)]) + ADTL
# Chunks -k carries, rewrites or leaves out, and the sizes and counts a hostile file lies with.
METADATA = {
    "bext_markers_info": riff(bext(1, 86400000, b"A=PCM\r\n\0") + FMT + MARKERS +
                              chunk(b"LIST", b"INFOINAM" + struct.pack("<I", 3) + b"ab\0") + DATA) +
                         spans((0.5, 1), (0.1, 0.6), (0.5, 1), (-1, 0.2)),
    "bext_v2_after_audio": riff(FMT + DATA + bext(2, 5, b"x" * 7) + chunk(b"iXML", b"<a/>")) +
                           spans((1, 1.5), nearest=True),
    "labels_before_cue": riff(FMT + ADTL + DATA + cue([(1, 10), (2, 40)])) + spans((0, 2), (0, 2)),
    "float_no_fact": riff(wave(tag=3, bits=32, block=8)[12:36] + chunk(b"PEAK", b"p" * 16) + DATA),
    "ima_fact": riff(wave(fmt_size=20, tag=0x11, channels=1, block=256, bits=4,
                          extra=b"\x02\0\xf9\x01")[12:40] + chunk(b"fact", b"\0" * 4) + DATA),
    "every_kind": riff(chunk(b"JUNK", b"") + FMT + chunk(b"MD5 ", b"m" * 16) + chunk(b"smpl", b"s" * 36) +
                       chunk(b"plst", b"\0" * 4) + chunk(b"chna", b"c" * 8) + chunk(b"axml", b"<x/>") +
                       chunk(b"LIST", b"exifecor\x02\0\0\0ab") + chunk(b"LIST", b"wavl\0\1") +
                       chunk(b"abcd", b"?") + DATA),
    "bext_size_lies": riff(FMT + DATA) + b"bext" + struct.pack("<I", 100000) + b"\0" * 602,
    "bext_too_short": riff(chunk(b"bext", b"\0" * 100) + FMT + DATA),
    "cue_count_lies": riff(FMT + cue([(1, 10), (2, 20)], count=1000000) + DATA) + spans((0, 1)),
    "cue_past_audio": riff(FMT + cue([(1, 10**9), (2, 0xFFFFFFFF), (3, 199)]) + DATA),
    "adtl_sizes_lie": riff(FMT + cue([(1, 10)]) + DATA +
                           chunk(b"LIST", b"adtl" + labl(1, b"a") + b"labl" + struct.pack("<II", 9999, 1))),
    "repeats": riff(FMT + MARKERS + DATA) + spans(*([(0, 2)] * 300)),
    "rf64_bext": wide(bext(1, 1) + FMT + MARKERS + STREAMED_DATA, 800) + spans((0, 1)),
}


# Each seed opens with the byte that picks its form in fuzz_list_forms (its index there).
LIST_FORMS = {
    # ffmpeg's SRT and WebVTT from a hand-made subtitle file (ffmpeg -i in.srt out.vtt, and back).
    "srt_ffmpeg": b"\0" + b"1\n00:00:00,125 --> 00:00:01,500\n<i>Good</i> morning,\r\neveryone.\n\n"
                  b"2\n00:00:02,505 --> 00:00:03,333\nSecond & last\n\n",
    "srt_slips": b"\0" + b"1\n00:00:05,000 --> 00:00:04,000\nbad\n\nJunk\n\n2\n99:99:99,999 --> "
                 b"100:00:00.000 X1:1\nx\n3\n00:00:01,000 --> 00:00:02,000\n42\n",
    "vtt_ffmpeg": b"\1" + b"WEBVTT\n\n00:00.125 --> 00:01.500\n<i>Good</i> morning,\neveryone.\n\n"
                  b"00:02.505 --> 00:03.333\nSecond &amp; last\n",
    "vtt_blocks": b"\1" + b"WEBVTT - title\n\nNOTE x\n\nSTYLE\n::cue {}\n\nid\n01:00:00.000 --> "
                  b"01:00:01.000 align:start\n<v Bob>a &nbsp;&#x263A;</v>\n",
    # A CD rip's sheet, as rippers lay it out, and one FILE a track.
    "cue_rip": b"\2" + b'REM GENRE Rock\r\nREM DATE 1999\r\nPERFORMER "Band"\r\nTITLE "Album"\r\n'
               b'FILE "Band - Album.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE "One"\r\n'
               b'    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE "Two"\r\n'
               b"    INDEX 00 00:02:00\r\n    INDEX 01 00:02:37\r\n",
    "cue_files": b"\2" + b'FILE "01.wav" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n'
                 b'INDEX 00 00:03:00\nFILE "song.wav" WAVE\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n'
                 b"INDEX 01 00:02:74\n",
    # LosslessCut's documented example, and its quoting.
    "csv_losslesscut": b"\3" + b',56.9568,First segment starting at 0\n70,842.33,"Another quoted label"\n'
                       b"1234,,Last segment\n",
    "csv_quotes": b"\3" + b'1,2,"a, ""b""\r\nc"\r\n3,4\r\n00:00:01.500,,x\n',
    # Kaldi's segments, its own example line among them.
    "kaldi_segments": b"\4" + b"call-861225-A-0050-0065 call-861225-A 5.0 6.5\nsong-1 song 0.5 1.25\n"
                      b"song-2\tsong\t2\t-1\n",
    "markers": b"\5" + riff(FMT + DATA + cue([(1, 30), (2, 10), (3, 150)]) +
                             chunk(b"LIST", b"adtl" + labl(2, b"intro") + labl(1, b"verse"))),
    "regions": b"\5" + riff(FMT + cue([(7, 5), (8, 50)]) + DATA +
                             chunk(b"LIST", b"adtl" + labl(7, b"a") + ltxt(7, 20, b"") +
                                   ltxt(8, 100, b""))),
}


def main(root):
    targets = {"fuzz_wave_header": {}, "fuzz_cut_list": {}, "fuzz_splice": {}, "fuzz_metadata": {},
               "fuzz_list_forms": LIST_FORMS, "fuzz_split": {}}
    targets["fuzz_metadata"] = METADATA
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
