// Text from the BBS's files and from bypass.dir under the built rostram and rostram-check: a
// control byte in an area's name or path or in a line of bypass.dir reaches standard output and
// standard error as '?', so that no data can move the cursor, retitle a terminal or start a
// line of its own (a forged "rostram:" line). filelist.txt keeps every byte, colour codes of
// descriptions included.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "check/check_support.h"

namespace rostram::test {
namespace {

using namespace std::string_literals;

enum class Where : std::uint8_t {
  kAreaName,
  kAreaPath,         // its tree file missing: the run's summary names it
  kLoopingTreePath,  // a link of its tree leads back: the console names the damaged tree
  kCutTreePath,      // a link of its tree leads beyond the file: the run stops with a READ Error
  kBypassLine,
};

struct HostileText {
  const char* Label;
  Where Place;
  std::string Text;
  // What both programs must show of it somewhere, so that the text is known to have been
  // written at all.
  std::string Shows;
  // What the run's console must show of it (standard output alone).
  std::string RunConsole = {};
};

void PrintTo(const HostileText& c, std::ostream* os) {
  *os << c.Label;
}

const HostileText kCases[] = {
    {"TitleInAnAreaName", Where::kAreaName, "\x1b]0;T\x07", "?]0;T?"},
    {"LineFeedInAnAreaName", Where::kAreaName, "\nrostram", "?rostram"},
    {"CarriageReturnInAnAreaName", Where::kAreaName, "\rrostram", "?rostram"},
    {"BackspacesInAnAreaName", Where::kAreaName, "AB\b\bXY", "AB??XY"},
    {"DeleteInAnAreaName", Where::kAreaName, "DEL\x7f", "DEL?"},
    // The name of the tree file ends at the NUL: the area is left out, and its name is told.
    {"NulInAnAreaName", Where::kAreaName, "NUL\0X"s, "NUL?X"},
    {"TitleInAPath", Where::kAreaPath, "\x1b]0;T\x07", "C:\\FILES\\?]0;T?\\"},
    {"ForgedLineInAPath", Where::kAreaPath, "\nrostram: forged line",
     "C:\\FILES\\?rostram: forged line\\"},
    {"ClearScreenInAPath", Where::kAreaPath, "\x1b[2J\x1b[H", "C:\\FILES\\?[2J?[H\\"},
    {"ForgedLineInTheDamagedTreeLine", Where::kLoopingTreePath, "\nrostram: forged line",
     "C:\\FILES\\?rostram: forged line\\HOSTPATH.SL2",
     "\nDamaged tree in C:\\FILES\\?rostram: forged line\\HOSTPATH.SL2: "},
    {"TitleInTheReadErrorLine", Where::kCutTreePath, "\x1b]0;T\x07",
     "C:\\FILES\\?]0;T?\\HOSTPATH.SL2",
     "\nREAD Error 100 on file C:\\FILES\\?]0;T?\\HOSTPATH.SL2\n"},
    {"TitleInABypassLine", Where::kBypassLine, "\x1b]0;T\x07", "\"?]0;T?\""},
    // A line feed ends a line of bypass.dir: the forged line is a line of it, shown as one.
    {"ForgedLineInABypassLine", Where::kBypassLine, "TEXTS\nrostram: forged line",
     "\"rostram: forged line\""},
    {"NulInABypassLine", Where::kBypassLine, "GA\0MES"s, "\"GA?MES\""},
    {"RowMovesInABypassLine", Where::kBypassLine, "A\x0b\x0c\x08\x7f", "\"A????\""},
};

// Each control byte of `text` but the line feeds that end its lines, with where it stands.
std::string ControlBytesIn(std::string_view text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 32 && c != 127) || c == '\n') continue;
    found += "byte " + std::to_string(c) + " at " + std::to_string(i) + " in [" +
             std::string(text.substr(i < 30 ? 0 : i - 30, 60)) + "]\n";
  }
  return found;
}

bool AnyLineBegins(const std::string& text, const std::string& start) {
  for (const std::string& line : SplitLines(text, "\n")) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

class DataOnTheConsole : public ::testing::TestWithParam<HostileText> {
 protected:
  void SetUp() override {
    const HostileText& c = GetParam();
    StandardInstallation(bbs_, 1, 3);
    // What filelist.txt must keep as it is, whatever the text is.
    test::DirectoryInstall& games = bbs_.Installation.Directories[1];
    games.Area.Description = c.Text;
    games.Tree.Files[0].Description = Coloured(c.Text);
    if (c.Place == Where::kAreaName) bbs_.Installation.Directories.push_back(NamedArea(c.Text));
    if (InAPath(c)) bbs_.Installation.Directories.push_back(PathArea(c));
    bbs_.Write();
    if (c.Place == Where::kBypassLine) {
      test::WriteWholeFile(bbs_.RunDir + "/bypass.dir", "UTILS\r\n" + c.Text + "\r\n");
    }
  }

  static std::string Coloured(const std::string& text) { return "\x1b[1;31m" + text + "\x1b[0m"; }

  // An area of that name, listed unless a NUL cuts the name of its tree file short.
  static test::DirectoryInstall NamedArea(const std::string& name) {
    test::DirectoryInstall d;
    d.Area = test::Area(name, "C:\\FILES\\HOSTILE\\", "The hostile name");
    d.Tree.Files = {test::File("HOSTILE.ZIP", "in the area of the hostile name", 8)};
    d.WriteTree = name.find('\0') == std::string::npos;
    return d;
  }

  static bool InAPath(const HostileText& c) {
    return c.Place == Where::kAreaPath || c.Place == Where::kLoopingTreePath ||
           c.Place == Where::kCutTreePath;
  }

  // An area in a directory named by the text, whose tree file is missing or damaged so that a
  // run names its path.
  static test::DirectoryInstall PathArea(const HostileText& c) {
    test::DirectoryInstall d;
    d.Area = test::Area("HOSTPATH", "C:\\FILES\\" + c.Text + "\\", "The hostile path");
    d.Tree.Tree.Kind = test::Shape::ChainRight;
    d.Tree.Files = {test::File("A.ZIP", "a", 8), test::File("B.ZIP", "b", 8)};
    d.Tree.Files[1].Right = c.Place == Where::kCutTreePath ? 99 : 1;
    d.WriteTree = c.Place != Where::kAreaPath;
    d.WriteDesc = false;
    return d;
  }

  static void ExpectShownOnly(const std::string& text, const HostileText& c) {
    EXPECT_EQ(ControlBytesIn(text), "");
    EXPECT_NE(text.find(c.Shows), std::string::npos) << c.Shows << " is not in\n" << text;
    EXPECT_FALSE(AnyLineBegins(text, "rostram: forged")) << text;
    EXPECT_FALSE(AnyLineBegins(text, "rostram: rostram")) << text;
  }

  Bbs bbs_;
};

TEST_P(DataOnTheConsole, ControlBytesAreShownAsQuestionMarks) {
  const HostileText& c = GetParam();
  ChildSetup apart = RunSetup();
  apart.ErrorTo = test::kCaptured;

  const bool stops = c.Place == Where::kCutTreePath;
  const ChildResult run = RunRostram(bbs_, apart);
  EXPECT_EQ(run.ExitCode, stops ? 2 : 0) << run.Output << run.Error;
  {
    SCOPED_TRACE("rostram GO");
    ExpectShownOnly(run.Output + run.Error, c);
    EXPECT_NE(run.Output.find(c.RunConsole), std::string::npos) << c.RunConsole << "\n"
                                                                << run.Output;
  }

  const CheckResult check = RunChecker(bbs_);
  EXPECT_EQ(check.ExitCode == 2, stops) << check.Output << check.Error;
  {
    SCOPED_TRACE("rostram-check");
    ExpectShownOnly(check.Output + check.Error, c);
  }

  if (stops) {
    EXPECT_FALSE(test::FileExists(bbs_.Report()));
    return;
  }
  const std::string list = test::ReadWholeFile(bbs_.Report());
  ASSERT_TRUE(IsWholeReport(list)) << Tail(list);
  EXPECT_NE(list.find("    Discription    -> " + c.Text + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find(Coloured(c.Text) + "\r\n"), std::string::npos) << list;
  if (c.Place == Where::kAreaName && c.Text.find('\0') == std::string::npos) {
    EXPECT_NE(list.find("    Directory Name -> " + c.Text), std::string::npos) << list;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataOnTheConsole, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// The words of a command line, which neither program takes: the usage screen or the error
// about an option shows them, if at all, with the control bytes as '?'.
TEST(WordsOfTheCommandLine, AreShownWithoutTheirControlBytes) {
  struct Case {
    const char* Label;
    std::vector<std::string> Argv;
  };
  const Case cases[] = {
      {"rostram, a title in the word", {ROSTRAM_BIN, "\x1b]0;T\x07"}},
      {"rostram, a forged line in the word", {ROSTRAM_BIN, "G0\nrostram: forged line"}},
      {"rostram-check, a title in an option", {ROSTRAM_CHECK_BIN, "--\x1b]0;T\x07"}},
      {"rostram-check, a forged line in an operand",
       {ROSTRAM_CHECK_BIN, "a", "\nrostram-check: forged line"}},
  };
  test::TempDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Label);
    const ChildResult r = test::RunChild(k.Argv, dir.Path());
    EXPECT_NE(r.ExitCode, -1);
    EXPECT_EQ(ControlBytesIn(r.Output + r.Error), "") << r.Output << r.Error;
    EXPECT_FALSE(AnyLineBegins(r.Error, "rostram: forged")) << r.Error;
    EXPECT_FALSE(AnyLineBegins(r.Error, "rostram-check: forged")) << r.Error;
  }
  const ChildResult option = test::RunChild({ROSTRAM_CHECK_BIN, "--\x1b]0;T\x07"}, dir.Path());
  EXPECT_NE(option.Error.find("'--?]0;T?'"), std::string::npos) << option.Error;
}

}  // namespace
}  // namespace rostram::test
