// End-to-end runs of the built rostram on BBS installations written by rostram-mkbbs, each in a
// fresh scratch directory, and the report they must leave (its texts: fixtures/report_text.h).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "e2e/run_support.h"
#include "fixtures/report_text.h"
#include "support/temp_dir.h"

namespace rostram::test {

inline const std::string kRostram = ROSTRAM_BIN;

// Whether a program's output or a file holds `part`.
inline bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
inline const std::string kMkBbs = std::string(ROSTRAM_TOOLS_DIR) + "/rostram-mkbbs";

// The start of most descriptions: the BBS at C:\SLBBS\, run from there.
inline const std::string kBbsTop =
    "bbs Test BBS\n"
    "home C:\\SLBBS\\\n"
    "datapath C:\\SLBBS\\DATA\\\n"
    "workdir C:\\SLBBS\\\n";

class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeDirectories(driveC_); }

  // Writes the installation described (kBbsTop is not added) with rostram-mkbbs.
  void MakeBbs(const std::string& description) {
    test::WriteWholeFile(root_ + "/bbs.txt", description);
    MkBbs({root_ + "/bbs.txt", driveC_});
  }

  // rostram-mkbbs with these arguments, which must succeed.
  void MkBbs(std::vector<std::string> args) {
    args.insert(args.begin(), kMkBbs);
    ChildResult made = RunChild(args, root_);
    ASSERT_EQ(made.ExitCode, 0) << made.Error;
  }

  // The host path of a DOS name on drive C:.
  std::string Host(std::string_view dosName) const { return test::HostPathOf(dosName, driveC_); }

  // Runs rostram in the DOS directory `workDir` with drive C: mapped, and notes the date the
  // report must carry (the run may pass midnight: both dates are kept).
  ChildResult Rostram(std::vector<std::string> args = {"GO"},
                      const std::string& workDir = "C:\\SLBBS\\", Environment env = {}) {
    env["ROSTRAM_DRIVE_C"] = driveC_;
    args.insert(args.begin(), kRostram);
    dateBefore_ = TodayText();
    ChildResult r = RunChild(args, Host(workDir), {.Env = env});
    dateAfter_ = TodayText();
    return r;
  }

  // The report filelist.txt must hold, for the date of the run.
  void ExpectReport(const std::string& path, const std::string& bbs,
                    const std::vector<Section>& sections) const {
    std::string actual = test::ReadWholeFile(path);
    std::string expected = Report(bbs, dateBefore_, sections);
    if (dateAfter_ != dateBefore_ && actual != expected) {
      expected = Report(bbs, dateAfter_, sections);
    }
    EXPECT_EQ(actual, expected);
  }

  std::string List() const { return Host("C:\\SLBBS\\filelist.txt"); }

  // Makes the list of file directories name `path` (a DOS path on drive C:, as written) on
  // another drive, as a BBS with areas on a CD-ROM does; rostram-mkbbs writes drive C: only.
  void MovePathToDrive(const std::string& path, char drive) {
    const std::string listFile = Host("C:\\SLBBS\\DATA\\FILEDIR.SL2");
    test::ByteVector list = test::ReadWholeFile<test::ByteVector>(listFile);
    auto at = std::search(list.begin(), list.end(), path.begin(), path.end());
    ASSERT_NE(at, list.end()) << path;
    *at = static_cast<std::uint8_t>(drive);
    test::WriteWholeFile(listFile, list);
  }

  static bool IsSymlink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  test::TempDir scratch_;
  std::string root_ = scratch_.Path();
  std::string driveC_ = root_ + "/c";
  std::string dateBefore_, dateAfter_;
};

}  // namespace rostram::test
