// Fields as people, editors and hostile files write numbers, for the tests of the number scan
// and of each grammar that reads its fields with it.
#pragma once

#include <cstdint>
#include <cstring>

// The bits of a double, to compare values by, zeros' and NaNs' signs included.
inline std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Fields that strtod reads in every way it can: signs, exponents, limits, hex, inf and nan,
// text after the number, and no number at all.
inline const char* const kAwkwardFields[] = {
    "0",
    "-0",
    "-0.0e5",
    "+1",
    "+-1",
    "--1",
    "-",
    ".",
    "-.",
    "e5",
    ".e1",
    "5.",
    ".5",
    "-.5e-1",
    "1e",
    "1e+",
    "1e-x",
    "1E5",
    "1e+05",
    "1.5e308",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "1e309",
    "-1e400",
    "4.9e-324",
    "2.4703282292062327e-324",
    "2.4703282292062328e-324",
    "1e-400",
    "2.2250738585072011e-308",
    "9007199254740993",
    "9007199254740993.0000000000000000000001",
    "0.1",
    "62.5",
    "0x10",
    "0X1p-2",
    "0x",
    "0xg",
    "1x2",
    "inf",
    "-Infinity",
    "nan",
    "NAN(123)",
    "infx",
    "1.5s",
    "1:30",
    "1;5",
    "1 2",
    "1\t",
    "1\r",
    "12.34.56",
    "1e5.5",
    "1..2",
    "\xEF\xBC\x91",
    "0.000000000000000000000000000000000000000001e42",
    "123456789012345678901234567890123456789012345678901234567890",
    "1.00000000000000011102230246251565404236316680908203125",
    "1.00000000000000011102230246251565404236316680908203124",
};
