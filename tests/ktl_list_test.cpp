// The .ktl grammar: records as the format says, plain and Audacity's label lines, joined lines,
// colon times, the dropped tail, and the one-pass reading of plain records against the field
// readers, checked against strtod and a reader of the old rules.
#include "splice/ktl_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "awkward_fields.h"
#include "splice/saturating.h"
#include "splice/span_rule.h"
#include "test_support.h"
#include "trickle_bytes.h"

namespace {

// Hands every record of the .ktl list in the source to onRecord and says how the list ended.
template <typename OnRecord>
sCutListEnd ForEachRecord(ByteSource& source, OnRecord&& onRecord) {
  return ReadEveryRecord(*ReadKtlRecords(source), onRecord);
}

struct sParsed {
  SpanList spans;
  std::int64_t dataBytes = 0;
};

// sampleRate 100, blockAlign 4: one second is 400 bytes.
sParsed Parse(const std::string& text) {
  sWaveFormat format;
  format.sampleRate = 100;
  format.blockAlign = 4;
  const sSpanRule rule = SpanRuleOf(format, 0);
  sParsed parsed;
  MemoryBytes bytes(text);
  ForEachRecord(bytes, [&](const sCutListRecord& record) {
    parsed.spans.push_back(record.span);
    parsed.dataBytes = SaturatingAdd(parsed.dataBytes, UnitBytes(UnitsOf(record.span, rule).count, rule));
  });
  return parsed;
}

using Spans = std::vector<std::pair<double, double>>;

Spans AsPairs(const SpanList& spans) {
  Spans pairs;
  for (const sCRange& s : spans) pairs.emplace_back(s.cFrom, s.cTo);
  return pairs;
}

}  // namespace

TEST(ReadKtlList, ReadsRecordsAsTheFormatSays) {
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
  for (const auto& c : cases) {
    EXPECT_EQ(AsPairs(Parse(c.text).spans), c.spans) << c.shows;
  }
}

TEST(ReadKtlList, ReadsRecordsAcrossReadBlocks) {
  std::string text;
  Spans expected;
  for (int i = 0; i < 30000; ++i) {
    text += std::to_string(i) + ".25," + std::to_string(i + 1) + "\r\n";
    expected.emplace_back(i + 0.25, i + 1);
  }
  EXPECT_EQ(AsPairs(Parse(text).spans), expected);
}

TEST(ReadKtlList, ReadsUtf16RecordsAcrossReadBlocks) {
  std::u16string text;
  Spans expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string line = std::to_string(i) + ".25," + std::to_string(i + 1) + "\r\n";
    text += std::u16string(line.begin(), line.end());
    expected.emplace_back(i + 0.25, i + 1);
  }
  for (const bool bigEndian : {false, true}) {
    EXPECT_EQ(AsPairs(Parse(Utf16WithMark(text, bigEndian)).spans), expected) << bigEndian;
  }
}

TEST(ReadKtlList, AReadErrorIsAFailureNotTheEnd) {
  for (const std::string text : {"", "0,1\n2,", "0,1\n2", "0,1\n"}) {
    // The source fails where its bytes end, as a bad disk does instead of an end of file.
    MemoryBytes failing(text, static_cast<std::int64_t>(text.size()));
    const sCutListEnd ending = ForEachRecord(failing, [](const sCutListRecord&) {});
    EXPECT_TRUE(ending.readFailed) << "fails after \"" << text << '"';
    EXPECT_EQ(failing.LastError().code, ReadFailureError().code);
  }
  MemoryBytes ends("0,1\n");
  EXPECT_FALSE(ForEachRecord(ends, [](const sCutListRecord&) {}).readFailed)
      << "the end of a file is no error";
}

TEST(ReadKtlList, ReadsInfinityAndNanLikeAtof) {
  const sParsed parsed = Parse("inf,nan\n-infinity,0\n");
  ASSERT_EQ(parsed.spans.size(), 2u);
  EXPECT_TRUE(std::isinf(parsed.spans[0].cFrom));
  EXPECT_TRUE(std::isnan(parsed.spans[0].cTo));
  EXPECT_TRUE(std::isinf(parsed.spans[1].cFrom) && parsed.spans[1].cFrom < 0);
  EXPECT_EQ(parsed.dataBytes, INT64_MAX) << "nan adds nothing; -infinity,0 is held at the limit";
}

TEST(ReadKtlList, SumsSpanLengthsInListOrder) {
  EXPECT_EQ(Parse("0,30\n62.5,65\n").dataBytes, 30 * 400 + 1000);
  EXPECT_EQ(Parse("0.375,0.5\n0.375,0.5\n").dataBytes, 96) << "repeats count twice";
  EXPECT_EQ(Parse("45,\n1,2\n").dataBytes, 400) << "a backwards span adds nothing";
  EXPECT_EQ(Parse("").dataBytes, 0);
}

namespace {

struct sReadRecords {
  std::vector<sCutListRecord> records;
  sCutListEnd ending;
};

sReadRecords ReadRecords(const std::string& text) {
  sReadRecords read;
  MemoryBytes bytes(text);
  read.ending = ForEachRecord(
      bytes, [&read](const sCutListRecord& record) { read.records.push_back(record); });
  return read;
}

}  // namespace

TEST(ReadKtlRecords, GivesEachRecordItsLineAndTheSlipsInItsText) {
  struct sExpected {
    std::int64_t line;
    unsigned notes;
  };
  struct {
    const char* shows;
    std::string text;
    std::vector<sExpected> records;
    std::int64_t droppedTextLine;
  } cases[] = {
      {"plain records, spaces and CRLF", " 0,30 \r\n62.5,65\r\n", {{1, 0}, {2, 0}}, 0},
      {"blank lines before a record", "\n\r\n\n1,2\n", {{4, 0}}, 0},
      {"a semicolon", "0;5\n1,2\n", {{1, kKtlJoinedLine | kKtlStartTextAfter}}, 0},
      {"minutes and seconds", "1:30,1:45\n", {{1, 0}}, 0},
      {"a space for the comma", "0 1\n2,3\n", {{1, kKtlJoinedLine | kKtlStartTextAfter}}, 0},
      {"a line of one number", "5\n10,20\n", {{1, kKtlJoinedLine | kKtlStartTextAfter}}, 0},
      {"decimal commas", "1,5,2,5\n", {{1, kKtlEndTextAfter}}, 0},
      {"a comment line", "# x\n0,5\n", {{1, kKtlJoinedLine | kKtlStartNoNumber}}, 0},
      {"full-width digits",
       "\xEF\xBC\x90,\xEF\xBC\x95\n",
       {{1, kKtlStartNoNumber | kKtlEndNoNumber}},
       0},
      {"empty fields",
       ",\n ,\t\n",
       {{1, kKtlStartNoNumber | kKtlEndNoNumber}, {2, kKtlStartNoNumber | kKtlEndNoNumber}},
       0},
      {"a comma that opens a line", "1,2\n\n,3\n", {{1, 0}, {3, kKtlStartNoNumber}}, 0},
      {"nothing after the last comma", "45,", {{1, kKtlEndNoNumber}}, 0},
      {"a sign alone", "-,+\n", {{1, kKtlStartNoNumber | kKtlEndNoNumber}}, 0},
      {"hex, inf and nan are numbers", "0x10,inf\nnan,1e3\n", {{1, 0}, {2, 0}}, 0},
      {"text without a comma at the end", "1,2\n\n  0;5\n", {{1, 0}}, 3},
      {"white space at the end", "1,2\n \r\n\n", {{1, 0}}, 0},
      {"a field across read blocks",
       std::string(70000, '\n') + "1" + std::string(70000, '0') + ",2 x\n",
       {{70001, kKtlEndTextAfter}},
       0},
      {"a joined field keeps its first 64 KiB",
       "1" + std::string(70000, ' ') + "\n x,2\n",
       {{1, kKtlJoinedLine}},
       0},
      {"a tabbed field keeps its first 64 KiB",
       "1" + std::string(70000, ' ') + "\t x,2\n",
       {{1, 0}},
       0},
      {"lines of a UTF-16 list",
       Utf16WithMark(u"1,2\r\n\r\n3;4\r\n5,6\r\n"),
       {{1, 0}, {3, kKtlJoinedLine | kKtlStartTextAfter}},
       0},
  };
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

TEST(ReadKtlRecords, ReadsEveryOtherFieldAsStrtodDoes) {
  // Each field as the start and as the end of a record, outside a colon time: the value, the
  // number and the text after it exactly as before colon times and label lines were read.
  for (const char* field : kAwkwardFields) {
    if (std::strchr(field, ':') != nullptr) continue;
    char* end = nullptr;
    const double expected = std::strtod(field, &end);
    unsigned notes = 0;
    if (end == field) notes = kKtlStartNoNumber | kKtlEndNoNumber;
    if (end != field && std::string(end).find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
      notes = kKtlStartTextAfter | kKtlEndTextAfter;
    }
    const sReadRecords read = ReadRecords(std::string(field) + "," + field + "\n");
    ASSERT_EQ(read.records.size(), 1u) << '"' << field << '"';
    EXPECT_EQ(Bits(read.records[0].span.cFrom), Bits(expected)) << '"' << field << '"';
    EXPECT_EQ(Bits(read.records[0].span.cTo), Bits(expected)) << '"' << field << '"';
    EXPECT_EQ(read.records[0].notes, notes) << '"' << field << '"';
    EXPECT_FALSE(read.records[0].hasLabel) << '"' << field << '"';
  }
}

namespace {

// The end field's note bits for the same slips as these of a start field.
unsigned AsEndFieldNotes(unsigned startNotes) {
  const std::pair<unsigned, unsigned> kinds[] = {{kKtlStartNoNumber, kKtlEndNoNumber},
                                                 {kKtlStartTextAfter, kKtlEndTextAfter},
                                                 {kKtlStartTimePart, kKtlEndTimePart}};
  unsigned notes = 0;
  for (const auto& kind : kinds) {
    if ((startNotes & kind.first) != 0) notes |= kind.second;
  }
  return notes;
}

}  // namespace

TEST(ReadKtlRecords, ReadsColonTimesAsTheExactSeconds) {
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
      {"1:75", "135", kKtlStartTimePart},
      {"0:60", "60", kKtlStartTimePart},
      {"1:60:00", "7200", kKtlStartTimePart},
      {"1:00:075", "3675", kKtlStartTimePart},
      {"1:30 \r", "90", 0},
      {"1:30.", "90", 0},
      {"1:30s", "90", kKtlStartTextAfter},
      {"1:30.e5", "90", kKtlStartTextAfter},
      {"1:2:3:4", "3723", kKtlStartTextAfter},
      {"1:30.5:10", "90.5", kKtlStartTextAfter},
      {"0:00.1", "0.1", 0},
      {"1:00:00.1", "3600.1", 0},
      {"1:00:00.000000000000000000001", "3600.000000000000000000001", 0},
      {"99999999999999999999:59", "5999999999999999999999", 0},
      {"0:9007199254740993", "9007199254740993", kKtlStartTimePart},
      {"1:00:00.00000000000000000000000000000000000000000000000000000000001", "3600", 0},
      // no time: read as atof reads them
      {"1.5:30", "1.5", kKtlStartTextAfter},
      {"1:", "1", kKtlStartTextAfter},
      {"1:x", "1", kKtlStartTextAfter},
      {":30", "0", kKtlStartNoNumber},
      {"0x1:30", "1", kKtlStartTextAfter},
      {"1e1:30", "10", kKtlStartTextAfter},
      {"- 1:30", "- 1:30", kKtlStartNoNumber},  // msvcrt's strtod gives -0 for a lone sign
      {"1 :30", "1", kKtlStartTextAfter},
  };
  for (const auto& c : cases) {
    const sReadRecords read = ReadRecords(std::string(c.field) + ",0\n");
    ASSERT_EQ(read.records.size(), 1u) << c.field;
    EXPECT_EQ(Bits(read.records[0].span.cFrom), Bits(std::strtod(c.seconds, nullptr))) << c.field;
    EXPECT_EQ(read.records[0].notes, c.notes) << c.field;
    // The same field as the end of a record gives the same value and its own notes.
    const sReadRecords asEnd = ReadRecords(std::string("0,") + c.field + "\n");
    ASSERT_EQ(asEnd.records.size(), 1u) << c.field;
    EXPECT_EQ(Bits(asEnd.records[0].span.cTo), Bits(std::strtod(c.seconds, nullptr))) << c.field;
    EXPECT_EQ(asEnd.records[0].notes, AsEndFieldNotes(c.notes)) << c.field;
  }
}

TEST(ReadKtlRecords, ReadsAudacityLabelLines) {
  struct sExpected {
    std::int64_t line;
    double from;
    double to;
    unsigned notes;
    bool hasLabel;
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
      {"a point label", "2.5\t2.5\tmark\n", {{1, 2.5, 2.5, kKtlPointLabel, true, "mark"}}, 0},
      {"a frequency line after its label is passed over",
       "1\t2\tx\n\\\t100.000000\t2000.000000\n3\t4\ty\n",
       {{1, 1, 2, kKtlFrequencyLine, true, "x"}, {3, 3, 4, 0, true, "y"}},
       0},
      {"a frequency line that ends the file",
       "1\t2\n\\\t100\t200",
       {{1, 1, 2, kKtlFrequencyLine, true, ""}},
       0},
      {"a frequency line without a label line before it is a label line's shape",
       "\\\t100\t200\n",
       {{1, 0, 100, kKtlStartNoNumber, true, "200"}},
       0},
      {"a field's slips are noted as in any record",
       "1s\tx\tlabel\n",
       {{1, 1, 0, kKtlStartTextAfter | kKtlEndNoNumber, true, "label"}},
       0},
      {"a comma before the end of the end field: a plain record",
       "1\t2,3\n",
       {{1, 1, 3, kKtlStartTextAfter, false, ""}},
       0},
      {"a tab after the comma: a plain record",
       "1,2\t3\n",
       {{1, 1, 2, kKtlEndTextAfter, false, ""}},
       0},
      {"a tab on a joined line stays in the join",
       "5\n1\t2,3\n",
       {{1, 5, 3, kKtlJoinedLine | kKtlStartTextAfter, false, ""}},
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
      EXPECT_EQ(record.hasLabel, expected.hasLabel) << c.shows << ", record " << i;
      EXPECT_EQ(record.label, expected.label) << c.shows << ", record " << i;
    }
    EXPECT_EQ(read.ending.droppedTextLine, c.droppedTextLine) << c.shows;
    EXPECT_FALSE(read.ending.readFailed) << c.shows;
  }
}

TEST(ReadKtlRecords, FindsTheFrequencyLineAcrossReadBlocks) {
  // The label line's line feed, the backslash and the tab after it land on both sides of the
  // end of the first 64 KiB block in turn.
  const std::string labels = "1\t2\tx\n\\\t1\t2\n3,4\n";
  for (std::size_t pad = 65536 - 8; pad <= 65536; ++pad) {
    const sReadRecords read = ReadRecords(std::string(pad, '\n') + labels);
    ASSERT_EQ(read.records.size(), 2u) << pad;
    EXPECT_EQ(read.records[0].notes, kKtlFrequencyLine) << pad;
    EXPECT_EQ(read.records[1].span.cFrom, 3) << pad;
    EXPECT_EQ(read.records[1].line, static_cast<std::int64_t>(pad) + 3) << pad;
  }
}

TEST(ReadKtlRecords, AReadErrorInALabelLineIsAFailure) {
  const std::string text = "1\t2\tintro\n\\\t1\t2\n";
  for (std::size_t failAt = 1; failAt < text.size(); ++failAt) {
    MemoryBytes failing(text, static_cast<std::int64_t>(failAt));
    const sCutListEnd ending = ForEachRecord(failing, [](const sCutListRecord&) {});
    EXPECT_TRUE(ending.readFailed) << "fails at " << failAt;
  }
}

namespace {

bool IsSpace(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }

// The records of a text without tabs and colons as the reader read every cut list before it
// knew label lines and colon times: a start field up to the next comma, then an end field up
// to the next line feed, each without its leading white space and kept to 64 KiB.
std::vector<sCutListRecord> RecordsAsBefore(const std::string& text) {
  std::vector<sCutListRecord> records;
  std::size_t at = 0;
  std::int64_t line = 1;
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
    if (comma == std::string::npos) return records;
    sCutListRecord record;
    record.line = line;
    const std::string start = text.substr(at, std::min<std::size_t>(comma - at, 64 << 10));
    line += std::count(text.begin() + at, text.begin() + comma, '\n');
    bool has = false;
    bool after = false;
    record.span.cFrom = number(start, has, after);
    if (start.find('\n') != std::string::npos) record.notes |= kKtlJoinedLine;
    if (!has) record.notes |= kKtlStartNoNumber;
    if (after) record.notes |= kKtlStartTextAfter;
    at = comma + 1;
    skipSpace('\n');
    const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
    record.span.cTo = number(text.substr(at, lineEnd - at), has, after);
    if (!has) record.notes |= kKtlEndNoNumber;
    if (after) record.notes |= kKtlEndTextAfter;
    records.push_back(record);
    if (lineEnd == text.size()) return records;
    at = lineEnd + 1;
    ++line;
  }
}

// Checks the records read from the text against those the reader read before.
void ExpectRecordsAsBefore(const std::string& text) {
  const std::vector<sCutListRecord> expected = RecordsAsBefore(text);
  const sReadRecords read = ReadRecords(text);
  ASSERT_EQ(read.records.size(), expected.size()) << '"' << text << '"';
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const std::string where = "record " + std::to_string(r) + " of \"" + text.substr(0, 200) + "\"";
    EXPECT_EQ(Bits(read.records[r].span.cFrom), Bits(expected[r].span.cFrom)) << where;
    EXPECT_EQ(Bits(read.records[r].span.cTo), Bits(expected[r].span.cTo)) << where;
    EXPECT_EQ(read.records[r].line, expected[r].line) << where;
    EXPECT_EQ(read.records[r].notes, expected[r].notes) << where;
    if (::testing::Test::HasFailure()) return;
  }
}

// A number of the kind that fills most cut lists, with runs of digits of every length around
// the eight that are read at once and the 19 that 64 bits hold, and now and then a form that is
// no plain decimal.
std::string SomePlainNumber(std::mt19937_64& random) {
  static const char* const kOdd[] = {"1e5", "-", ".", "+1", "0x1p3", "1.5e-3", "inf", "1..2", "9x"};
  if (random() % 40 == 0) return kOdd[random() % (sizeof kOdd / sizeof kOdd[0])];
  std::string number = random() % 8 == 0 ? "-" : "";
  const auto digits = [&](std::size_t most) {
    for (std::size_t n = random() % (most + 1); n > 0; --n)
      number += static_cast<char>('0' + random() % 10);
  };
  digits(random() % 4 == 0 ? 24 : 4);
  if (random() % 4 != 0) {
    number += '.';
    digits(random() % 4 == 0 ? 24 : 9);
  }
  return number;
}

}  // namespace

TEST(ReadKtlRecords, ReadsTextWithoutTabsOrColonsAsBefore) {
  std::mt19937_64 random(20260101);
  const char alphabet[] = "0123456789..,,,\n\n\r  e-x";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (std::size_t n = random() % 60; n > 0; --n)
      text += alphabet[random() % (sizeof alphabet - 1)];
    ExpectRecordsAsBefore(text);
    if (HasFailure()) break;
  }
}

TEST(ReadKtlRecords, ReadsListsOfPlainNumbersAsBefore) {
  // Records as editors and scripts write them, blanks and carriage returns among them, a
  // comma or a line feed now and then missing, over several read blocks.
  std::mt19937_64 random(20261224);
  const char* const kBlanks[] = {"", "", "", " ", "  ", "\t", "\r", " \r"};
  for (int i = 0; i < 4; ++i) {
    std::string text;
    while (text.size() < (150u << 10)) {
      text += kBlanks[random() % 2];  // a tab before the start would be a label line's field
      text += SomePlainNumber(random);
      if (random() % 6 == 0) text += ' ';
      // Without its comma the record's start runs on over the rest: no tab may come there.
      const bool comma = random() % 50 != 0;
      const std::size_t blanks = comma ? 8 : 5;
      if (comma) text += ',';
      text += kBlanks[random() % 6 % blanks];
      text += SomePlainNumber(random);
      text += kBlanks[random() % blanks];
      if (random() % 50 != 0) text += '\n';
    }
    ExpectRecordsAsBefore(text);
    if (HasFailure()) break;
  }
}

// Colon times and Audacity's label lines are read in one pass where they lie wholly in the read
// block, as plain records are: the records must be those the field readers give, which a source
// that gives a few bytes a read leaves every record to. The lists hold what makes the one-pass
// reader step aside too: parts of 60 or more, point labels, frequency lines, commas in the end
// field, blanks, carriage returns, signs.
TEST(ReadKtlRecords, ReadsColonTimesAndLabelLinesInOnePassAsTheFieldReadersDo) {
  std::mt19937_64 random(20270101);
  const auto time = [&random]() {
    std::string text = random() % 10 == 0 ? "-" : "";
    const int parts = 1 + static_cast<int>(random() % 3);
    for (int p = 0; p < parts; ++p) {
      if (p > 0) text += ':';
      const unsigned most = p == 0 ? 200 : (random() % 20 == 0 ? 99 : 59);
      const unsigned value = static_cast<unsigned>(random() % (most + 1));
      if (p > 0 && value < 10 && random() % 2 == 0) text += '0';
      text += std::to_string(value);
    }
    if (random() % 2 == 0) {
      text += '.';
      for (std::size_t n = random() % 8; n > 0; --n) text += static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  const char* const kEnds[] = {"\n", "\n", "\r\n", " \n", "\n\\\t100\t200\n"};
  for (int round = 0; round < 6; ++round) {
    std::string text;
    while (text.size() < (150u << 10)) {
      const std::string from = time();
      const std::string to = random() % 15 == 0 ? from : time();
      if (random() % 2 == 0) {
        text += from + (random() % 20 == 0 ? " ," : ",") + to;
      } else {
        text += from + "\t" + to;
        if (random() % 20 == 0) text += ",x";
        if (random() % 3 != 0) text += "\tlabel " + std::to_string(text.size() % 1000) + ", with a comma";
      }
      text += kEnds[random() % (sizeof kEnds / sizeof kEnds[0])];
    }
    MemoryBytes whole(text);
    TrickleBytes trickle(text, 1 + round);
    std::vector<sCutListRecord> fast;
    std::vector<sCutListRecord> slow;
    ForEachRecord(whole, [&](const sCutListRecord& record) { fast.push_back(record); });
    ForEachRecord(trickle, [&](const sCutListRecord& record) { slow.push_back(record); });
    ASSERT_EQ(fast.size(), slow.size());
    for (std::size_t r = 0; r < fast.size(); ++r) {
      const std::string where = "record " + std::to_string(r) + ", line " + std::to_string(slow[r].line);
      ASSERT_EQ(Bits(fast[r].span.cFrom), Bits(slow[r].span.cFrom)) << where;
      ASSERT_EQ(Bits(fast[r].span.cTo), Bits(slow[r].span.cTo)) << where;
      ASSERT_EQ(fast[r].line, slow[r].line) << where;
      ASSERT_EQ(fast[r].notes, slow[r].notes) << where;
      ASSERT_EQ(fast[r].hasLabel, slow[r].hasLabel) << where;
      ASSERT_EQ(fast[r].label, slow[r].label) << where;
      ASSERT_EQ(fast[r].exactFrom.exact, slow[r].exactFrom.exact) << where;
      ASSERT_EQ(fast[r].exactFrom.numerator, slow[r].exactFrom.numerator) << where;
      ASSERT_EQ(fast[r].exactFrom.decimals, slow[r].exactFrom.decimals) << where;
      ASSERT_EQ(fast[r].exactTo.numerator, slow[r].exactTo.numerator) << where;
      ASSERT_EQ(fast[r].exactTo.decimals, slow[r].exactTo.decimals) << where;
    }
  }
}
