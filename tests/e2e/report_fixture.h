// End-to-end runs of the built rostram on BBS installations written by rostram-mkbbs, each in a
// fresh scratch directory, and the report as a sysop expects to read it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/temp_dir.h"
#include "e2e/run_support.h"
#include "fixtures/bbs_writer.h"

namespace rostram::e2e {

inline const std::string kRostram = ROSTRAM_BIN;
inline const std::string kMkBbs = std::string(ROSTRAM_TOOLS_DIR) + "/rostram-mkbbs";

// The start of most descriptions: the BBS at C:\SLBBS\, run from there.
inline const std::string kBbsTop =
    "bbs Test BBS\n"
    "home C:\\SLBBS\\\n"
    "datapath C:\\SLBBS\\DATA\\\n"
    "workdir C:\\SLBBS\\\n";

inline const std::string kStars = std::string(69, '*') + " ";
inline const std::string kRule = std::string(69, '\xC4') + " ";

struct Section {
  std::string Name;
  long long Count = 0;
  std::string Description;
  std::vector<std::string> Lines;
};

inline std::string Crlf(std::string_view line) {
  return std::string(line) + "\r\n";
}

inline std::string ReportHeader(const std::string& bbs, const std::string& date) {
  return Crlf("") + Crlf(kStars) + Crlf("              Files on " + bbs + " as of " + date) +
         Crlf("            Searchlight  Catalogger By  Quillmoor") + Crlf(kStars) + Crlf("");
}

inline std::string SectionText(const Section& s) {
  std::string label = s.Name;
  label.resize(12, ' ');
  std::string text =
      Crlf("") + Crlf(kRule) +
      Crlf("    Directory Name -> " + label + " File Count " + std::to_string(s.Count)) +
      Crlf("    Discription    -> " + s.Description) + Crlf(kRule) +
      Crlf("   File         Size    Date    Dl   Discription");
  std::string columns;
  for (int i = 0; i < 35; ++i) columns += "- ";
  text += Crlf(columns);
  for (const auto& l : s.Lines) text += Crlf(l);
  return text;
}

inline std::string Totals(const std::string& bbs, long long total) {
  return Crlf("") + Crlf(std::string(69, '-')) +
         Crlf("           Total files on " + bbs + " = " + std::to_string(total)) +
         Crlf(std::string(69, '-'));
}

inline std::string Report(const std::string& bbs, const std::string& date,
                          const std::vector<Section>& sections) {
  std::string text = ReportHeader(bbs, date);
  long long total = 0;
  for (const auto& s : sections) {
    text += SectionText(s);
    total += s.Count;
  }
  return text + Totals(bbs, total);
}

// The file names of each section of a list by directory name, each in the order listed.
inline std::map<std::string, std::vector<std::string>> ListedFiles(const std::string& list) {
  std::map<std::string, std::vector<std::string>> sections;
  const std::string head = "    Directory Name -> ";
  const std::string columns = "- - - - -";
  std::vector<std::string>* files = nullptr;
  std::string name;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find("\r\n", at);
    std::string line = list.substr(at, end - at);
    at = end == std::string::npos ? list.size() : end + 2;
    if (line.rfind(head, 0) == 0) {
      name = line.substr(head.size(), line.find(' ', head.size()) - head.size());
    } else if (line.rfind(columns, 0) == 0) {
      files = &sections[name];
    } else if (line.empty()) {
      files = nullptr;
    } else if (files != nullptr) {
      std::string file = line.substr(0, 12);
      files->push_back(file.substr(0, file.find_last_not_of(' ') + 1));
    }
  }
  return sections;
}

// What the console shows while a directory is written ("Processing " and its label).
inline std::string Processing(std::string name) {
  name.resize(12, ' ');
  return "Processing " + name + " Directory\n";
}

inline const std::string kStandBy = "Stand By processing directories\n";
inline const std::string kNoBypass = "Bypass.dir not found - All directories will be processed.\n";
inline const std::string kMade = "fileList.txt was made in the directory you ran this program\n";

class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override { fixture::MakeDirectories(driveC_); }

  // Writes the installation described (kBbsTop is not added) with rostram-mkbbs.
  void MakeBbs(const std::string& description) {
    fixture::WriteWholeFile(root_ + "/bbs.txt", description);
    RunResult r = RunCommand({kMkBbs, root_ + "/bbs.txt", driveC_}, root_, {});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }

  // The host path of a DOS name on drive C:.
  std::string Host(std::string_view dosName) const { return fixture::HostPathOf(dosName, driveC_); }

  // Runs rostram in the DOS directory `workDir` with drive C: mapped, and notes the date the
  // report must carry (the run may pass midnight: both dates are kept).
  RunResult Rostram(std::vector<std::string> args = {"GO"},
                    const std::string& workDir = "C:\\SLBBS\\", Environment env = {}) {
    env["ROSTRAM_DRIVE_C"] = driveC_;
    args.insert(args.begin(), kRostram);
    dateBefore_ = TodayText();
    RunResult r = RunCommand(args, Host(workDir), env);
    dateAfter_ = TodayText();
    return r;
  }

  // The report filelist.txt must hold, for the date of the run.
  void ExpectReport(const std::string& path, const std::string& bbs,
                    const std::vector<Section>& sections) const {
    std::string actual = fixture::ReadWholeFile(path);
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
    fixture::ByteVector list = fixture::ReadWholeFile<fixture::ByteVector>(listFile);
    auto at = std::search(list.begin(), list.end(), path.begin(), path.end());
    ASSERT_NE(at, list.end()) << path;
    *at = static_cast<std::uint8_t>(drive);
    fixture::WriteWholeFile(listFile, list);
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

}  // namespace rostram::e2e
