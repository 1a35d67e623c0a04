// Labels as the forms other than .ktl keep them: UTF-8 text within its bound.
#include "splice/list_label.h"

#include <gtest/gtest.h>

#include "reader_cases.h"

// Where a label's text is longer than a label keeps, or is no UTF-8, it is cut at a character
// and its stray bytes become U+FFFD.
TEST(ListLabels, AreUtf8TextOfAtMostTheirBound) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct {
    Bytes text;
    std::string label;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5",
       "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"},
      {"a\x80z", "a" + replacement + "z"},
      {"\xC0\xAF", replacement + replacement},                    // overlong
      {"\xED\xA0\x80", replacement + replacement + replacement},  // a surrogate in UTF-8
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // past U+10FFFF
      {"cut \xE6\x97", "cut " + replacement + replacement},
      {Bytes("nul\0in", 6), Bytes("nul\0in", 6)},
  };
  for (const auto& c : cases) {
    std::string label;
    EXPECT_TRUE(AppendLabelText(label, c.text.data(), c.text.size()));
    EXPECT_EQ(label, c.label);
  }
  std::string label(kMaxLabelBytes - 2, 'x');
  EXPECT_FALSE(AppendLabelText(label, "\xE6\x97\xA5", 3)) << "a character that would pass it";
  EXPECT_EQ(label.size(), kMaxLabelBytes - 2);
}
