// The BBS's code page 437 in UTF-8 outputs: each byte its character, colour sequences colours or
// nothing, no control byte ever through.
#include "catalogue/code_page.h"

#include <gtest/gtest.h>

namespace rostram {
using namespace std::string_view_literals;
namespace {

TEST(CodePage, EveryByteIsItsCharacter) {
  struct Case {
    std::string_view Cp437, Utf8;
  } const cases[] = {
      {"PKZIP 2.04g", "PKZIP 2.04g"},
      {"\x80\x81\x82", "\u00C7\u00FC\u00E9"},
      {"\xAB of a \x9C", "\u00BD of a \u00A3"},
      {"\xC9\xCD\xBB\xBA\xC8\xBC", "\u2554\u2550\u2557\u2551\u255A\u255D"},
      {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
      {"\xE0\xE1\xE3\xFB\xFD\xFE\xFF", "\u03B1\u00DF\u03C0\u221A\u00B2\u25A0\u00A0"},
      {"\x9B", "\u00A2"},  // a letter here, never the terminals' one-byte CSI
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Text(c.Cp437), c.Utf8) << c.Cp437;
  std::string all;
  for (int b = 128; b < 256; ++b) all += Cp437Character(static_cast<unsigned char>(b));
  EXPECT_EQ(all.size(), 66 * 2 + 62 * 3)
      << "the high half: 66 letters and signs below U+0800, 62 above";
}

TEST(CodePage, ControlsAndSequencesVanish) {
  struct Case {
    std::string_view Cp437, Utf8;
  } const cases[] = {
      {"\x1b[1;31mRED\x1b[0m game", "RED game"},
      {"a\x1b[2Jb\x1b[10;1Hc", "abc"},  // any escape sequence goes whole
      {"line\r\nrostram: forged", "linerostram: forged"},
      {"bell\x07 tab\t del\x7f", "bell tab del"},
      {"\x1b]0;title\x07x", "]0;titlex"},  // an ESC without [ goes alone
      {"cut \x1b[1;3", "cut "},            // a sequence cut short at the end
      {"nul\0in"sv, "nulin"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Text(c.Cp437), c.Utf8) << c.Cp437;
}

TEST(CodePage, ColourSequencesBecomeRuns) {
  const std::vector<ColouredRun> runs =
      ColouredRuns("plain \x1b[1;31mred\x1b[44m on blue\x1b[0m end");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Text, "plain ");
  EXPECT_EQ(runs[0].Foreground, -1);
  EXPECT_EQ(runs[1].Text, "red");
  EXPECT_EQ(runs[1].Foreground, 1 + 8);
  EXPECT_EQ(runs[2].Text, " on blue");
  EXPECT_EQ(runs[2].Background, 4);
  EXPECT_EQ(runs[3].Text, " end");
  EXPECT_EQ(runs[3].Foreground, -1);
  EXPECT_EQ(runs[3].Background, -1);
  EXPECT_TRUE(ColouredRuns("\x1b[31m\x1b[0m").empty());
  EXPECT_EQ(ColouredRuns("\x1b[32mgr\x1b[32meen").size(), 1u) << "a colour set again is one run";
}

}  // namespace
}  // namespace rostram
