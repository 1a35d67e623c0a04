// Times as the other cut-list forms write them: subtitle clocks (SRT's "00:01:02,500", WebVTT's
// "01:02.500"), a CUE sheet's "MM:SS:FF" of 75 frames a second, and fields of seconds (LosslessCut,
// Kaldi). Each is read to the double the text reads as and the exact value it spells.
#pragma once

#include <cstddef>

#include "splice/exact_time.h"

// A time as read: the double (what the echo shows and the truncating rule cuts), the exact value
// where the text spells one, and whether a part stands past its range, which still counts.
struct sFormTime {
  double seconds = 0;
  sExactTime exact;
  bool partOver = false;  // minutes or seconds of 60 or more; a CUE time's frames of 75 or more
};

// The exact value of a plain decimal number (an optional sign, digits with at most one '.', an
// optional exponent), which must be the whole text: exact where it has at most kMaxExactDigits
// significant digits and its exponent fits (see ExactDecimal); not exact for any other text.
sExactTime ExactOfDecimal(const char* text, std::size_t size);

// Reads a clock time at at: "M:SS" or "H:MM:SS", each part a run of digits, then where there is
// one a fraction after '.' or ',' (SRT writes a comma); moves at past it. False, at unmoved,
// where no such time opens the text before end.
bool ReadClockTime(const char*& at, const char* end, sFormTime& time);

// Reads a CUE sheet's "MM:SS:FF" at at, its frames 1/75 s each, and moves at past it; false, at
// unmoved, where the text does not open with three parts of at most nine digits each.
bool ReadCueTime(const char*& at, const char* end, sFormTime& time);

// Reads a whole field of seconds (white space around it allowed): a number as atof reads it, or
// a colon time as a .ktl field reads it. False where the field holds anything else or nothing.
bool ReadSecondsField(const char* text, std::size_t size, sFormTime& time);
