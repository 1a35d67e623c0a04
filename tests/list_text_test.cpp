// The list text reader on its own, as any line-based form reads it: byte order marks, UTF-16,
// line numbers and bounded fields, whatever sizes the source's reads come in.
#include "splice/list_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"
#include "trickle_bytes.h"

namespace {


struct sField {
  std::string text;
  std::int64_t firstLine;
  bool operator==(const sField& other) const {
    return text == other.text && firstLine == other.firstLine;
  }
  friend std::ostream& operator<<(std::ostream& out, const sField& field) {
    return out << ::testing::PrintToString(field.text) << " on line " << field.firstLine;
  }
};

// Every field up to a comma, then what is left up to the end, as ReadField gives them.
std::vector<sField> Fields(ByteSource& source) {
  ListText text(source);
  std::vector<sField> fields;
  sFieldText field;
  eFieldEnd end = eFieldEnd::kDelimiter;
  while (end == eFieldEnd::kDelimiter) {
    end = text.ReadField(',', field);
    fields.push_back({std::string(field.text, field.size), field.firstLine});
  }
  EXPECT_EQ(end, eFieldEnd::kEndOfFile);
  return fields;
}

}  // namespace

TEST(ListText, ReadsTheSameFieldsWhateverSizeTheReadsComeIn) {
  const std::u16string text = u"  1.5,\r\n2\n\n3\u79D2,x y\r\n, ,\t\n\n";
  const std::string narrow = "  1.5,\r\n2\n\n3?,x y\r\n, ,\t\n\n";
  const std::vector<sField> expected = {
      {"1.5", 1}, {"2\n\n3?", 2}, {"x y\r\n", 4}, {"", 5}, {"", 6}};
  struct {
    const char* shows;
    Bytes bytes;
  } cases[] = {
      {"8-bit", narrow},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + narrow},
      {"UTF-16, little-endian", Utf16WithMark(text)},
      {"UTF-16, big-endian", Utf16WithMark(text, true)},
      {"UTF-16 with an odd last byte", Utf16WithMark(text) + "7"},
  };
  for (const auto& c : cases) {
    for (const std::size_t most : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                   std::size_t{1} << 20}) {
      TrickleBytes source(c.bytes, most);
      EXPECT_EQ(Fields(source), expected) << c.shows << ", reads of " << most;
    }
  }
}

TEST(ListText, KeepsAFieldToItsFirst64KiBAndCountsItsLinesToTheEnd) {
  const std::string longField = std::string(40000, 'a') + "\n" + std::string(160000, 'b');
  MemoryBytes source(longField + ",next,");
  ListText text(source);
  sFieldText field;
  ASSERT_EQ(text.ReadField(',', field), eFieldEnd::kDelimiter);
  EXPECT_EQ(std::string(field.text, field.size), longField.substr(0, kMaxFieldBytes));
  EXPECT_TRUE(field.hasLineEnd);
  ASSERT_EQ(text.ReadField(',', field), eFieldEnd::kDelimiter);
  EXPECT_EQ(std::string(field.text, field.size), "next");
  EXPECT_EQ(field.firstLine, 2);
}

TEST(ListText, AOnePassReaderTakesLinesAndTheFieldReadersGoOnAfterThem) {
  // A grammar's fast path takes whole lines that lie in the block; a line the block's end cuts
  // is left to the field readers, and every line keeps its number.
  const std::string lines = std::string(65530, 'x') + "\nfirst\nsecond\nthird,";
  MemoryBytes source(lines);
  ListText text(source);
  const auto lineEnd = [&text] { return std::find(text.UnreadBegin(), text.UnreadEnd(), '\n'); };
  ASSERT_NE(lineEnd(), text.UnreadEnd());
  EXPECT_EQ(text.PassLine(lineEnd() + 1), 1);
  EXPECT_EQ(std::string(text.UnreadBegin(), text.UnreadEnd()), "first") << "the block's end";
  EXPECT_EQ(lineEnd(), text.UnreadEnd());
  sFieldText field;
  unsigned char stoppedBy = 0;
  ASSERT_EQ(text.ReadPiece("\n", field, stoppedBy), eFieldEnd::kDelimiter);
  EXPECT_EQ(std::string(field.text, field.size), "first");
  ASSERT_NE(lineEnd(), text.UnreadEnd());
  EXPECT_EQ(std::string(text.UnreadBegin(), lineEnd()), "second");
  EXPECT_EQ(text.PassLine(lineEnd() + 1), 3);
  unsigned char first = 0;
  unsigned char second = 0;
  ASSERT_TRUE(text.PeekTwo(first, second));
  EXPECT_EQ(std::string({static_cast<char>(first), static_cast<char>(second)}), "th");
  ASSERT_EQ(text.ReadField(',', field), eFieldEnd::kDelimiter);
  EXPECT_EQ(std::string(field.text, field.size), "third");
  EXPECT_EQ(field.firstLine, 4);
  EXPECT_FALSE(text.PeekTwo(first, second)) << "the text ends before two more bytes";
}

TEST(ListText, AReadErrorEndsAFieldAsAnErrorNotAsTheEnd) {
  const std::string bytes = "1,2,3" + std::string(100000, ' ');
  for (const std::int64_t failAt : {std::int64_t{0}, std::int64_t{3}, std::int64_t{70000}}) {
    MemoryBytes failing(bytes, failAt);
    ListText text(failing);
    sFieldText field;
    eFieldEnd end = eFieldEnd::kDelimiter;
    while (end == eFieldEnd::kDelimiter) end = text.ReadField(',', field);
    EXPECT_EQ(end, eFieldEnd::kReadError) << "fails at " << failAt;
  }
}
