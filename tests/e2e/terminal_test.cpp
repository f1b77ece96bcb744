// The built rostram on a pseudo-terminal, its standard output and error both on the slave, as
// a sysop runs it by hand. The bytes the master reads are played on a small model of a
// terminal screen, which knows what the program uses: clear, go-to, erase to the end of the
// row, carriage return and line feed; any other escape or control byte fails the test. No row
// may ever mix two lines (an error line over the tail of an older, longer one), and the error
// lines stay readable on the final screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "e2e/report_fixture.h"
#include "support/small_mount.h"

namespace rostram::test {
namespace {

// A screen of fixed height and unbounded width. Each line feed reports the row it leaves.
class Screen {
 public:
  explicit Screen(std::size_t rows) : rows_(rows) {}

  // Plays the bytes; every row left by a line feed goes to `left`. An escape the model does
  // not know fails the test, so the program cannot start using one unchecked.
  void Play(const std::string& bytes, std::vector<std::string>& left) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        i = Escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        left.push_back(Trimmed(rows_[row_]));
        LineFeed();
      } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
        // A bell, a backspace, a tab or a vertical move would show what the model does not.
        ADD_FAILURE() << "control byte " << static_cast<int>(c) << " at byte " << i;
      } else {
        Put(c);
      }
    }
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const std::string& r : rows_) rows.push_back(Trimmed(r));
    return rows;
  }

  std::string Picture() const {
    std::ostringstream out;
    for (const std::string& r : Rows()) out << "|" << r << "\n";
    return out.str();
  }

 private:
  static std::string Trimmed(const std::string& row) {
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  void Put(char c) {
    std::string& row = rows_[row_];
    if (row.size() <= column_) row.resize(column_ + 1, ' ');
    row[column_++] = c;
  }

  void LineFeed() {
    if (row_ + 1 < rows_.size()) {
      ++row_;
      return;
    }
    rows_.erase(rows_.begin());
    rows_.emplace_back();
  }

  // ESC [ parameters final: J (2: the whole screen), H (row;column, from 1), K (to the end of
  // the row). Answers the index of the final byte.
  std::size_t Escape(const std::string& bytes, std::size_t at) {
    std::size_t end = at + 1;
    if (end >= bytes.size() || bytes[end] != '[') {
      ADD_FAILURE() << "an escape the screen does not know at byte " << at;
      return at;
    }
    ++end;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      ++end;
    }
    if (end >= bytes.size()) {
      ADD_FAILURE() << "an escape cut short at byte " << at;
      return bytes.size();
    }
    const std::string parameters = bytes.substr(at + 2, end - at - 2);
    switch (bytes[end]) {
      case 'J':
        EXPECT_EQ(parameters, "2");
        for (std::string& r : rows_) r.clear();
        break;
      case 'H':
        GoTo(parameters);
        break;
      case 'K':
        EXPECT_EQ(parameters, "");
        if (rows_[row_].size() > column_) rows_[row_].resize(column_);
        break;
      default:
        ADD_FAILURE() << "ESC[" << parameters << bytes[end] << " is not a known escape";
    }
    return end;
  }

  void GoTo(const std::string& parameters) {
    std::size_t row = 1, column = 1;
    if (!parameters.empty()) {
      const std::size_t semicolon = parameters.find(';');
      row = std::stoul(parameters.substr(0, semicolon));
      column = semicolon == std::string::npos ? 1 : std::stoul(parameters.substr(semicolon + 1));
    }
    row_ = std::min(row, rows_.size()) - 1;
    column_ = column - 1;
  }

  std::vector<std::string> rows_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

// Runs rostram GO in `cwd` with a pseudo-terminal as its standard output and error; answers
// the bytes the terminal was sent, and the exit code.
std::string RunOnATerminal(const std::string& cwd, const Environment& env, int& exitCode) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return {};
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  test::Child child = test::StartChild(
      {kRostram, "GO"}, cwd, {.Env = env, .OutputTo = slave, .ErrorTo = test::kWithOutput});
  close(slave);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has gone and its slave is closed
    }
  }
  close(master);
  exitCode = test::FinishChild(child).ExitCode;
  return bytes;
}

std::set<std::string> LinesOf(const std::string& text) {
  const std::vector<std::string> split = test::SplitLines(text, "\n");
  std::set<std::string> lines(split.begin(), split.end());
  lines.insert("");
  return lines;
}

class TerminalRun : public ReportRun {
 protected:
  // The same run twice: once with pipes, for the whole lines the run writes, and once on a
  // terminal. Every row the terminal run leaves, and every row of its final screen, must be
  // one of those lines.
  std::vector<std::string> ScreenAfter(const std::string& workDir, const Environment& env,
                                       int expectedExit) {
    Environment withDrive = env;
    withDrive["ROSTRAM_DRIVE_C"] = driveC_;
    const std::string cache = Host("C:\\SLBBS\\DATA\\FILEDIR.SQX");
    ChildResult piped = RunChild({kRostram, "GO"}, Host(workDir), {.Env = withDrive});
    EXPECT_EQ(piped.ExitCode, expectedExit) << piped.Output << piped.Error;
    unlink(cache.c_str());
    const std::set<std::string> lines = LinesOf(piped.Output + piped.Error);

    int exitCode = -1;
    const std::string bytes = RunOnATerminal(Host(workDir), withDrive, exitCode);
    EXPECT_EQ(exitCode, expectedExit);
    Screen screen(24);
    std::vector<std::string> left;
    screen.Play(bytes, left);
    for (const std::string& row : left) {
      EXPECT_TRUE(lines.count(row)) << "a row left as [" << row << "]\n" << screen.Picture();
    }
    for (const std::string& row : screen.Rows()) {
      EXPECT_TRUE(lines.count(row)) << "a row shows [" << row << "]\n" << screen.Picture();
    }
    return screen.Rows();
  }
};

// The read error of a damaged tree follows a bypass line longer than itself: the error line
// is written on that line's row, which must not show the older tail. On the way, a directory
// on an unmapped drive puts a line on standard error while "Please wait" stands on the
// console's line.
TEST_F(TerminalRun, AnErrorLineOverAnOlderLongerOneStaysReadable) {
  MakeBbs(kBbsTop + "bypass UPLOADS-AND-OTHER-THINGS-NOBODY-CHECKED\n" +
          "dir ARCHIVE C:\\CD\\\n  no-tree\n  no-desc\n"
          "dir GAMES C:\\SLBBS\\FILES\\GAMES\\\n  shape right\n"
          "  file A.ZIP 8u 98.7.5 1 a\n  file B.ZIP 8u 98.7.5 1 b\n  link 2 right 99\n");
  // The BBS names ARCHIVE's directory on drive D:.
  MovePathToDrive("C:\\CD\\", 'D');
  const std::vector<std::string> rows = ScreenAfter("C:\\SLBBS\\", {}, 2);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], "Processing GAMES        Directory");
  EXPECT_EQ(rows[1], "READ Error 100 on file C:\\SLBBS\\FILES\\GAMES\\GAMES.SL2");
  EXPECT_EQ(rows[2], "I/O Error Code = 100");
}

// A whole report: the directories' progress lines and the closing line at row 15.
TEST_F(TerminalRun, AWholeReportLeavesWholeRows) {
  MakeBbs(kBbsTop + "bypass SOME-DIRECTORY-WITH-A-LONG-NAME\nbypass TEXTS\n" +
          "dir GAMES C:\\SLBBS\\FILES\\\n  file G.ZIP 8u 98.7.5 1 g\n" +
          "dir TEXTS C:\\SLBBS\\FILES\\\n  file T.ZIP 8u 98.7.5 1 t\n" +
          "dir UTILS C:\\SLBBS\\FILES\\\n  file U.ZIP 8u 98.7.5 1 u\n");
  const std::vector<std::string> rows = ScreenAfter("C:\\SLBBS\\", {}, 0);
  EXPECT_EQ(rows[0], "Processing UTILS        Directory");
  EXPECT_EQ(rows[14], "fileList.txt was made in the directory you ran this program");
}

// A run-time error after the progress line: the console's line and standard error's each
// stand on a row of their own.
TEST_F(TerminalRun, ARunTimeErrorAndItsReasonStandOnRowsOfTheirOwn) {
  test::SmallMount disk(Host("C:\\LISTS\\"), 8 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  MakeBbs(kBbsTop + "workdir C:\\LISTS\\\n" +
          "dir GAMES C:\\SLBBS\\FILES\\\n  file G.ZIP 8u 98.7.5 1 g\n");
  const std::vector<std::string> rows = ScreenAfter("C:\\LISTS\\", {{"ZIVAV", "C:\\SLBBS"}}, 101);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Runtime error 101 at grow swap file TEMPF.$$$."),
            rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "rostram: Runtime error 101 at grow swap file TEMPF.$$$: no space left on "
                      "device (or a quota or a file-size limit reached)"),
            rows.end());
}

// The summary of what the run left out and the damage it met follows the closing line at row 15,
// one row each, and is what the final screen shows last: no directory's clear screen comes
// after it.
TEST_F(TerminalRun, TheSummaryStaysOnTheFinalScreen) {
  MakeBbs(kBbsTop + "bypass GAMES \nbypass NOSUCH\n" +
          "dir ARCHIVE C:\\CD\\\n  no-tree\n  no-desc\n" +
          "dir GAMES C:\\SLBBS\\FILES\\\n  file G.ZIP 8u 98.7.5 1 g\n" +
          "dir NOTREE C:\\SLBBS\\FILES\\\n  no-tree\n" +
          "dir TEXTS C:\\SLBBS\\FILES\\\n  shape right\n" +
          "  file A.ZIP 8u 98.7.5 1 a\n  file B.ZIP 8u 98.7.5 1 b\n  link 2 right 1\n");
  MovePathToDrive("C:\\CD\\", 'D');
  const std::vector<std::string> rows = ScreenAfter("C:\\SLBBS\\", {}, 0);
  const std::vector<std::string> summary = {
      "rostram: area ARCHIVE left out: its tree file D:\\CD\\ARCHIVE.SL2: drive D: is not mapped; "
      "set ROSTRAM_DRIVE_D to its directory",
      "rostram: area NOTREE left out: its tree file C:\\SLBBS\\FILES\\NOTREE.SL2 (" +
          Host("C:\\SLBBS\\FILES\\NOTREE.SL2") + "): file not found",
      "rostram: damaged file C:\\SLBBS\\FILES\\TEXTS.SL2: a link leads back to record 1; that "
      "branch is left out",
      "rostram: bypass.dir line 1 \"GAMES \" names no area: it ends in a blank",
      "rostram: bypass.dir line 2 \"NOSUCH\" names no area: no area has that name",
  };
  ASSERT_GE(rows.size(), 15 + summary.size());
  EXPECT_EQ(rows[14], "fileList.txt was made in the directory you ran this program");
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 15, rows.begin() + 15 + summary.size()),
            summary);
}

// An area's name and path and a line of bypass.dir that hold escapes and other control bytes
// reach the terminal with each of them as '?': no data sets the title, moves the cursor or
// clears the screen, and the console's own escapes still place every row.
TEST_F(TerminalRun, DataCannotDriveTheTerminal) {
  MakeBbs(kBbsTop + "bypass \x1b[2J\x1b]0;B\x07\n" +
          "dir Z\x1b]0;T\x07 C:\\SLBBS\\FILES\\\n  file T.ZIP 8u 98.7.5 1 t\n" +
          "dir ANOTREE C:\\SLBBS\\\x1b[1;1H\b\x7f\\\n  no-tree\n");
  const std::vector<std::string> rows = ScreenAfter("C:\\SLBBS\\", {}, 0);
  ASSERT_GE(rows.size(), 16u);
  EXPECT_EQ(rows[0], "Processing Z?]0;T?      Directory");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "?[2J?]0;B? Directory not processed"), rows.end());
  EXPECT_EQ(rows[14], "fileList.txt was made in the directory you ran this program");
  EXPECT_EQ(rows[15].rfind("rostram: area ANOTREE left out: its tree file "
                           "C:\\SLBBS\\?[1;1H??\\ANOTREE.SL2 (",
                           0),
            0u)
      << rows[15];
}

}  // namespace
}  // namespace rostram::test
