// What the catalogue and directory-file tests share: a fresh current directory that also
// stands for drive C:, the services started as the program starts them, a captured console,
// and a BBS installation written from a description.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "areas/catalogue.h"
#include "areas/lookup.h"
#include "bbswriter/bbs_writer.h"
#include "config/config.h"
#include "datafiles/directory_files.h"
#include "doubles/capture_console.h"
#include "doubles/fake_clock.h"
#include "lister/program.h"
#include "platform/dos_names.h"
#include "platform/exit_chain.h"
#include "platform/heap.h"
#include "platform/stop.h"
#include "recfile/error_report.h"
#include "recfile/locking.h"
#include "support/stop_of.h"
#include "support/temp_dir.h"
#include "vmem/ems.h"
#include "vmem/vblocks.h"

namespace rostram::test {

// An even number of seconds well in the past, so DOS stamps (two-second steps) are exact.
inline constexpr std::time_t kListTime = 1700000000;

using Names = std::vector<std::string>;

class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest()
      : cd(dir), drive("ROSTRAM_DRIVE_C", dir.File("c").c_str()), home("ZIVAV", "C:\\SLBBS") {}

  void SetUp() override {
    StartExitChain();
    StartDosNames();
    SetLargestFreeBlock(-1);
    StartUp();  // the program's own sequence, so the handlers stand as in a run
    ResetCatalogue();
    description.DriveC = dir.File("c");
  }

  void TearDown() override {
    RunExitChain(ProgramStop{});
    ResetCatalogue();
    SetLargestFreeBlock(-1);
  }

  // Writes the installation and opens its configuration, as the report does first.
  void Install() {
    layout = test::WriteInstallation(description);
    test::SetModTime(layout.FileDirList, kListTime);
    if (test::FileExists(layout.SubboardList)) test::SetModTime(layout.SubboardList, kListTime);
    ASSERT_TRUE(OpenConfig(kOpenConfigFile));
  }

  // File directories with these names, in record order, each with an empty tree file and
  // description file unless `withFiles` is false.
  void Directories(const std::vector<std::string>& names, test::Shape shape = test::Shape::Balanced,
                   bool withFiles = true) {
    description.Directories.clear();
    for (const std::string& n : names) {
      test::DirectoryInstall d;
      d.Area = test::Area(n, "C:\\FILES\\" + n + "\\", "The " + n + " files");
      d.WriteTree = d.WriteDesc = withFiles;
      description.Directories.push_back(d);
    }
    description.ListShape.Kind = shape;
  }

  // The list as written, for ExpectedIndex.
  test::AreaListDescription FileDirList() const {
    test::AreaListDescription list;
    for (const test::DirectoryInstall& d : description.Directories) list.Areas.push_back(d.Area);
    return list;
  }
  std::vector<test::IndexEntryDescription> ExpectedFileDirIndex() const {
    return test::ExpectedIndex(FileDirList(), layout.FileDirTree);
  }

  // The names of ordinals 1 to IndexCount as the lookups give them.
  std::vector<std::string> OrdinalNames(AreaKind kind) {
    std::vector<std::string> names;
    for (int i = 1; i <= Catalogues[kind].IndexCount; ++i) {
      AreaRecord* rec = AreaByOrdinal(static_cast<std::int16_t>(i), kind);
      names.push_back(rec == nullptr ? "<none>" : AreaName(*rec));
    }
    return names;
  }

  ProgramStop StopOf(const std::function<void()>& action) { return test::StopOf(action); }

  TempDir dir;
  ScopedChdir cd;
  ScopedEnv drive;
  ScopedEnv home;
  FakeClock clock;
  CaptureConsole console;
  test::InstallationDescription description;
  test::InstallationLayout layout;
};

}  // namespace rostram::test
