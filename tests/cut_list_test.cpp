#include "splice/cut_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "test_support.h"

namespace {

struct sParsed {
  std::vector<sCRange> spans;
  std::int64_t dataBytes = 0;
};

// sampleRate 100, blockAlign 4: one second is 400 bytes.
sParsed Parse(const std::string& text) {
  sWaveFormat format;
  format.sampleRate = 100;
  format.blockAlign = 4;
  sParsed parsed;
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  ReadCutList(file, format, parsed.spans, parsed.dataBytes);
  std::fclose(file);
  return parsed;
}

using Spans = std::vector<std::pair<double, double>>;

Spans AsPairs(const std::vector<sCRange>& spans) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsPairs(Parse(c.text).spans), c.spans) << c.shows;
  }
}

TEST(ReadCutList, ReadsRecordsAcrossReadBlocks) {
  std::string text;
  Spans expected;
  for (int i = 0; i < 30000; ++i) {
    text += std::to_string(i) + ".25," + std::to_string(i + 1) + "\r\n";
    expected.emplace_back(i + 0.25, i + 1);
  }
  EXPECT_EQ(AsPairs(Parse(text).spans), expected);
}

TEST(ReadCutList, AReadErrorIsAFailureNotTheEnd) {
  sWaveFormat format;
  format.sampleRate = 100;
  format.blockAlign = 4;
  for (const char* text : {"", "0,1\n2,", "0,1\n2", "0,1\n"}) {
    std::FILE* file = StreamFailingAfter(text);
    if (file == nullptr) GTEST_SKIP() << "this C library cannot make a failing stream";
    std::vector<sCRange> spans;
    std::int64_t dataBytes = 0;
    EXPECT_FALSE(ReadCutList(file, format, spans, dataBytes)) << "fails after \"" << text << '"';
    std::fclose(file);
  }
  std::FILE* file = std::tmpfile();
  std::vector<sCRange> spans;
  std::int64_t dataBytes = 0;
  EXPECT_TRUE(ReadCutList(file, format, spans, dataBytes)) << "the end of a file is no error";
  std::fclose(file);
}

TEST(ReadCutList, ReadsInfinityAndNanLikeAtof) {
  const sParsed parsed = Parse("inf,nan\n-infinity,0\n");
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

TEST(EchoCutList, PrintsEachSpanInTheDefaultStreamFormat) {
  const std::vector<sCRange> spans = {{0, 30}, {62.5, 0.125}, {62.123456, 1e-05}, {1234567, -2}};
  testing::internal::CaptureStdout();
  EchoCutList(spans);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            Lines({"cFrom = 0", "cTo = 30", "cFrom = 62.5", "cTo = 0.125", "cFrom = 62.1235",
                   "cTo = 1e-05", "cFrom = 1.23457e+06", "cTo = -2"}));
}
