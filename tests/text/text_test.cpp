/*
 * Runs tables of inputs through small text helpers and compares the results exactly. UpcaseText,
 * TrimBlanks and BlanksToZeros edit a string in place, so their loops work on a copy and keep the
 * original for the failure message. The minimum functions, CompareNames and DateText return their
 * result, which is checked directly.
 */
#include "text/text.h"

#include <gtest/gtest.h>

namespace rostram::test {
namespace {

TEST(MinFunctions, ReturnTheSmallerCompared) {
  // Read as a signed word, 65535 would be -1 and win, so the comparison has to be unsigned.
  EXPECT_EQ(MinWord(65535, 1), 1);
  EXPECT_EQ(MinWord(1, 65535), 1);
  EXPECT_EQ(MinWord(7, 7), 7);
  EXPECT_EQ(MinLong(-3, 5), -3);
  EXPECT_EQ(MinLong(5, -3), -3);
  // Comparing by subtraction would overflow on this pair.
  EXPECT_EQ(MinLong(INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ(MinLong(9, 9), 9);
}

struct EditCase {
  std::string Before;
  std::string After;
};

TEST(UpcaseText, RaisesOnlyAsciiSmallLetters) {
  const EditCase cases[] = {
      {"File-dir_9z", "FILE-DIR_9Z"},
      {"", ""},
      {"az`{@[", "AZ`{@["},
      {"\x82\xa4x", "\x82\xa4X"},  // code page 437 letters above 127 stay
  };
  for (const EditCase& c : cases) {
    std::string text = c.Before;
    UpcaseText(text);
    EXPECT_EQ(text, c.After) << c.Before;
  }
}

TEST(TrimBlanks, DropsLeadingAndTrailingBlanksOnly) {
  // Only the space counts as a blank. A tab stops the trimming, so " \tname " loses its outer
  // spaces and keeps the tab.
  const EditCase cases[] = {
      {"    ", ""},           {"", ""},           {"  # x  ", "# x"}, {"\tname\t", "\tname\t"},
      {" \tname ", "\tname"}, {"GAMES", "GAMES"}, {"A  B", "A  B"},
  };
  for (const EditCase& c : cases) {
    std::string text = c.Before;
    TrimBlanks(text);
    EXPECT_EQ(text, c.After) << '"' << c.Before << '"';
  }
}

TEST(BlanksToZeros, ReplacesEveryBlank) {
  const EditCase cases[] = {{" 1 2", "0102"}, {"", ""}, {"  ", "00"}, {"a\tb", "a\tb"}};
  for (const EditCase& c : cases) {
    std::string text = c.Before;
    BlanksToZeros(text);
    EXPECT_EQ(text, c.After) << '"' << c.Before << '"';
  }
}

struct CompareCase {
  std::string First;
  std::string Second;
  std::uint8_t Expected;
};

TEST(CompareNames, OrdersFoldedCodesAsSignedBytes) {
  // As signed bytes 0x82 is -126 and 0xFF is -1, so both order before 'A' (65). A name that is a
  // prefix of another orders first. The last row gives its lengths explicitly, because the
  // difference lies behind a zero byte that must not end the comparison.
  const CompareCase cases[] = {
      {"dos", "DOS", kOrdersEqual},
      {"AB", "ABC", kOrdersBefore},
      {"ABC", "AB", kOrdersAfter},
      {"ABD", "ABC", kOrdersAfter},
      {"abc", "ABD", kOrdersBefore},
      {"", "", kOrdersEqual},
      {"", "A", kOrdersBefore},
      {"\x82", "A", kOrdersBefore},
      {"A", "\xff", kOrdersAfter},
      {"\x80", "\xff", kOrdersBefore},
      // Codes above 127 are not folded: 0xE1 and 0xC1 differ by bit 5 only.
      {"\xe1", "\xc1", kOrdersAfter},
      // 'a' folds to 'A' (65), which orders before '_' (95).
      {"_", "a", kOrdersAfter},
      // '{' (123) is not a letter and is not folded to '[' (91).
      {"{", "[", kOrdersAfter},
      {std::string("A\0B", 3), std::string("A\0C", 3), kOrdersBefore},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.First << "\" vs \"" << c.Second << '"');
    EXPECT_EQ(CompareNames(c.First, c.Second), c.Expected);
  }
}

struct DateCase {
  PackedDate Date;
  std::uint8_t Style;
  const char* Expected;
};

TEST(DateText, BuildsTheDashAndSlashForms) {
  // The date fields are year, month, day. Style 0 gives month-day-year and the other styles tried
  // give day/month/year. The first number is padded with a blank, the later ones with a zero.
  // Nothing is cut or range-checked: year 100 prints three digits, and month 255 prints as it is.
  const DateCase cases[] = {
      {{98, 7, 5}, 0, " 7-05-98"},     {{98, 7, 5}, 1, " 5/07/98"},
      {{0, 1, 1}, 0, " 1-01-00"},      {{0, 1, 1}, 1, " 1/01/00"},
      {{100, 12, 31}, 0, "12-31-100"}, {{5, 10, 3}, 0, "10-03-05"},
      {{5, 10, 3}, 0xFF, " 3/10/05"},  {{99, 255, 200}, 0, "255-200-99"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(DateText(c.Date, c.Style), c.Expected);
  }
}

}  // namespace
}  // namespace rostram::test
