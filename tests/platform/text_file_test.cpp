// Text files read line by line: every line end DOS files use, Ctrl-Z, long lines.
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// Asks for the end before each read: a read at the end succeeds with an empty line, so its code
// could not stop the loop. The checks are EXPECT, so after a failure the lines read so far still
// go back to be compared.
std::vector<std::string> AllLines(const std::string& path) {
  TextFile t;
  EXPECT_EQ(OpenTextFile(t, path), kDosOk);
  std::vector<std::string> lines;
  DosCode code = kDosOk;
  while (!TextEof(t, code)) {
    std::string line;
    EXPECT_EQ(ReadTextLine(t, line), kDosOk);
    lines.push_back(line);
    if (lines.size() > 10000) break;  // a reader that never ends fails here, not by hanging
  }
  EXPECT_EQ(code, kDosOk);
  EXPECT_EQ(CloseTextFile(t), kDosOk);
  return lines;
}

struct TextCase {
  const char* Label;
  std::string Bytes;
  std::vector<std::string> Lines;
};

// Names the case in test listings (the default prints its raw bytes).
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << '"' << c.Label << '"';
}

class TextLinesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLinesTest, ReadsTheLines) {
  test::TempDir dir;
  dir.Write("bypass.dir", GetParam().Bytes);
  EXPECT_EQ(AllLines(dir.File("bypass.dir")), GetParam().Lines);
}

// The longest line that comes back whole. Its line end must be taken with it: "B" has to come
// next, not an empty line.
const std::string k255(255, 'x');
// 274 characters: the 255 that are kept and 19 that must be dropped, not handed out as a line of
// their own.
const std::string kLong = std::string(255, 'y') + "rest of a long line";

// With 4095 letters the CR is at offset 4095 and the LF at 4096, on the two sides of a 4096-byte
// boundary. In the last case Ctrl-Z is at offset 2 + 5000 + 1 = 5003, beyond it. Literals are
// broken after \x1a where an A or C follows, because a hex escape would take in that letter too.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, TextLinesTest,
    ::testing::Values(
        TextCase{"CrLf", "ALPHA\r\nBETA\r\n", {"ALPHA", "BETA"}},
        TextCase{"Lf", "ALPHA\nBETA\n", {"ALPHA", "BETA"}},
        TextCase{"Cr", "ALPHA\rBETA\r", {"ALPHA", "BETA"}},
        TextCase{"NoFinalEnd", "ALPHA\r\nBETA", {"ALPHA", "BETA"}},
        TextCase{"Mixed", "A\rB\nC\r\nD", {"A", "B", "C", "D"}},
        TextCase{"EmptyLines", "A\r\n\r\n\n\rB\r\n", {"A", "", "", "", "B"}},
        TextCase{"LfCrIsTwoEnds", "A\n\rB", {"A", "", "B"}},
        TextCase{"CtrlZEndsText",
                 "A\r\nB\x1a"
                 "C\r\nD\r\n",
                 {"A", "B"}},
        TextCase{"CtrlZAtStart",
                 "\x1a"
                 "A\r\n",
                 {}},
        TextCase{"Empty", "", {}}, TextCase{"BlanksKept", "  GAMES  \r\n", {"  GAMES  "}},
        TextCase{"Exactly255", k255 + "\r\nB", {k255, "B"}},
        TextCase{"LongLineCut", kLong + "\r\nNEXT\r\n", {std::string(255, 'y'), "NEXT"}},
        // A line end split across two reads of the file is still one line end.
        TextCase{
            "CrLfAcrossChunks", std::string(4095, 'a') + "\r\nB", {std::string(255, 'a'), "B"}},
        TextCase{"CtrlZInSecondChunk",
                 "A\n" + std::string(5000, 'b') + "\n\x1aZ",
                 {"A", std::string(255, 'b')}}),
    [](const auto& info) { return info.param.Label; });

TEST(TextFile, ReadingAtTheEndGivesAnEmptyLine) {
  test::TempDir dir;
  dir.Write("f.txt", "ONLY\r\n");
  TextFile t;
  ASSERT_EQ(OpenTextFile(t, dir.File("f.txt")), kDosOk);
  std::string line;
  ASSERT_EQ(ReadTextLine(t, line), kDosOk);
  EXPECT_EQ(line, "ONLY");
  DosCode code;
  EXPECT_TRUE(TextEof(t, code));
  // A value that must vanish: the read has to clear the string, not leave it untouched.
  line = "stale";
  EXPECT_EQ(ReadTextLine(t, line), kDosOk);
  EXPECT_EQ(line, "");
  EXPECT_EQ(CloseTextFile(t), kDosOk);
}

TEST(TextFile, MissingFileIsReportedToTheCaller) {
  test::TempDir dir;
  TextFile t;
  EXPECT_EQ(OpenTextFile(t, dir.File("bypass.dir")), kFileNotFound);
  std::string line;
  EXPECT_EQ(ReadTextLine(t, line), kFileNotOpen);
}

TEST(TextFile, ReadFailureIsReportedToTheCaller) {
  test::TempDir dir;
  dir.Write("f.txt", "A\r\nB\r\n");
  test::FaultInjectingFiles files;
  // Set before the open, which still has to succeed: the failure belongs to the first
  // ReadTextLine, which passes the code on unchanged.
  files.Fail(test::FileOp::Read, 1, 153, "f.txt");
  TextFile t;
  ASSERT_EQ(OpenTextFile(t, dir.File("f.txt")), kDosOk);
  std::string line;
  EXPECT_EQ(ReadTextLine(t, line), 153);
  // The fault was once and took nothing: the next read goes through from the start.
  EXPECT_EQ(ReadTextLine(t, line), kDosOk);
  EXPECT_EQ(line, "A");
  CloseTextFile(t);
}

TEST(TextFile, ReadsInChunksNotByteByByte) {
  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "LINE " + std::to_string(i) + "\r\n";
  dir.Write("f.txt", text);
  test::FaultInjectingFiles files;
  EXPECT_EQ(AllLines(dir.File("f.txt")).size(), 1000u);
  // The text is 80 + 810 + 9000 = 9890 bytes. Chunks of 4096 would need three reads and one more
  // to meet the end, hence the limit of 4.
  EXPECT_LE(files.Calls(test::FileOp::Read), 4);
}

}  // namespace
}  // namespace rostram::test
