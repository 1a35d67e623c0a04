/*
 * Checks the cut list reader, its number parser and the echo of the spans. Text goes through a
 * MemoryBytes source into ForEachCutListRecord, whose callback collects the records, and the tests
 * compare them with tables or with an independent reading: strtod for values, printf's %g for the
 * echo, and a simple second reader for generated lists. Where rounding, the sign of zero or a NaN
 * matters, doubles are compared by their bits. The random tests run from fixed seeds, so a failing
 * input comes up again on the next run.
 */
#include "splice/cut_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "captured_report.h"
#include "splice/saturating.h"
#include "test_support.h"

namespace {

// What Parse collects: the spans in list order, and the sum of their lengths, held at the limit of
// 64 bits rather than wrapping.
struct sParsed {
  SpanList spans;
  std::int64_t dataBytes = 0;
};

// sampleRate 100, blockAlign 4: one second is 400 bytes.
sParsed Parse(const std::string& text) {
  sWaveFormat format;
  format.sampleRate = 100;
  format.blockAlign = 4;
  sParsed parsed;
  // The ending that ForEachCutListRecord returns is dropped here. Tests of read failures or of
  // dropped text call it directly or go through ReadRecords.
  MemoryBytes bytes(text);
  ForEachCutListRecord(bytes, [&](const sCutListRecord& record) {
    parsed.spans.push_back(record.span);
    // One endless span can already stand at INT64_MAX, and a plain signed addition of the next
    // length would overflow, which is undefined behaviour.
    parsed.dataBytes = SaturatingAdd(parsed.dataBytes, SpanLengthBytes(record.span, format));
  });
  return parsed;
}

using Spans = std::vector<std::pair<double, double>>;

// Pairs compare with == and gtest can print them, so a whole list is checked in one line. The
// comparison is by value: a NaN would match nothing and -0 passes for 0, so such values are
// checked in other ways.
Spans AsPairs(const SpanList& spans) {
  Spans pairs;
  for (const sCRange& s : spans) pairs.emplace_back(s.cFrom, s.cTo);
  return pairs;
}

}  // namespace

TEST(ReadCutList, ReadsRecordsAsTheFormatSays) {
  struct {
    const char* shows;
    std::string text;
    Spans spans;
  } cases[] = {
      {"empty file", "", {}},
      {"two lines with a final line feed", "0,30\n62.5,65\n", {{0, 30}, {62.5, 65}}},
      {"no final line feed", "0,30\n62.5,65", {{0, 30}, {62.5, 65}}},
      {"CRLF line ends", "0,30\r\n62.5,65\r\n", {{0, 30}, {62.5, 65}}},
      {"trailing empty line", "0,30\n\n", {{0, 30}}},
      {"leading spaces as in the usage example", "  0,30\n  62.5,65\n", {{0, 30}, {62.5, 65}}},
      {"a line without a comma joins the next", "5\n10,20\n", {{5, 20}}},
      {"last line with nothing after the comma", "0,30\n45,", {{0, 30}, {45, 0}}},
      {"last line without a comma is dropped", "0,30\n45", {{0, 30}}},
      {"blank lines between records", "1,2\n\n\n3,4\n", {{1, 2}, {3, 4}}},
      {"garbage reads as zero", "abc,xyz\n", {{0, 0}}},
      {"number then garbage", "1.5s,2.5 seconds\n", {{1.5, 2.5}}},
      {"signs and exponents", "+1e1,-2.5E-1\n", {{10, -0.25}}},
      {"bare points", "5.,.5\n", {{5, 0.5}}},
      {"a decimal comma ends the number", "1,5,2\n", {{1, 5}}},
      {"a comma on the end line stays in it", "1,2,3\n4,5\n", {{1, 2}, {4, 5}}},
      {"hundreds of blank lines are leading space",
       "\n" + std::string(400, '\n') + "7,8\n",
       {{7, 8}}},
      {"fields past 254 characters are read whole",
       "0." + std::string(300, '0') + "5e301," + "1" + std::string(394, '0') + "e-394\n",
       {{5, 1}}},
      {"a long digit run keeps its value", "1" + std::string(300, '0') + ",0\n", {{1e300, 0}}},
      {"a field past 64 KiB keeps its number",
       "2.5" + std::string(200000, 'x') + ",3\n",
       {{2.5, 3}}},
      {"a UTF-8 byte order mark at the start is skipped",
       "\xEF\xBB\xBF"
       "1.5,2\n",
       {{1.5, 2}}},
      {"a byte order mark later is text",
       "1,2\n\xEF\xBB\xBF"
       "3,4\n",
       {{1, 2}, {0, 4}}},
      {"part of a byte order mark is text",
       "\xEF\xBB"
       "1,2\n",
       {{0, 2}}},
      {"a byte order mark alone", "\xEF\xBB\xBF", {}},
      {"UTF-16, little-endian", Utf16WithMark(u"0,30\r\n62.5,65\r\n"), {{0, 30}, {62.5, 65}}},
      {"UTF-16, big-endian", Utf16WithMark(u"0,30\n62.5,65", true), {{0, 30}, {62.5, 65}}},
      {"UTF-16 keeps every ASCII character",
       Utf16WithMark(u"+1e1,-inf\n  .5,0x10\n"),
       {{10, -INFINITY}, {0.5, 16}}},
      {"UTF-16: other characters end a number",
       Utf16WithMark(u"1\u79D2,2\u00A0\n3\uFF0C4,5\n"),
       {{1, 2}, {3, 5}}},
      {"UTF-16: full-width digits are no number", Utf16WithMark(u"\uFF11,\uFF12\n"), {{0, 0}}},
      {"UTF-16: a second mark is a character", Utf16WithMark(u"\uFEFF1,2\n"), {{0, 2}}},
      {"UTF-16: an odd last byte is dropped", Utf16WithMark(u"1,2") + "5", {{1, 2}}},
      {"UTF-16: the mark alone", "\xFF\xFE", {}},
      {"FF FE after the start is text",
       "1,2\n\xFF\xFE"
       "3,4\n",
       {{1, 2}, {0, 4}}},
      {"an 8-bit file starting FE: no mark",
       "\xFE"
       "1,2\n",
       {{0, 2}}},
  };
  // The long fields come out right only if no character is lost. In the first, 300 zeros put the 5
  // at 5e-301, and e301 brings it back to 5; in the second, a 1 with 394 zeros and e-394 is 1.
  for (const auto& c : cases) {
    EXPECT_EQ(AsPairs(Parse(c.text).spans), c.spans) << c.shows;
  }
}

// The 30000 records make roughly 450 KB, several times the 64 KiB of a read block, so records have
// to be carried over from one block to the next. Quarters are exact in binary, so the values can
// be compared with ==.
TEST(ReadCutList, ReadsRecordsAcrossReadBlocks) {
  std::string text;
  Spans expected;
  for (int i = 0; i < 30000; ++i) {
    text += std::to_string(i) + ".25," + std::to_string(i + 1) + "\r\n";
    expected.emplace_back(i + 0.25, i + 1);
  }
  EXPECT_EQ(AsPairs(Parse(text).spans), expected);
}

TEST(ReadCutList, ReadsUtf16RecordsAcrossReadBlocks) {
  std::u16string text;
  Spans expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string line = std::to_string(i) + ".25," + std::to_string(i + 1) + "\r\n";
    // The line is plain ASCII, so widening each char to a char16_t gives the same text in UTF-16.
    // It takes twice the bytes, which moves the block ends to other places than in the 8-bit test.
    text += std::u16string(line.begin(), line.end());
    expected.emplace_back(i + 0.25, i + 1);
  }
  for (const bool bigEndian : {false, true}) {
    EXPECT_EQ(AsPairs(Parse(Utf16WithMark(text, bigEndian)).spans), expected) << bigEndian;
  }
}

TEST(ReadCutList, AReadErrorIsAFailureNotTheEnd) {
  // The source fails before any record, where an end field begins, inside a start field, and after
  // a complete record. At each of these points a file may also simply end, so only readFailed
  // tells the two apart.
  for (const std::string text : {"", "0,1\n2,", "0,1\n2", "0,1\n"}) {
    // The source fails where its bytes end, as a bad disk does instead of an end of file.
    MemoryBytes failing(text, static_cast<std::int64_t>(text.size()));
    const sCutListEnd ending = ForEachCutListRecord(failing, [](const sCutListRecord&) {});
    EXPECT_TRUE(ending.readFailed) << "fails after \"" << text << '"';
    EXPECT_EQ(failing.LastError().code, ReadFailureError().code);
  }
  MemoryBytes ends("0,1\n");
  EXPECT_FALSE(ForEachCutListRecord(ends, [](const sCutListRecord&) {}).readFailed)
      << "the end of a file is no error";
}

TEST(ReadCutList, ReadsInfinityAndNanLikeAtof) {
  const sParsed parsed = Parse("inf,nan\n-infinity,0\n");
  // ASSERT rather than EXPECT: the lines below index both spans, so the test has to stop here if
  // there are fewer.
  ASSERT_EQ(parsed.spans.size(), 2u);
  EXPECT_TRUE(std::isinf(parsed.spans[0].cFrom));
  EXPECT_TRUE(std::isnan(parsed.spans[0].cTo));
  EXPECT_TRUE(std::isinf(parsed.spans[1].cFrom) && parsed.spans[1].cFrom < 0);
  EXPECT_EQ(parsed.dataBytes, INT64_MAX) << "nan adds nothing; -infinity,0 is held at the limit";
}

TEST(ReadCutList, SumsSpanLengthsInListOrder) {
  EXPECT_EQ(Parse("0,30\n62.5,65\n").dataBytes, 30 * 400 + 1000);
  EXPECT_EQ(Parse("0.375,0.5\n0.375,0.5\n").dataBytes, 96) << "repeats count twice";
  EXPECT_EQ(Parse("45,\n1,2\n").dataBytes, 400) << "a backwards span adds nothing";
  EXPECT_EQ(Parse("").dataBytes, 0);
}

// The default format keeps six significant digits and drops trailing zeros, so 62.123456 shows as
// 62.1235 and 1234567 as 1.23457e+06. The echo can therefore show less than the span holds.
TEST(EchoCutList, PrintsEachSpanInTheDefaultStreamFormat) {
  const SpanList spans = {{0, 30}, {62.5, 0.125}, {62.123456, 1e-05}, {1234567, -2}};
  CapturedReport report;
  EchoCutList(spans, report);
  EXPECT_EQ(report.Text(),
            Lines({"cFrom = 0", "cTo = 30", "cFrom = 62.5", "cTo = 0.125", "cFrom = 62.1235",
                   "cTo = 1e-05", "cFrom = 1.23457e+06", "cTo = -2"}));
}

namespace {

// All that one reading gives: the records in list order, and the ending, which tells what no
// record can carry, namely a failed read and text dropped at the end.
struct sReadRecords {
  std::vector<sCutListRecord> records;
  sCutListEnd ending;
};

sReadRecords ReadRecords(const std::string& text) {
  sReadRecords read;
  MemoryBytes bytes(text);
  // The records are stored as they arrive, so that a test can look at all of them, with the
  // ending, once the reading is over.
  read.ending = ForEachCutListRecord(
      bytes, [&read](const sCutListRecord& record) { read.records.push_back(record); });
  return read;
}

}  // namespace

TEST(ReadCutListRecords, GivesEachRecordItsLineAndTheSlipsInItsText) {
  struct sExpected {
    std::int64_t line;
    // The kNote bits joined with |, compared as a whole, so an unexpected note fails the test as
    // much as a missing one.
    unsigned notes;
  };
  struct {
    const char* shows;
    std::string text;
    std::vector<sExpected> records;
    // The line of text left over at the end without a comma, or 0 if nothing but white space was
    // left. In "1,2\n\n  0;5\n" it is 3.
    std::int64_t droppedTextLine;
  } cases[] = {
      {"plain records, spaces and CRLF", " 0,30 \r\n62.5,65\r\n", {{1, 0}, {2, 0}}, 0},
      {"blank lines before a record", "\n\r\n\n1,2\n", {{4, 0}}, 0},
      {"a semicolon", "0;5\n1,2\n", {{1, kNoteJoinedLine | kNoteStartTextAfter}}, 0},
      {"minutes and seconds", "1:30,1:45\n", {{1, 0}}, 0},
      {"a space for the comma", "0 1\n2,3\n", {{1, kNoteJoinedLine | kNoteStartTextAfter}}, 0},
      {"a line of one number", "5\n10,20\n", {{1, kNoteJoinedLine | kNoteStartTextAfter}}, 0},
      {"decimal commas", "1,5,2,5\n", {{1, kNoteEndTextAfter}}, 0},
      {"a comment line", "# x\n0,5\n", {{1, kNoteJoinedLine | kNoteStartNoNumber}}, 0},
      {"full-width digits",
       "\xEF\xBC\x90,\xEF\xBC\x95\n",
       {{1, kNoteStartNoNumber | kNoteEndNoNumber}},
       0},
      {"empty fields",
       ",\n ,\t\n",
       {{1, kNoteStartNoNumber | kNoteEndNoNumber}, {2, kNoteStartNoNumber | kNoteEndNoNumber}},
       0},
      {"a comma that opens a line", "1,2\n\n,3\n", {{1, 0}, {3, kNoteStartNoNumber}}, 0},
      {"nothing after the last comma", "45,", {{1, kNoteEndNoNumber}}, 0},
      {"a sign alone", "-,+\n", {{1, kNoteStartNoNumber | kNoteEndNoNumber}}, 0},
      {"hex, inf and nan are numbers", "0x10,inf\nnan,1e3\n", {{1, 0}, {2, 0}}, 0},
      {"text without a comma at the end", "1,2\n\n  0;5\n", {{1, 0}}, 3},
      {"white space at the end", "1,2\n \r\n\n", {{1, 0}}, 0},
      {"a field across read blocks",
       std::string(70000, '\n') + "1" + std::string(70000, '0') + ",2 x\n",
       {{70001, kNoteEndTextAfter}},
       0},
      {"a joined field keeps its first 64 KiB",
       "1" + std::string(70000, ' ') + "\n x,2\n",
       {{1, kNoteJoinedLine}},
       0},
      {"a tabbed field keeps its first 64 KiB",
       "1" + std::string(70000, ' ') + "\t x,2\n",
       {{1, 0}},
       0},
      {"lines of a UTF-16 list",
       Utf16WithMark(u"1,2\r\n\r\n3;4\r\n5,6\r\n"),
       {{1, 0}, {3, kNoteJoinedLine | kNoteStartTextAfter}},
       0},
  };
  // In the two rows with 70000 spaces, the "x" lies beyond the first 64 KiB of the start field, so
  // it is not noted as text after the number. The line feed beyond that limit still counts as a
  // joined line.
  for (const auto& c : cases) {
    const sReadRecords read = ReadRecords(c.text);
    ASSERT_EQ(read.records.size(), c.records.size()) << c.shows;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(read.records[i].line, c.records[i].line) << c.shows << ", record " << i;
      EXPECT_EQ(read.records[i].notes, c.records[i].notes) << c.shows << ", record " << i;
    }
    EXPECT_EQ(read.ending.droppedTextLine, c.droppedTextLine) << c.shows;
    EXPECT_FALSE(read.ending.readFailed) << c.shows;
  }
}

namespace {

// Comparing bits tells -0 from 0 and lets a NaN match itself, which == on doubles does not. The
// copy with memcpy is well defined, while reading through a cast pointer would break the aliasing
// rules.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Checks the field's number against strtod's reading of the same text: the same bits, a
// number exactly where strtod takes one, and text after it exactly where strtod stops short
// of something other than white space.
void ExpectReadAsStrtod(const std::string& field) {
  char* end = nullptr;
  // strtod takes its decimal point from the C locale. A program starts in the "C" locale, where
  // that is a full stop; a test that called setlocale could upset this reference.
  const double expected = std::strtod(field.c_str(), &end);
  const sFieldNumber number = ReadFieldNumber(field.data(), field.size());
  EXPECT_EQ(Bits(number.value), Bits(expected)) << '"' << field << '"';
  // When strtod finds no number it leaves end at the start of the text. The value alone cannot
  // show this, since it is 0 for "x" and for "0" alike.
  EXPECT_EQ(number.hasNumber, end != field.c_str()) << '"' << field << '"';
  // Text after the number counts only where there is a number: "1.5s" has some, "1\t" has only
  // white space, and "x" must give false for both flags.
  const bool textAfter = end != field.c_str() &&
                         std::string(end).find_first_not_of(" \t\n\v\f\r") != std::string::npos;
  EXPECT_EQ(number.textAfter, textAfter) << '"' << field << '"';
}

}  // namespace

// Fields that strtod reads in every way it can: signs, exponents, limits, hex, inf and nan,
// text after the number, and no number at all.
const char* const kAwkwardFields[] = {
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

TEST(ReadFieldNumber, ReadsAwkwardFieldsAsStrtodDoes) {
  for (const char* field : kAwkwardFields) ExpectReadAsStrtod(field);
  // The digits of these two are out of a double's range on their own, 1e400 and 1e-331, but with
  // their exponents they are 1 and 0.1. Digits and exponent have to be combined before anything is
  // rounded to a double.
  ExpectReadAsStrtod("1" + std::string(400, '0') + "e-400");
  ExpectReadAsStrtod("0." + std::string(330, '0') + "1e330");
}

TEST(ReadFieldNumber, ReadsSeededRandomFieldsAsStrtodDoes) {
  std::mt19937_64 random(20261223);
  // Gives an index from 0 to count - 1, so count must not be 0. The slight bias of the remainder
  // does not matter for picking test cases.
  const auto pick = [&random](std::size_t count) {
    return static_cast<std::size_t>(random() % count);
  };
  // The repeated empty strings set the odds: three fields in five get no sign, and one in four
  // gets no tail.
  const char* const signs[] = {"", "", "", "-", "+"};
  const char* const tails[] = {"", "", "", " ", "\r", "x", "s", ",", ".", "e", "e+", ":3"};
  for (int i = 0; i < 100000; ++i) {
    std::string field;
    if (i % 2 == 0) {
      // Doubles printed to a random precision land on and around rounding boundaries.
      std::uint64_t bits = random();
      // Any 64 bits make a double, so infinities, NaNs and subnormals turn up here as well.
      double value;
      std::memcpy(&value, &bits, sizeof value);
      char text[64];
      // The precision runs from 1 to 25, past the 17 significant digits that are enough to tell
      // any two doubles apart. The longest text, a signed %.25e with a three-digit exponent, has
      // 33 characters and fits the buffer.
      const int precision = static_cast<int>(pick(25)) + 1;
      std::snprintf(text, sizeof text, pick(2) == 0 ? "%.*g" : "%.*e", precision, value);
      field = text;
    } else {
      // Each part built here can come out empty, which gives fields printf would not write, such
      // as "-", ".e" or nothing at all, along with runs of leading zeros.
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
    // Stops at the first field that differs; a single slip in the parser could otherwise print
    // many thousands of messages.
    if (HasFailure()) break;
  }
}

// Plain decimals are read in one correctly rounded step while their digits and exponent allow
// it: on both sides of those limits the bits must be strtod's.
TEST(ReadFieldNumber, ReadsShortDecimalsAsStrtodDoesOnBothSidesOfTheOneStepLimits) {
  // Doubles hold every whole number up to 2^53 = 9007199254740992, and 1e22 is the largest power
  // of ten they hold exactly. One multiplication or division of two exact values rounds just once.
  // With 9007199254740993 or 1e23 an operand is already rounded, and the second rounding can miss
  // the nearest double.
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
    // The shift by 0 to 63 bits spreads the numbers from 1 to 20 digits. The point may fall before
    // the first digit or after the last, and the exponent, where there is one, lies between -30
    // and 30.
    const std::size_t point = static_cast<std::size_t>(random() % (digits.size() + 1));
    std::string field =
        (random() % 4 == 0 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (random() % 2 == 0) field += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    ExpectReadAsStrtod(field);
    if (HasFailure()) break;
  }
}

namespace {

// %g of the value. A NaN is "nan" with its sign, as glibc prints it: MinGW's printf leaves the
// sign out, and the program prints the same on every system.
Bytes PrintfG(double value) {
  // The sign of a NaN has to be read with signbit, because a comparison such as value < 0 is false
  // for any NaN.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The echo of these values, each once as cFrom and once as cTo, line for line as %g prints them:
// the C library's printf is the independent reference for the standard streams' format.
void ExpectEchoedAsPrintfG(const std::vector<double>& values) {
  SpanList spans;
  Bytes expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // cTo takes the values from the back while cFrom takes them from the front. Three values a, b,
    // c give the spans a to c, b to b and c to a, so each value is printed on both sides.
    const double cTo = values[values.size() - 1 - i];
    spans.push_back({values[i], cTo});
    expected += "cFrom = " + PrintfG(values[i]) + "\ncTo = " + PrintfG(cTo) + "\n";
  }
  CapturedReport report;
  EchoCutList(spans, report);
  const Bytes printed = report.Text();
  // Line by line, so that a mismatch names the value rather than a megabyte of text.
  std::size_t at = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      const std::size_t end = expected.find('\n', at);
      // One offset serves both texts because the lines before it were equal. For the same reason
      // printed has at least that many bytes, so substr cannot throw; at the first difference
      // ASSERT_EQ leaves this function.
      ASSERT_EQ(printed.substr(at, end + 1 - at), expected.substr(at, end + 1 - at))
          << "value " << (side == 0 ? values[i] : values[values.size() - 1 - i]);
      at = end + 1;
    }
  }
  // All expected lines have matched by now, so a difference in size means extra text after the
  // last one.
  EXPECT_EQ(printed.size(), expected.size());
}

}  // namespace

TEST(EchoCutList, PrintsWhatPrintfGPrintsForAwkwardValues) {
  // The form is chosen after rounding to six digits: 999999.4 prints as 999999, but 999999.5
  // rounds up to a million and prints as 1e+06. In an exact tie the sixth digit ends up even:
  // 1234565 gives 1.23456e+06, while 1234575 gives 1.23458e+06.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ExpectEchoedAsPrintfG(
      {0.0, -0.0, 1, -1, 30, -2.5, 0.1, 1.0 / 3, 2.0 / 3, 44100, 3599.99997732426,
       // where the exponent form starts and stops
       0.0001, 0.00009999995, 0.000099999949999, 999999, 999999.4, 999999.5, 1e6, -1e6,
       // ties at the sixth digit, exact in binary: halves round to even, as printf does
       1234565, 1234575, 100000.5, 100001.5, 9999995, -9999995, 0.1234565, 2.5e-5,
       // tiny, huge and subnormal
       1e-300, -1e-300, 1e300, 1.7976931348623157e308, -1.7976931348623157e308,
       2.2250738585072014e-308, 4.9406564584124654e-324, -4.9406564584124654e-324, 1.5e-310,
       // not numbers
       inf, -inf, nan, -nan});
}

TEST(EchoCutList, PrintsWhatPrintfGPrintsOverARandomSweep) {
  std::mt19937_64 random(20261223);
  std::vector<double> values;
  for (int i = 0; i < 10000; ++i) {
    // Any bit pattern (every exponent, subnormals, nan payloads) and times as cut lists give
    // them: a frame count over a sample rate, and decimals of up to nine places.
    const std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(static_cast<double>(random() % 200000000) / 44100);
    // Times from 0 to just under 100 in steps of a billionth; about a quarter of them are lowered
    // by 50, so that negative times with many decimals occur too.
    values.push_back(static_cast<double>(random() % 100000000000) / 1e9 -
                     (random() % 4 == 0 ? 50 : 0));
  }
  // The 30000 values make as many spans and 60000 lines in a single report, so this also runs the
  // echo over a long list.
  ExpectEchoedAsPrintfG(values);
}

TEST(ReadCutListRecords, ReadsEveryOtherFieldAsStrtodDoes) {
  // Each field as the start and as the end of a record, outside a colon time: the value, the
  // number and the text after it exactly as before colon times and label lines were read.
  for (const char* field : kAwkwardFields) {
    // A colon can make a field a time, which strtod does not know: "1:30" is 90 to the reader but
    // 1 to strtod. ReadsColonTimesAsTheExactSeconds covers those.
    if (std::strchr(field, ':') != nullptr) continue;
    char* end = nullptr;
    const double expected = std::strtod(field, &end);
    unsigned notes = 0;
    // The same text stands on both sides of the comma, so a slip in it must set the start bit and
    // the end bit together.
    if (end == field) notes = kNoteStartNoNumber | kNoteEndNoNumber;
    if (end != field && std::string(end).find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
      notes = kNoteStartTextAfter | kNoteEndTextAfter;
    }
    const sReadRecords read = ReadRecords(std::string(field) + "," + field + "\n");
    ASSERT_EQ(read.records.size(), 1u) << '"' << field << '"';
    EXPECT_EQ(Bits(read.records[0].span.cFrom), Bits(expected)) << '"' << field << '"';
    EXPECT_EQ(Bits(read.records[0].span.cTo), Bits(expected)) << '"' << field << '"';
    EXPECT_EQ(read.records[0].notes, notes) << '"' << field << '"';
    // The field "1\t" makes the record "1\t,1\t". Its tab alone does not make a label line,
    // because the comma comes before a tab or line feed has closed a second field.
    EXPECT_FALSE(read.records[0].labelLine) << '"' << field << '"';
  }
}

namespace {

// The end field's note bits for the same slips as these of a start field.
unsigned AsEndFieldNotes(unsigned startNotes) {
  const std::pair<unsigned, unsigned> kinds[] = {{kNoteStartNoNumber, kNoteEndNoNumber},
                                                 {kNoteStartTextAfter, kNoteEndTextAfter},
                                                 {kNoteStartTimePart, kNoteEndTimePart}};
  unsigned notes = 0;
  for (const auto& kind : kinds) {
    // A bit that is not in the table is left out of the result, so only slips of the field itself
    // carry over to the other side.
    if ((startNotes & kind.first) != 0) notes |= kind.second;
  }
  return notes;
}

}  // namespace

// A colon time has two or three parts, with decimals only in the last: "1:02:03.5" is 3600 + 120 +
// 3.5 = 3723.5. The sign applies to the whole, so "-0:30" is -30. A part after the first that
// reaches 60 is still added, 1:75 as 60 + 75 = 135, but gets a note. A fourth part is text after
// the time, so "1:2:3:4" stays 3723.
TEST(ReadCutListRecords, ReadsColonTimesAsTheExactSeconds) {
  struct {
    const char* field;
    const char* seconds;  // the exact value, for strtod to round once
    unsigned notes;       // as the start field
  } cases[] = {
      {"1:30", "90", 0},
      {"1:02:03.5", "3723.5", 0},
      {"-0:30", "-30", 0},
      {"+0:05", "5", 0},
      {"-0:00", "-0", 0},
      {"01:02:03", "3723", 0},
      {"1:5", "65", 0},
      {"0:59.999", "59.999", 0},
      {"1:75", "135", kNoteStartTimePart},
      {"0:60", "60", kNoteStartTimePart},
      {"1:60:00", "7200", kNoteStartTimePart},
      {"1:00:075", "3675", kNoteStartTimePart},
      {"1:30 \r", "90", 0},
      {"1:30.", "90", 0},
      {"1:30s", "90", kNoteStartTextAfter},
      {"1:30.e5", "90", kNoteStartTextAfter},
      {"1:2:3:4", "3723", kNoteStartTextAfter},
      {"1:30.5:10", "90.5", kNoteStartTextAfter},
      {"0:00.1", "0.1", 0},
      {"1:00:00.1", "3600.1", 0},
      {"1:00:00.000000000000000000001", "3600.000000000000000000001", 0},
      {"99999999999999999999:59", "5999999999999999999999", 0},
      {"0:9007199254740993", "9007199254740993", kNoteStartTimePart},
      {"1:00:00.00000000000000000000000000000000000000000000000000000000001", "3600", 0},
      // no time: read as atof reads them
      {"1.5:30", "1.5", kNoteStartTextAfter},
      {"1:", "1", kNoteStartTextAfter},
      {"1:x", "1", kNoteStartTextAfter},
      {":30", "0", kNoteStartNoNumber},
      {"0x1:30", "1", kNoteStartTextAfter},
      {"1e1:30", "10", kNoteStartTextAfter},
      {"- 1:30", "- 1:30", kNoteStartNoNumber},  // msvcrt's strtod gives -0 for a lone sign
      {"1 :30", "1", kNoteStartTextAfter},
  };
  for (const auto& c : cases) {
    const sReadRecords read = ReadRecords(std::string(c.field) + ",0\n");
    ASSERT_EQ(read.records.size(), 1u) << c.field;
    // The value must be the double nearest to the exact sum. Adding an already rounded 0.1 to 3600
    // rounds twice and may miss the nearest double to 3600.1. Comparing bits also tells the -0 of
    // "-0:00" from 0.
    EXPECT_EQ(Bits(read.records[0].span.cFrom), Bits(std::strtod(c.seconds, nullptr))) << c.field;
    EXPECT_EQ(read.records[0].notes, c.notes) << c.field;
    // The same field as the end of a record gives the same value and its own notes.
    const sReadRecords asEnd = ReadRecords(std::string("0,") + c.field + "\n");
    ASSERT_EQ(asEnd.records.size(), 1u) << c.field;
    EXPECT_EQ(Bits(asEnd.records[0].span.cTo), Bits(std::strtod(c.seconds, nullptr))) << c.field;
    EXPECT_EQ(asEnd.records[0].notes, AsEndFieldNotes(c.notes)) << c.field;
  }
}

// A label line is a start, a tab, an end and, after another tab, a label that runs to the end of
// the line, commas and tabs included. A comma before the end field is closed makes a plain record
// instead: "1\t2,3" has the start text "1\t2", read as 1 with text after it, and the end 3. A
// frequency line adds a note to the label line before it and yields no record, but still counts as
// a line.
TEST(ReadCutListRecords, ReadsAudacityLabelLines) {
  struct sExpected {
    std::int64_t line;
    double from;
    double to;
    unsigned notes;
    bool labelLine;
    const char* label;
  };
  struct {
    const char* shows;
    std::string text;
    std::vector<sExpected> records;
    std::int64_t droppedTextLine;
  } cases[] = {
      {"Audacity's six decimals and a label",
       "1.500000\t3.250000\tintro\n",
       {{1, 1.5, 3.25, 0, true, "intro"}},
       0},
      {"a label of any text, commas and tabs included, before CRLF",
       "1\t2\ta, b\tc,\r\n3,4\n",
       {{1, 1, 2, 0, true, "a, b\tc,"}, {2, 3, 4, 0, false, ""}},
       0},
      {"no label", "1\t2\n3\t4\r\n", {{1, 1, 2, 0, true, ""}, {2, 3, 4, 0, true, ""}}, 0},
      {"the last line without its line feed", "1\t2\tend", {{1, 1, 2, 0, true, "end"}}, 0},
      {"blank lines and leading spaces first", "\n \r\n  1\t2\n", {{3, 1, 2, 0, true, ""}}, 0},
      {"colon times", "0:01\t1:02:03.5\tx\n", {{1, 1, 3723.5, 0, true, "x"}}, 0},
      {"a point label", "2.5\t2.5\tmark\n", {{1, 2.5, 2.5, kNotePointLabel, true, "mark"}}, 0},
      {"a frequency line after its label is passed over",
       "1\t2\tx\n\\\t100.000000\t2000.000000\n3\t4\ty\n",
       {{1, 1, 2, kNoteFrequencyLine, true, "x"}, {3, 3, 4, 0, true, "y"}},
       0},
      {"a frequency line that ends the file",
       "1\t2\n\\\t100\t200",
       {{1, 1, 2, kNoteFrequencyLine, true, ""}},
       0},
      {"a frequency line without a label line before it is a label line's shape",
       "\\\t100\t200\n",
       {{1, 0, 100, kNoteStartNoNumber, true, "200"}},
       0},
      {"a field's slips are noted as in any record",
       "1s\tx\tlabel\n",
       {{1, 1, 0, kNoteStartTextAfter | kNoteEndNoNumber, true, "label"}},
       0},
      {"a comma before the end of the end field: a plain record",
       "1\t2,3\n",
       {{1, 1, 3, kNoteStartTextAfter, false, ""}},
       0},
      {"a tab after the comma: a plain record",
       "1,2\t3\n",
       {{1, 1, 2, kNoteEndTextAfter, false, ""}},
       0},
      {"a tab on a joined line stays in the join",
       "5\n1\t2,3\n",
       {{1, 5, 3, kNoteJoinedLine | kNoteStartTextAfter, false, ""}},
       0},
      {"a line without a comma or a tab at the end is still dropped",
       "1\t2\n7\n",
       {{1, 1, 2, 0, true, ""}},
       2},
      {"UTF-16 from Windows' Notepad",
       Utf16WithMark(u"1.5\t3\t\u30A4\u30F3\u30C8\u30ED\r\n"),
       {{1, 1.5, 3, 0, true, "????"}},
       0},
  };
  for (const auto& c : cases) {
    const sReadRecords read = ReadRecords(c.text);
    ASSERT_EQ(read.records.size(), c.records.size()) << c.shows;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const sCutListRecord& record = read.records[i];
      const sExpected& expected = c.records[i];
      EXPECT_EQ(record.line, expected.line) << c.shows << ", record " << i;
      EXPECT_EQ(record.span.cFrom, expected.from) << c.shows << ", record " << i;
      EXPECT_EQ(record.span.cTo, expected.to) << c.shows << ", record " << i;
      EXPECT_EQ(record.notes, expected.notes) << c.shows << ", record " << i;
      EXPECT_EQ(record.labelLine, expected.labelLine) << c.shows << ", record " << i;
      EXPECT_EQ(record.label, expected.label) << c.shows << ", record " << i;
    }
    EXPECT_EQ(read.ending.droppedTextLine, c.droppedTextLine) << c.shows;
    EXPECT_FALSE(read.ending.readFailed) << c.shows;
  }
}

TEST(ReadCutListRecords, FindsTheFrequencyLineAcrossReadBlocks) {
  // The label line's line feed, the backslash and the tab after it land on both sides of the
  // end of the first 64 KiB block in turn.
  const std::string labels = "1\t2\tx\n\\\t1\t2\n3,4\n";
  // With 65528 line feeds in front, the tab after the backslash is the last byte of the first
  // block; with one more it opens the second. At 65536 the whole label line lies in the second
  // block.
  for (std::size_t pad = 65536 - 8; pad <= 65536; ++pad) {
    const sReadRecords read = ReadRecords(std::string(pad, '\n') + labels);
    ASSERT_EQ(read.records.size(), 2u) << pad;
    EXPECT_EQ(read.records[0].notes, kNoteFrequencyLine) << pad;
    EXPECT_EQ(read.records[1].span.cFrom, 3) << pad;
    // The padding, the label line and the frequency line come before this record, so the lines
    // passed over must still be counted.
    EXPECT_EQ(read.records[1].line, static_cast<std::int64_t>(pad) + 3) << pad;
  }
}

TEST(ReadCutListRecords, AReadErrorInALabelLineIsAFailure) {
  const std::string text = "1\t2\tintro\n\\\t1\t2\n";
  // The label line takes the first 10 bytes. A failure from there on strikes while the reader
  // looks for a frequency line or passes over it, and must be reported even though the label's own
  // record is already complete.
  for (std::size_t failAt = 1; failAt < text.size(); ++failAt) {
    MemoryBytes failing(text, static_cast<std::int64_t>(failAt));
    const sCutListEnd ending = ForEachCutListRecord(failing, [](const sCutListRecord&) {});
    EXPECT_TRUE(ending.readFailed) << "fails at " << failAt;
  }
}

namespace {

// strchr also finds the closing NUL of its string, so without the second test a NUL byte would
// count as white space. isspace would depend on the locale and is undefined for negative char
// values.
bool IsSpace(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }

// The records of a text without tabs and colons as the reader read every cut list before it
// knew label lines and colon times: a start field up to the next comma, then an end field up
// to the next line feed, each without its leading white space and kept to 64 KiB.
std::vector<sCutListRecord> RecordsAsBefore(const std::string& text) {
  std::vector<sCutListRecord> records;
  std::size_t at = 0;
  std::int64_t line = 1;
  // Stops at the delimiter even where that is white space itself. Otherwise the empty end field of
  // "45,\n1,2" would skip its line feed and take the 1 of the next line, instead of reading as 0.
  const auto skipSpace = [&](char delimiter) {
    while (at < text.size() && text[at] != delimiter && IsSpace(text[at])) {
      if (text[at++] == '\n') ++line;
    }
  };
  const auto number = [](const std::string& field, bool& has, bool& after) {
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    has = end != field.c_str();
    after = has && std::string(end).find_first_not_of(" \t\n\v\f\r") != std::string::npos;
    return value;
  };
  for (;;) {
    skipSpace(',');
    const std::size_t comma = text.find(',', at);
    // Text after the last record that never reaches a comma makes no record, as with the "45" of
    // "0,30\n45".
    if (comma == std::string::npos) return records;
    sCutListRecord record;
    // Taken after the white space is skipped, so blank lines before a record do not count as its
    // beginning.
    record.line = line;
    const std::string start = text.substr(at, std::min<std::size_t>(comma - at, 64 << 10));
    // Counts over the whole start field, not just the part kept in start, so that the lines of
    // later records stay right.
    line += std::count(text.begin() + at, text.begin() + comma, '\n');
    bool has = false;
    bool after = false;
    record.span.cFrom = number(start, has, after);
    // Leading line feeds are already skipped, so one found here means that the comma came on a
    // later line than the start's first text.
    if (start.find('\n') != std::string::npos) record.notes |= kNoteJoinedLine;
    if (!has) record.notes |= kNoteStartNoNumber;
    if (after) record.notes |= kNoteStartTextAfter;
    at = comma + 1;
    skipSpace('\n');
    // On a last line without a line feed, find returns npos, the largest size_t, and min turns
    // that into the end of the text.
    const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
    record.span.cTo = number(text.substr(at, lineEnd - at), has, after);
    if (!has) record.notes |= kNoteEndNoNumber;
    if (after) record.notes |= kNoteEndTextAfter;
    records.push_back(record);
    // A last line without its line feed still gives its record. If the text ends with a line feed,
    // the loop goes round once more and leaves at the missing comma.
    if (lineEnd == text.size()) return records;
    at = lineEnd + 1;
    ++line;
  }
}

// Checks the records read from the text against those the reader read before.
void ExpectRecordsAsBefore(const std::string& text) {
  const std::vector<sCutListRecord> expected = RecordsAsBefore(text);
  const sReadRecords read = ReadRecords(text);
  // ASSERT_EQ leaves only this function, so the calling tests look at HasFailure themselves to
  // stop their loops.
  ASSERT_EQ(read.records.size(), expected.size()) << '"' << text << '"';
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const std::string where = "record " + std::to_string(r) + " of \"" + text.substr(0, 200) + "\"";
    EXPECT_EQ(Bits(read.records[r].span.cFrom), Bits(expected[r].span.cFrom)) << where;
    EXPECT_EQ(Bits(read.records[r].span.cTo), Bits(expected[r].span.cTo)) << where;
    EXPECT_EQ(read.records[r].line, expected[r].line) << where;
    EXPECT_EQ(read.records[r].notes, expected[r].notes) << where;
    // Once one record differs, the ones after it are often out of step too, so only the first is
    // reported.
    if (::testing::Test::HasFailure()) return;
  }
}

// A number of the kind that fills most cut lists, with runs of digits of every length around
// the eight that are read at once and the 19 that 64 bits hold, and now and then a form that is
// no plain decimal.
std::string SomePlainNumber(std::mt19937_64& random) {
  static const char* const kOdd[] = {"1e5", "-", ".", "+1", "0x1p3", "1.5e-3", "inf", "1..2", "9x"};
  // About one number in 40 is taken from the odd forms, so they turn up between plain numbers
  // rather than in a list of their own.
  if (random() % 40 == 0) return kOdd[random() % (sizeof kOdd / sizeof kOdd[0])];
  std::string number = random() % 8 == 0 ? "-" : "";
  const auto digits = [&](std::size_t most) {
    for (std::size_t n = random() % (most + 1); n > 0; --n)
      number += static_cast<char>('0' + random() % 10);
  };
  // The whole part has at most 4 digits in three cases of four and up to 24 otherwise. Both digit
  // runs may be empty, so "", "-" and "." occur as well, and the reader has to note them as no
  // number.
  digits(random() % 4 == 0 ? 24 : 4);
  if (random() % 4 != 0) {
    number += '.';
    digits(random() % 4 == 0 ? 24 : 9);
  }
  return number;
}

}  // namespace

TEST(ReadCutListRecords, ReadsTextWithoutTabsOrColonsAsBefore) {
  std::mt19937_64 random(20260101);
  // Characters listed more than once come up more often: the comma fills 3 of the 23 places, so
  // that even short texts can hold records. Tabs and colons are left out because RecordsAsBefore
  // does not know them. The - 1 below keeps the closing NUL out.
  const char alphabet[] = "0123456789..,,,\n\n\r  e-x";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (std::size_t n = random() % 60; n > 0; --n)
      text += alphabet[random() % (sizeof alphabet - 1)];
    ExpectRecordsAsBefore(text);
    if (HasFailure()) break;
  }
}

TEST(ReadCutListRecords, ReadsListsOfPlainNumbersAsBefore) {
  // Records as editors and scripts write them, blanks and carriage returns among them, a
  // comma or a line feed now and then missing, over several read blocks.
  std::mt19937_64 random(20261224);
  const char* const kBlanks[] = {"", "", "", " ", "  ", "\t", "\r", " \r"};
  for (int i = 0; i < 4; ++i) {
    std::string text;
    // That is 153600 bytes, so at least two ends of 64 KiB blocks fall inside each list.
    while (text.size() < (150u << 10)) {
      text += kBlanks[random() % 2];  // a tab before the start would be a label line's field
      text += SomePlainNumber(random);
      if (random() % 6 == 0) text += ' ';
      // Without its comma the record's start runs on over the rest: no tab may come there.
      const bool comma = random() % 50 != 0;
      // The first five blanks are empty or spaces; the tab and the carriage returns come after
      // them. A record without its comma may use only those five.
      const std::size_t blanks = comma ? 8 : 5;
      if (comma) text += ',';
      // The % 6 leaves out the two blanks with a carriage return. Without a comma, % 5 then turns
      // index 5, the tab, into index 0, an empty blank.
      text += kBlanks[random() % 6 % blanks];
      text += SomePlainNumber(random);
      text += kBlanks[random() % blanks];
      // Without its line feed the end field runs on into the next record: "1,2" followed by
      // "3,4\n" reads as 1 to 23, with ",4" as text after the number.
      if (random() % 50 != 0) text += '\n';
    }
    ExpectRecordsAsBefore(text);
    if (HasFailure()) break;
  }
}
