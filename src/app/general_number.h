// A double in the C library's "%g" notation, the standard streams' default: six significant
// digits, trailing zeros dropped, the exponent form below 1e-4 and from 1e6 on.
#pragma once

#include <cstddef>

// The most characters WriteGeneralNumber writes ("-2.22507e-308" is 13).
constexpr std::size_t kGeneralNumberMaxChars = 16;

// Writes value at out exactly as printf("%g") writes it in the "C" locale (a NaN as "nan" or
// "-nan" by its sign bit), without a terminating zero; returns the end of the number. out has
// room for kGeneralNumberMaxChars, all of which it may use as scratch past the number's end.
char* WriteGeneralNumber(double value, char* out);
