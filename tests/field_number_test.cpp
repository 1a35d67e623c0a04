// The number scan against the C library's strtod, the independent reference for atof's reading.
#include "splice/field_number.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "awkward_fields.h"

namespace {

// Checks the field's number against strtod's reading of the same text: the same bits, a
// number exactly where strtod takes one, and text after it exactly where strtod stops short
// of something other than white space.
void ExpectReadAsStrtod(const std::string& field) {
  char* end = nullptr;
  const double expected = std::strtod(field.c_str(), &end);
  const sFieldNumber number = ReadFieldNumber(field.data(), field.size());
  EXPECT_EQ(Bits(number.value), Bits(expected)) << '"' << field << '"';
  EXPECT_EQ(number.hasNumber, end != field.c_str()) << '"' << field << '"';
  const bool textAfter = end != field.c_str() &&
                         std::string(end).find_first_not_of(" \t\n\v\f\r") != std::string::npos;
  EXPECT_EQ(number.textAfter, textAfter) << '"' << field << '"';
}

}  // namespace

TEST(ReadFieldNumber, ReadsAwkwardFieldsAsStrtodDoes) {
  for (const char* field : kAwkwardFields) ExpectReadAsStrtod(field);
  ExpectReadAsStrtod("1" + std::string(400, '0') + "e-400");
  ExpectReadAsStrtod("0." + std::string(330, '0') + "1e330");
}

TEST(ReadFieldNumber, ReadsSeededRandomFieldsAsStrtodDoes) {
  std::mt19937_64 random(20261223);
  const auto pick = [&random](std::size_t count) {
    return static_cast<std::size_t>(random() % count);
  };
  const char* const signs[] = {"", "", "", "-", "+"};
  const char* const tails[] = {"", "", "", " ", "\r", "x", "s", ",", ".", "e", "e+", ":3"};
  for (int i = 0; i < 100000; ++i) {
    std::string field;
    if (i % 2 == 0) {
      // Doubles printed to a random precision land on and around rounding boundaries.
      std::uint64_t bits = random();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      char text[64];
      const int precision = static_cast<int>(pick(25)) + 1;
      std::snprintf(text, sizeof text, pick(2) == 0 ? "%.*g" : "%.*e", precision, value);
      field = text;
    } else {
      field = signs[pick(5)];
      for (std::size_t d = pick(22); d > 0; --d) field += static_cast<char>('0' + pick(10));
      if (pick(3) != 0) field += '.';
      for (std::size_t d = pick(22); d > 0; --d) field += static_cast<char>('0' + pick(10));
      if (pick(3) == 0) {
        field += "eE"[pick(2)];
        field += signs[pick(5)];
        for (std::size_t d = pick(4); d > 0; --d) field += static_cast<char>('0' + pick(10));
      }
    }
    field += tails[pick(sizeof tails / sizeof tails[0])];
    ExpectReadAsStrtod(field);
    if (HasFailure()) break;
  }
}

// Plain decimals are read in one correctly rounded step while their digits and exponent allow
// it: on both sides of those limits the bits must be strtod's.
TEST(ReadFieldNumber, ReadsShortDecimalsAsStrtodDoesOnBothSidesOfTheOneStepLimits) {
  const char* const fields[] = {"9007199254740992",
                                "9007199254740993",
                                "9007199254740992e22",
                                "9007199254740992e-22",
                                "9007199254740993e-22",
                                "1e22",
                                "1e23",
                                "1e-22",
                                "1e-23",
                                "4.5e22",
                                "4.5e23",
                                "123456789e-30",
                                "1234567890123456789",
                                "12345678901234567890",
                                "99999999999999999999e-5",
                                "0.0000000000000000000000001234",
                                "10000000000000000000000000",
                                "1.0000000000000000000000",
                                "1.00000000000000000001",
                                "-0e400",
                                "0e-400",
                                "-0.000",
                                "000000000000000000000000001.5",
                                "4.35",
                                "0.1e1",
                                "3.000001",
                                "-12.5e-3",
                                "1e+022",
                                "1e99999999999999999999",
                                "1e-99999999999999999999",
                                "0.00000000000000000000000000000000000000000000000001"};
  for (const char* field : fields) ExpectReadAsStrtod(field);
  std::mt19937_64 random(20261224);
  for (int i = 0; i < 200000; ++i) {
    // Up to 17 digits with the point anywhere and an exponent either side of the limit.
    std::string digits = std::to_string(random() >> (random() % 64));
    const std::size_t point = static_cast<std::size_t>(random() % (digits.size() + 1));
    std::string field =
        (random() % 4 == 0 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (random() % 2 == 0) field += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    ExpectReadAsStrtod(field);
    if (HasFailure()) break;
  }
}
