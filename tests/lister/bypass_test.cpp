// bypass.dir: which area a line names, why a line names none, and the ten lines the report
// reads of it.
#include "lister/bypass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace rostram::test {
namespace {

const std::vector<std::string> kAreas = {"GAMES", "Mixed", "UTILS", "TEXTS2"};

struct MissCase {
  const char* Line;
  const char* Miss;  // "" when the line names an area, or is empty
};

TEST(BypassLine, NamesAnAreaUpperCasedOrSaysWhyNot) {
  const MissCase cases[] = {
      {"GAMES", ""},
      {"games", ""},  // only the line is upper-cased
      {"GaMeS", ""},
      {"", ""},  // names nothing, and is never shown
      {"GAMES ", "it ends in a blank"},
      {" GAMES", "it begins with a blank"},
      {" GAMES  ", "it begins and ends with blanks"},
      {"MIXED", "the area Mixed is stored in small letters, which no line can match"},
      {"mixed", "the area Mixed is stored in small letters, which no line can match"},
      {"Mixed", "the area Mixed is stored in small letters, which no line can match"},
      {"TEXTS", "no area has that name"},  // a prefix is not the name
      {"TEXTS2X", "no area has that name"},
      {"   ", "no area has that name"},
  };
  for (const MissCase& c : cases) {
    EXPECT_EQ(BypassLineMiss(c.Line, kAreas), c.Miss) << "[" << c.Line << "]";
  }
  EXPECT_TRUE(BypassLineNames("games", "GAMES"));
  EXPECT_FALSE(BypassLineNames("GAMES", "games"));
  EXPECT_FALSE(BypassLineNames("GAMES ", "GAMES"));
}

class BypassFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_};
};

TEST_F(BypassFileTest, TheReportReadsTenLinesAndAnEndGivesEmptyOnes) {
  dir_.Write("bypass.dir",
             "ONE\r\nTWO\nTHREE\rFOUR\r\n\r\nSIX\r\n7\r\n8\r\n9\r\nTEN\r\nELEVEN\r\n");
  std::vector<std::string> lines;
  ASSERT_EQ(ReadBypassLines(lines), kDosOk);
  EXPECT_EQ(lines, (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR", "", "SIX", "7", "8",
                                             "9", "TEN"}));
  EXPECT_TRUE(BypassLeavesOut(lines, "TEN"));
  EXPECT_FALSE(BypassLeavesOut(lines, "ELEVEN"));
  ASSERT_EQ(ReadBypassFile(lines), kDosOk);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[10], "ELEVEN");

  dir_.Write("bypass.dir", "GAMES\x1AUTILS\r\n");
  ASSERT_EQ(ReadBypassLines(lines), kDosOk);
  EXPECT_EQ(lines, std::vector<std::string>({"GAMES", "", "", "", "", "", "", "", "", ""}));
  EXPECT_FALSE(BypassLeavesOut(lines, "UTILS"));  // behind the Ctrl-Z
}

TEST_F(BypassFileTest, AMissingFileIsItsOpenCode) {
  std::vector<std::string> lines = {"left over"};
  EXPECT_EQ(ReadBypassLines(lines), kFileNotFound);
  EXPECT_EQ(lines, std::vector<std::string>{});
  EXPECT_FALSE(BypassLeavesOut(lines, ""));  // an area without a name is listed then
}

}  // namespace
}  // namespace rostram::test
