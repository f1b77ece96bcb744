// DOS names on the host: drive letters, backslashes and case.
#include "platform/dos_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "doubles/temp_dir.h"
#include "platform/files.h"

namespace rostram {
namespace {

// Everything written to standard error while it lives.
class CaptureStderr {
 public:
  CaptureStderr() {
    fflush(stderr);
    saved_ = dup(2);
    int fd = open(file_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~CaptureStderr() { Restore(); }
  std::string Text() {
    Restore();
    return file_.Read("stderr");
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  test::TempDir file_;
  int saved_ = -1;
};

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartDosNames();
    SetFileService(nullptr);
  }

  std::string Host(std::string_view dosName) {
    std::string path;
    EXPECT_EQ(HostPath(dosName, path), kDosOk) << dosName;
    return path;
  }

  test::TempDir dir_;
};

TEST_F(DosNamesTest, DriveLetterIsTheMappedDirectory) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_D", dir_.Path().c_str());
  dir_.Write("BBS/CONFIG.SL2", "x");
  std::string want = dir_.File("BBS/CONFIG.SL2");
  for (const char* name : {"D:\\BBS\\CONFIG.SL2", "d:\\BBS\\CONFIG.SL2", "D:BBS\\CONFIG.SL2"}) {
    EXPECT_EQ(Host(name), want) << name;
  }
  EXPECT_EQ(Host("D:\\BBS\\"), dir_.File("BBS/"));
  DosFile f;
  f.Name = "D:\\BBS\\CONFIG.SL2";
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  EXPECT_EQ(f.Name, "D:\\BBS\\CONFIG.SL2");  // error lines show the DOS name
  Files().Close(f);
}

TEST_F(DosNamesTest, MappedDirectoryWithTrailingSlashJoinsCleanly) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_E", (dir_.Path() + "/").c_str());
  EXPECT_EQ(Host("E:\\A.SL2"), dir_.File("A.SL2"));
  EXPECT_EQ(Host("E:A.SL2"), dir_.File("A.SL2"));
}

TEST_F(DosNamesTest, UnmappedDriveIsPathNotFoundAndToldOncePerLetter) {
  test::ScopedEnv q("ROSTRAM_DRIVE_Q", nullptr);
  test::ScopedEnv r("ROSTRAM_DRIVE_R", "");
  CaptureStderr err;
  std::string path = "unchanged";
  EXPECT_EQ(HostPath("Q:\\BBS\\CONFIG.SL2", path), kPathNotFound);
  EXPECT_EQ(HostPath("q:\\OTHER.SL2", path), kPathNotFound);
  DosFile f;
  f.Name = "Q:\\BBS\\NODES.SL2";
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kPathNotFound);
  FoundFile found;
  EXPECT_EQ(Files().FindFirst("R:\\X", kFindPlainFiles, found), kPathNotFound);
  EXPECT_EQ(Files().FindFirst("R:\\Y", kFindPlainFiles, found), kPathNotFound);
  EXPECT_EQ(err.Text(),
            "rostram: drive Q: is not mapped; set ROSTRAM_DRIVE_Q to its directory\n"
            "rostram: drive R: is not mapped; set ROSTRAM_DRIVE_R to its directory\n");
}

TEST_F(DosNamesTest, StartDosNamesTellsAgain) {
  test::ScopedEnv q("ROSTRAM_DRIVE_Q", nullptr);
  CaptureStderr err;
  std::string path;
  HostPath("Q:\\A", path);
  StartDosNames();
  HostPath("Q:\\A", path);
  std::string line = "rostram: drive Q: is not mapped; set ROSTRAM_DRIVE_Q to its directory\n";
  EXPECT_EQ(err.Text(), line + line);
}

TEST_F(DosNamesTest, LeadingBackslashIsOnDriveCWhenItIsMapped) {
  dir_.Write("SLBBS/DATA/CONFIG.SL2", "x");
  {
    test::ScopedEnv c("ROSTRAM_DRIVE_C", dir_.Path().c_str());
    EXPECT_EQ(Host("\\SLBBS\\DATA\\CONFIG.SL2"), dir_.File("SLBBS/DATA/CONFIG.SL2"));
  }
  test::ScopedEnv c("ROSTRAM_DRIVE_C", nullptr);
  EXPECT_EQ(Host(Backslashed(dir_.File("SLBBS\\DATA\\CONFIG.SL2"))),
            dir_.File("SLBBS/DATA/CONFIG.SL2"));
}

TEST_F(DosNamesTest, NamesWithoutDriveAreHostPaths) {
  test::ScopedEnv c("ROSTRAM_DRIVE_C", "/nonexistent-drive-c");
  dir_.Write("sub/file.txt", "x");
  EXPECT_EQ(Host(dir_.File("sub/file.txt")), dir_.File("sub/file.txt"));  // a slash is no drive
  test::ScopedChdir cd(dir_);
  EXPECT_EQ(Host("sub\\file.txt"), "sub/file.txt");
  EXPECT_EQ(Host("bypass.dir"), "bypass.dir");
}

TEST_F(DosNamesTest, EachComponentIsFoundIgnoringCase) {
  test::ScopedEnv d("ROSTRAM_DRIVE_D", dir_.Path().c_str());
  dir_.Write("Slbbs/Files/Games.Sl2", "x");
  EXPECT_EQ(Host("D:\\SLBBS\\FILES\\GAMES.SL2"), dir_.File("Slbbs/Files/Games.Sl2"));
  EXPECT_EQ(Host("d:\\slbbs\\files\\games.sl2"), dir_.File("Slbbs/Files/Games.Sl2"));
  // What is missing keeps the case given, from the first missing component on.
  EXPECT_EQ(Host("D:\\SLBBS\\NEW\\GAMES.SL2"), dir_.File("Slbbs/NEW/GAMES.SL2"));
  DosFile f;
  f.Name = "D:\\SLBBS\\FILES\\GAMES.SL2";
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  Files().Close(f);
}

TEST_F(DosNamesTest, ExactNameWinsElseTheFirstInByteOrder) {
  dir_.Write("ABC", "exact");
  dir_.Write("aBc", "lower");
  dir_.Write("Abc", "upper");
  EXPECT_EQ(Host(dir_.File("ABC")), dir_.File("ABC"));
  EXPECT_EQ(Host(dir_.File("aBc")), dir_.File("aBc"));
  EXPECT_EQ(Host(dir_.File("abc")), dir_.File("ABC"));  // "ABC" < "Abc" < "aBc"
}

TEST_F(DosNamesTest, CreateReusesAnEntryThatMatchesIgnoringCase) {
  dir_.Write("FileList.Txt", "old report");
  DosFile f;
  f.Name = dir_.File("filelist.txt");
  ASSERT_EQ(Files().Create(f), kDosOk);
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(f, "new", 3, n), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("FileList.Txt"), "new");
  EXPECT_FALSE(dir_.Exists("filelist.txt"));

  DosFile fresh;
  fresh.Name = dir_.File("NewName.SL2");
  ASSERT_EQ(Files().Create(fresh), kDosOk);
  Files().Close(fresh);
  EXPECT_TRUE(dir_.Exists("NewName.SL2"));
}

}  // namespace
}  // namespace rostram
