#!/usr/bin/env python3
"""Prints a C++ string literal holding the Shift_JIS (code page 932) bytes of each argument.

Used when adding a message to src/splice/messages.cpp: ASCII stays readable, every byte of a
double-byte character becomes a hex escape, and a literal is split where a hex digit follows an
escape so that the compiler cannot swallow it into the escape.
"""
import sys


def literal(text):
    out = []
    previous_was_escape = False
    for ch in text:
        encoded = ch.encode("cp932")
        if len(encoded) == 1 and encoded[0] < 0x80:
            if previous_was_escape and ch in "0123456789abcdefABCDEF":
                out.append('" "')
            out.append({'"': '\\"', "\\": "\\\\"}.get(ch, ch))
            previous_was_escape = False
        else:
            out.append("".join("\\x%02X" % b for b in encoded))
            previous_was_escape = True
    return '"' + "".join(out) + '"'


for arg in sys.argv[1:]:
    print("// " + arg)
    print(literal(arg))
