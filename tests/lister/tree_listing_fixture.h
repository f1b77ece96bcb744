// A test of the listing of one directory's tree file, TREE.SL2, made by the fixture writer:
// the tree written with generated files, and listed from its root under chosen read-ahead
// limits into filelist.txt, with what the console showed and how the listing ended.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bbswriter/bbs_writer.h"
#include "datafiles/directory_files.h"
#include "lister/listing.h"
#include "lister/report.h"
#include "listfile/listing_lines.h"
#include "listfile/report_file.h"
#include "recfile/engine_env.h"
#include "support/read_ahead_setting.h"

namespace rostram::test {

// File i of a generated directory: descriptions of every length up to the longest.
inline FileEntryDescription NumberedFile(std::int64_t i, std::size_t longest = 163) {
  char name[32];  // room for any number, though a file name takes 12
  std::snprintf(name, sizeof name, "F%07lld.ZIP", static_cast<long long>(i));
  FileEntryDescription f;
  f.FileName = name;
  f.Description = std::string(static_cast<std::size_t>(i * 37) % (longest + 1), 'a' + i % 26);
  f.Size = static_cast<std::int32_t>(i * 13 % 90000);
  f.Date = {static_cast<std::uint8_t>(80 + i % 30), static_cast<std::uint8_t>(1 + i % 12),
            static_cast<std::uint8_t>(1 + i % 28)};
  f.Downloads = static_cast<std::int32_t>(i % 977);
  return f;
}

struct Tree {
  std::int64_t Files = 600;
  Shape Kind = Shape::Random;
  RecordOrder Order = RecordOrder::Upload;
  std::size_t Longest = 163;  // the longest description
  std::uint16_t RecordSize = 256;
  std::function<void(std::int64_t, FileEntryDescription&)> Damage = nullptr;
};

struct Listed {
  std::string Report;
  std::string Console;
  int ExitCode = 0;
  std::int32_t Entries = -1;  // the entries the listing said it listed; -1 where it did not say
};

// The lines of a listing whose descriptions hold no line ends.
inline std::int32_t LinesOf(const std::string& report) {
  std::int32_t lines = 0;
  for (std::size_t at = report.find("\r\n"); at != std::string::npos;
       at = report.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

class TreeListingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    StartDirectoryFiles();
    StartReport();
  }
  void TearDown() override {
    DropReportFile();
    CloseDirectory(CurrentDirectory);
    EngineTest::TearDown();
  }

  TreeLayout Write(const Tree& t) {
    DirectoryTreeDescription description;
    description.Tree.Kind = t.Kind;
    description.Tree.Seed = 3;
    description.Order = t.Order;
    description.RecordSize = t.RecordSize;
    return WriteGeneratedDirectoryTree(dir.File(here_ + "TREE.SL2"), description, t.Files,
                                       [&](std::int64_t i, FileEntryDescription& f) {
                                         f = NumberedFile(i, t.Longest);
                                         if (t.Damage) t.Damage(i, f);
                                       });
  }

  // The directory listed from its root with these limits: the list, the console, how it ended.
  Listed List(const ReadAheadLimits& limits) {
    std::int32_t entries = -1;
    Listed listed = ListWith(limits, [&](std::int32_t root) { entries = ListTree(root); });
    listed.Entries = entries;
    return listed;
  }
  // The same, listed by `lister` from the root.
  Listed ListWith(const ReadAheadLimits& limits, const std::function<void(std::int32_t)>& lister) {
    ScopedReadAhead setting(limits);
    console.Clear();
    Listed listed;
    try {
      InitRecordFile(CurrentDirectory.TreeFile);
      AssignRecordFile(CurrentDirectory.TreeFile, "TREE.SL2");
      EXPECT_TRUE(OpenRecordFile(CurrentDirectory.TreeFile));
      CreateReportFile();
      lister(DirectoryRoot());
      PublishReportFile();
    } catch (const ProgramStop& stop) {
      listed.ExitCode = stop.ExitCode;
    }
    DropReportFile();
    CloseDirectory(CurrentDirectory);
    listed.Console = console.Text();
    if (listed.ExitCode == 0) listed.Report = dir.Read(here_ + "filelist.txt");
    return listed;
  }

  ScopedChdir chdir_{dir};
  std::string here_;  // where, within dir, the tree and the list are: the current directory
};

}  // namespace rostram::test
