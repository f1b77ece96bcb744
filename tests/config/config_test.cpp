/*
 * Runs OpenConfig on real files in a test directory and looks at what it leaves in the program's
 * globals, in the files and on the console. The argument is a set of flags: 1 opens CONFIG.SL2, 2
 * the nodes file and 4 the chat file, so 3 and 7 are the usual calls. The search takes the current
 * directory first and then the one ZIVAV names; the record read there decides where NODES.SL2 and
 * CHAT.SL2 are looked for. Because the record, handles and settings are globals, a test that opens
 * the files in a loop calls StartConfig first in each round. Later tests cover the list of places
 * tried, paths that climb out of their drive, and writing the record back.
 */
#include "config/config.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "doubles/fault_files.h"
#include "platform/bytes.h"
#include "recfile/engine_env.h"
#include "support/caught_signals.h"

namespace rostram::test {
namespace {

// The configuration the tests start from. Every byte that no field sets holds a pattern, so a
// test sees whether reserved bytes survive.
test::ConfigDescription TestConfig() {
  test::ConfigDescription c;
  c.BbsName = "Night Owl BBS";
  c.DateStyle = 1;
  c.Timing = 1;
  // Since 31 is odd, any 256 bytes in a row hold each value once: offset 0 gives 7, offset 1 gives
  // 38, offset 9 gives 286 - 256 = 30. A reserved byte that is cleared or moved by a few places
  // therefore shows in a comparison.
  c.Filler = [](std::size_t offset) { return static_cast<std::uint8_t>((offset * 31 + 7) % 256); };
  return c;
}

// The file's bytes, as the test directory writes and reads them.
std::string ConfigText(const test::ConfigDescription& c) {
  const test::ByteVector bytes = test::ConfigBytes(c);
  return std::string(bytes.begin(), bytes.end());
}

// Bytes run from 1 to 200 and start again, so index 199 holds 200 and index 200 holds 1. None is
// zero, which tells kept bytes from the zeros a file is grown with, and 200 divides neither 128
// nor 512, so neighbouring records differ.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i % 200 + 1);
  return s;
}

// Makes "run" the current directory and starts with neither ZIVAV nor ROSTRAM_DRIVE_C set, so that
// the environment of whoever runs the tests cannot lead the search to another configuration.
class ConfigTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir.MakeDirectory("run");
    cwd.emplace(dir.File("run"));
    zivav.emplace("ZIVAV", nullptr);
    driveC.emplace("ROSTRAM_DRIVE_C", nullptr);
  }
  void TearDown() override {
    // A test may end at a failed assertion with the files still open, so they are closed here,
    // before the base fixture is taken down.
    CloseConfig();
    EngineTest::TearDown();
  }

  // A BBS home directory (host path inside the test directory) with CONFIG.SL2 and NODES.SL2.
  void MakeHome(const std::string& where, const test::ConfigDescription& c, int nodeRecords = -1) {
    // `where` is joined to the file names as it stands, so it must end in a slash.
    dir.Write(where + "CONFIG.SL2", ConfigText(c));
    // Records are numbered from 0 and a node reads the record of its own number, so 2 nodes need 3
    // records, 384 bytes. A negative node count would give too few here; such a test passes
    // nodeRecords itself.
    if (nodeRecords < 0) nodeRecords = c.Nodes + 1;
    dir.Write(where + "NODES.SL2", std::string(128 * nodeRecords, '\0'));
  }

  // Tests replace these with emplace, which destroys the held value before it builds the new one.
  std::optional<ScopedChdir> cwd;
  std::optional<ScopedEnv> zivav;
  std::optional<ScopedEnv> driveC;
};

TEST_F(ConfigTest, StartLeavesEverythingClosedAndZero) {
  // Each global gets a value other than its starting one, so a reset that StartConfig left out
  // would be seen.
  ConfigRecord.fill(9);
  HomeDir = "X:\\";
  ConfigOpen = NodesOpen = ChatOpen = true;
  OpenMode = 0;
  StartConfig();
  EXPECT_FALSE(ConfigOpen || NodesOpen || ChatOpen);
  EXPECT_EQ(OpenMode, 0x42);
  EXPECT_EQ(HomeDir, "");
  EXPECT_EQ(ConfigRecord, (std::array<std::uint8_t, kConfigSize>{}));
}

// A run that stopped in another run's process may have left the files open; a start closes
// them rather than forgetting them.
TEST_F(ConfigTest, StartClosesTheFilesAnEarlierRunLeftOpen) {
  MakeHome("run/", TestConfig());
  ASSERT_TRUE(OpenConfig(3));
  // The numbers are copied first because StartConfig changes the handles; fcntl then asks the
  // system itself whether the descriptors are gone.
  const int config = ConfigFile.Handle, nodes = NodesFile.Handle;
  ASSERT_GE(config, 0);
  ASSERT_GE(nodes, 0);
  StartConfig();
  EXPECT_EQ(fcntl(config, F_GETFD), -1) << "CONFIG.SL2 is still open";
  EXPECT_EQ(fcntl(nodes, F_GETFD), -1) << "NODES.SL2 is still open";
  EXPECT_FALSE(IsOpen(ConfigFile) || IsOpen(NodesFile));
}

TEST_F(ConfigTest, AddBackslash) {
  // A path that is empty or already ends in a colon or a backslash stays as it is. "C:" must,
  // because a backslash would turn the drive's current directory into its root.
  struct Case {
    std::string In, Out;
  };
  for (const Case& c : {Case{"", ""}, Case{"C:", "C:"}, Case{"C:\\", "C:\\"},
                        Case{"C:\\BBS", "C:\\BBS\\"}, Case{"BBS\\", "BBS\\"}, Case{"a", "a\\"}}) {
    std::string path = c.In;
    AddBackslash(path);
    EXPECT_EQ(path, c.Out) << c.In;
  }
}

TEST_F(ConfigTest, CurrentDirectoryComesBeforeZivav) {
  test::ConfigDescription here = TestConfig();
  here.BbsName = "Here";
  here.Node = 2;
  here.Nodes = 3;
  here.DataPath = "DATA\\";  // no such directory: NODES.SL2 is taken from the home directory
  here.DateStyle = 0;
  here.Timing = 2;
  MakeHome("run/", here);
  test::ConfigDescription there = TestConfig();
  there.BbsName = "There";
  MakeHome("elsewhere/", there);
  // Both places now hold a complete configuration, so the name "Here" below can only come from the
  // order of the search.
  zivav.emplace("ZIVAV", dir.File("elsewhere").c_str());

  ASSERT_TRUE(OpenConfig(3));

  EXPECT_EQ(HomeDir, "");
  EXPECT_EQ(ConfigBbsName(), "Here");
  EXPECT_EQ(ConfigDataPath(), "DATA\\");
  EXPECT_EQ(ConfigDateStyle(), 0);
  EXPECT_EQ(ConfigVersion, 200);
  EXPECT_EQ(NodeNumber, 2);
  EXPECT_EQ(NodeCount, 3);
  EXPECT_EQ(TimingMode, 2);
  EXPECT_TRUE(LockingEnabled);
  EXPECT_TRUE(ConfigOpen && NodesOpen);
  EXPECT_FALSE(ChatOpen);
  EXPECT_EQ(ConfigFile.Name, "CONFIG.SL2");
  EXPECT_EQ(NodesFile.Name, "NODES.SL2");
  EXPECT_EQ(console.Text(), "");
}

TEST_F(ConfigTest, HomeDirectoryFromZivav) {
  struct Case {
    const char* Label;
    std::string Zivav;
    std::string Home;        // where the files lie, inside the test directory
    std::string ExpectHome;  // HomeDir after the search
  };
  const std::string d = dir.Path();
  // 60 characters that name "bbs\" below the current directory, then characters to be cut.
  std::string sixty;
  while (sixty.size() < 56) sixty += "./";
  // The loop stops at 56 characters, 28 times "./", and these four make 60. "IGNORED" thus begins
  // at the 61st character, and a cut one place off would name another directory.
  sixty += "bbs\\";
  const Case cases[] = {
      {"no backslash", d + "/bbs", "bbs/", d + "/bbs\\"},
      {"backslash", d + "/bbs\\", "bbs/", d + "/bbs\\"},
      {"drive and directory", "C:\\BBS", "c/BBS/", "C:\\BBS\\"},
      {"drive alone", "C:", "c/", "C:"},
      {"cut to 60", sixty + "IGNORED", "run/bbs/", sixty},
  };
  // Drive C: is the directory "c" of the test, so C:\BBS lies in c/BBS and a bare "C:" in c
  // itself.
  driveC.emplace("ROSTRAM_DRIVE_C", dir.File("c").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // Puts HomeDir and the record back, so that nothing of the previous case can satisfy the
    // checks.
    StartConfig();
    test::ConfigDescription f = TestConfig();
    f.BbsName = c.Label;
    MakeHome(c.Home, f);
    zivav.emplace("ZIVAV", c.Zivav.c_str());

    ASSERT_TRUE(OpenConfig(3));

    EXPECT_EQ(HomeDir, c.ExpectHome);
    EXPECT_EQ(ConfigBbsName(), c.Label);
    EXPECT_EQ(ConfigFile.Name, c.ExpectHome + "CONFIG.SL2");
    EXPECT_EQ(NodesFile.Name, c.ExpectHome + "NODES.SL2");
    CloseConfig();
    dir.Write(c.Home + "CONFIG.SL2", "");  // out of the way of the next case
  }
}

TEST_F(ConfigTest, NotFoundAnywhereIsFalse) {
  EXPECT_FALSE(OpenConfig(3));
  dir.MakeDirectory("empty");
  zivav.emplace("ZIVAV", dir.File("empty").c_str());
  EXPECT_FALSE(OpenConfig(3));
  EXPECT_FALSE(ConfigOpen || NodesOpen);
  EXPECT_EQ(console.Text(), "");
}

TEST_F(ConfigTest, OnlyAPlainFileCounts) {
  // A directory has the right name here, and with ZIVAV unset there is no second place that could
  // hide a wrong match.
  dir.MakeDirectory("run/CONFIG.SL2");
  EXPECT_FALSE(OpenConfig(1));
}

TEST_F(ConfigTest, WrongSizeOrVersionStopsWithExitCode1) {
  // The sizes lie one byte to either side of 6858 and the version one below 200, so the limits
  // themselves are tested; version 300 shows that newer ones pass.
  struct Case {
    std::size_t Size;
    std::int16_t Version;
    bool Accepted;
  };
  for (const Case& c : {Case{6857, 200, false}, Case{6859, 200, false}, Case{6858, 199, false},
                        Case{6858, 200, true}, Case{6858, 300, true}}) {
    SCOPED_TRACE(std::to_string(c.Size) + " bytes, version " + std::to_string(c.Version));
    // A stop runs the exit handlers, so each case needs a fresh chain with its count at zero
    // before the handler is set again.
    StartExitChain();
    EarlierHandlerRuns = 0;
    EarlierSaved = nullptr;
    SetExitHandler(EarlierHandler);
    StartConfig();
    // Locking off and timing 1 are the opposite of what this record gives (2 nodes turn locking
    // on, its timing is 0), so the checks at the end can tell whether the record was taken over.
    SetLockingEnabled(false);
    TimingMode = 1;
    console.Clear();
    test::ConfigDescription f = TestConfig();
    f.Version = c.Version;
    f.Nodes = 2;
    f.Timing = 0;
    f.Size = c.Size;
    dir.Write("run/CONFIG.SL2", ConfigText(f));
    dir.Write("run/NODES.SL2", std::string(3 * 128, '\0'));

    if (c.Accepted) {
      EXPECT_TRUE(OpenConfig(3));
      CloseConfig();
      continue;
    }
    CaptureStandardError err;
    ProgramStop stop = StopOf([] { OpenConfig(3); });
    EXPECT_EQ(stop.ExitCode, 1);
    EXPECT_EQ(console.Text(), "Version mismatch -- Please run CONFIG program\n");
    const std::string found = c.Size == kConfigSize
                                  ? "6858 bytes and version " + std::to_string(c.Version)
                                  : std::to_string(c.Size) + " bytes (its version is not read)";
    EXPECT_EQ(err.Text(), "rostram: CONFIG.SL2 (" + dir.File("run/CONFIG.SL2") + "): found " +
                              found + "; expected 6858 bytes and version 200 or later\n");
    EXPECT_EQ(EarlierHandlerRuns, 1);
    EXPECT_FALSE(IsOpen(ConfigFile));
    EXPECT_FALSE(NodesOpen);
    // The version is checked after the settings were taken from the record.
    bool read = c.Size == kConfigSize;
    // With 6857 or 6859 bytes both settings keep the values given above; with 6858 bytes and
    // version 199 they have already changed when the program stops.
    EXPECT_EQ(LockingEnabled, read);
    EXPECT_EQ(TimingMode, read ? 0 : 1);
  }
}

TEST_F(ConfigTest, LockingOnlyOnMultiNodeSystems) {
  for (std::int16_t nodes : {-1, 0, 1, 2, 255}) {
    SCOPED_TRACE(nodes);
    StartConfig();
    test::ConfigDescription f = TestConfig();
    f.Nodes = nodes;
    f.Node = 0;
    // Node 0 reads record 0, so even -1 or 0 nodes need one record: -1 gives 1 record, 255 gives
    // 256.
    MakeHome("run/", f, 1 + std::max<int>(nodes, 0));
    ASSERT_TRUE(OpenConfig(3));
    EXPECT_EQ(LockingEnabled, nodes > 1);
    CloseConfig();
  }
}

TEST_F(ConfigTest, NodesFileGrowsToHoldEveryNode) {
  struct Case {
    const char* Label;
    std::size_t Size;
    std::int16_t Nodes;
    std::string Expected;
    int Writes;
  };
  // The file is counted in whole records of 128 bytes. 1000 bytes hold 7 (896 bytes) and a rest of
  // 104; 7 nodes need 8 records, so one write of zeros replaces the rest. 2 nodes need only 3, so
  // nothing is written and the rest stays.
  const std::string old = Pattern(1000);
  const Case cases[] = {
      {"empty, 3 nodes", 0, 3, std::string(512, '\0'), 4},
      {"1000 bytes, 7 nodes", 1000, 7, old.substr(0, 896) + std::string(128, '\0'), 1},
      {"exactly Nodes + 1 records", 1024, 7, Pattern(1024), 0},
      {"more than needed", 1000, 2, old, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    StartConfig();
    test::ConfigDescription f = TestConfig();
    f.Nodes = c.Nodes;
    f.Node = 1;
    f.DataPath = "DATA\\";
    dir.Write("run/CONFIG.SL2", ConfigText(f));
    dir.Write("run/DATA/NODES.SL2", Pattern(c.Size));
    // No fault is set: it is here to count the writes, one for each record added.
    FaultInjectingFiles files;

    ASSERT_TRUE(OpenConfig(3));

    EXPECT_EQ(files.Calls(FileOp::Write), c.Writes);
    EXPECT_EQ(NodesFile.Name, "DATA\\NODES.SL2");
    std::string nodes = dir.Read("run/DATA/NODES.SL2");
    EXPECT_EQ(nodes, c.Expected);
    // Node 1 reads the second record, bytes 128 to 255, after the file has been grown.
    EXPECT_EQ(std::string(NodeRecord.begin(), NodeRecord.end()), nodes.substr(128, 128));
    CloseConfig();
  }
}

TEST_F(ConfigTest, NodeBeyondTheFileIsAShortRead) {
  test::ConfigDescription f = TestConfig();
  f.Nodes = 2;
  // Two nodes give a file of 3 records, 384 bytes, and growth goes no further. Record 5 would
  // start at byte 640, so the read gets nothing and the program stops with exit code 2.
  f.Node = 5;
  MakeHome("run/", f);
  ProgramStop stop = StopOf([] { OpenConfig(3); });
  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_EQ(console.Text().substr(0, console.Text().find('\n')),
            "READ Error 100 on file NODES.SL2");
  ExpectEachHandlerRanOnce();
}

TEST_F(ConfigTest, MissingNodesFileIsFalseAndClosesTheConfiguration) {
  test::ConfigDescription f = TestConfig();
  f.DataPath = "DATA\\";
  dir.Write("run/CONFIG.SL2", ConfigText(f));
  FaultInjectingFiles files;
  EXPECT_FALSE(OpenConfig(3));
  EXPECT_EQ(files.Calls(FileOp::Open, "NODES.SL2"), 2);  // the data path, then the home
  // A false result leaves no file open, not even CONFIG.SL2, which had been found and read.
  EXPECT_FALSE(IsOpen(ConfigFile));
  EXPECT_FALSE(NodesOpen);
}

// --- Where the configuration was looked for ---------------------------------------------

// A location as ConfigLocations holds it: the file, where, the DOS name, the host path, the code
// and the reason.
struct Location {
  std::string File, Where, DosName, HostPath;
  DosCode Code;
  std::string Reason;
};

// Copies the program's list into plain values that can be compared whole, with the host path taken
// out of its inner structure.
std::vector<Location> LocationsTried() {
  std::vector<Location> locations;
  for (const ConfigLocation& p : ConfigLocations) {
    locations.push_back({p.File, p.Where, p.DosName, p.Host.Path, p.Code, p.Reason});
  }
  return locations;
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints readable
// places instead of raw bytes.
void PrintTo(const Location& p, std::ostream* os) {
  *os << p.File << " in " << p.Where << ", " << p.DosName << " (" << p.HostPath << "): " << p.Code
      << " " << p.Reason;
}

// Comparing two vectors of Location uses this for each pair, so a field added to Location must be
// added here too or a difference in it goes unseen.
bool operator==(const Location& a, const Location& b) {
  return a.File == b.File && a.Where == b.Where && a.DosName == b.DosName &&
         a.HostPath == b.HostPath && a.Code == b.Code && a.Reason == b.Reason;
}

TEST_F(ConfigTest, LocationsOfAConfigurationFoundNowhere) {
  const std::string run = dir.File("run");
  EXPECT_FALSE(OpenConfig(3));
  // With ZIVAV unset the second entry still stands in the list, with no DOS name, so that the user
  // is told why that place was not searched.
  EXPECT_EQ(LocationsTried(), (std::vector<Location>{
                                  {"CONFIG.SL2", "the current directory", "CONFIG.SL2",
                                   run + "/CONFIG.SL2", 2, "file not found"},
                                  {"CONFIG.SL2", "the directory ZIVAV names", "",
                                   run + "/CONFIG.SL2", 2, "ZIVAV is not set"},
                              }));

  zivav.emplace("ZIVAV", "");
  EXPECT_FALSE(OpenConfig(3));
  EXPECT_EQ(ConfigLocations.back().Reason, "ZIVAV is empty");

  zivav.emplace("ZIVAV", dir.File("gone/BBS").c_str());
  StartConfig();
  EXPECT_FALSE(OpenConfig(3));
  // The DOS name keeps the backslash that was added while the host path has slashes only. Neither
  // "gone" nor "gone/BBS" exists, and the reason names the outer one, the first that is missing.
  EXPECT_EQ(LocationsTried().back(),
            (Location{"CONFIG.SL2", "the directory ZIVAV names", dir.File("gone/BBS\\CONFIG.SL2"),
                      dir.File("gone/BBS/CONFIG.SL2"), 3, "no directory " + dir.File("gone")}));

  // The drive of a DOS name without its directory.
  zivav.emplace("ZIVAV", "D:\\BBS");
  StartConfig();
  CaptureStandardError err;
  EXPECT_FALSE(OpenConfig(3));
  // Without a mapping there is no host path to show, so it is empty and the reason names the
  // variable to set.
  EXPECT_EQ(LocationsTried().back(),
            (Location{"CONFIG.SL2", "the directory ZIVAV names", "D:\\BBS\\CONFIG.SL2", "", 3,
                      "drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory"}));
  EXPECT_EQ(console.Text(), "");
}

TEST_F(ConfigTest, LocationsOfANodesFileFoundNowhere) {
  test::ConfigDescription f = TestConfig();
  f.DataPath = "DATA\\";
  dir.Write("run/CONFIG.SL2", ConfigText(f));
  // A directory in place of the file gives code 5, while the missing DATA directory gives 3, so
  // the two failed places can be told apart.
  dir.MakeDirectory("run/NODES.SL2");
  EXPECT_FALSE(OpenConfig(3));
  const std::string run = dir.File("run");
  EXPECT_EQ(
      LocationsTried(),
      (std::vector<Location>{
          {"CONFIG.SL2", "the current directory", "CONFIG.SL2", run + "/CONFIG.SL2", 0, "found"},
          {"NODES.SL2", "the data directory", "DATA\\NODES.SL2", run + "/DATA/NODES.SL2", 3,
           "no directory " + run + "/DATA"},
          {"NODES.SL2", "the current directory", "NODES.SL2", run + "/NODES.SL2", 5,
           "is a directory"},
      }));
}

// A plain file is all the search counts; what else stands there is said.
TEST_F(ConfigTest, LocationsOfAConfigurationThatIsNoPlainFile) {
  dir.MakeDirectory("run/CONFIG.SL2");
  EXPECT_FALSE(OpenConfig(1));
  EXPECT_EQ(ConfigLocations.front().Reason, "is a directory");
}

// A file found but not opened keeps the code of the open.
TEST_F(ConfigTest, LocationOfAConfigurationFoundButNotOpened) {
  MakeHome("run/", TestConfig());
  FaultInjectingFiles files;
  // Only the open fails, as the file is there. The single entry below shows that the search ends
  // at a file it has found: ZIVAV is not tried after it.
  files.Fail(FileOp::Open, 1, kTooManyOpenFiles, "CONFIG.SL2");
  EXPECT_FALSE(OpenConfig(3));
  ASSERT_EQ(ConfigLocations.size(), 1u);
  EXPECT_EQ(ConfigLocations[0].Code, kTooManyOpenFiles);
  EXPECT_EQ(ConfigLocations[0].Reason, "too many open files");
}

TEST_F(ConfigTest, EachLocationIsOneLineOnStandardError) {
  // The directory must exist, or the second line would speak of a missing directory instead of a
  // missing file.
  dir.MakeDirectory("home");
  zivav.emplace("ZIVAV", dir.File("home").c_str());
  EXPECT_FALSE(OpenConfig(3));
  CaptureStandardError err;
  // No line feed is passed, yet the console must hold one by the end, so that the lines of
  // standard error do not continue this text when both go to one terminal.
  ConsoleWrite("Could not open CONFIG File!");
  TellConfigLocations();
  EXPECT_EQ(err.Text(), "rostram: looked for CONFIG.SL2 in the current directory, CONFIG.SL2 (" +
                            dir.File("run/CONFIG.SL2") +
                            "): file not found\n"
                            "rostram: looked for CONFIG.SL2 in the directory ZIVAV names, " +
                            dir.File("home\\CONFIG.SL2") + " (" + dir.File("home/CONFIG.SL2") +
                            "): file not found\n");
  EXPECT_EQ(console.Text(), "Could not open CONFIG File!\n");
}

TEST_F(ConfigTest, FlagsThreeLeaveTheChatFileAlone) {
  test::ConfigDescription f = TestConfig();
  f.Nodes = 2;
  MakeHome("run/", f);
  FaultInjectingFiles files;
  ASSERT_TRUE(OpenConfig(3));
  // Opening and creating are counted apart, since either one would touch the chat file.
  EXPECT_EQ(files.Calls(FileOp::Open, "CHAT.SL2") + files.Calls(FileOp::Create, "CHAT.SL2"), 0);
  EXPECT_FALSE(dir.Exists("run/CHAT.SL2"));
  EXPECT_FALSE(ChatOpen);
}

TEST_F(ConfigTest, ChatFileIsCreatedAndGrownWhereTheConfigurationSays) {
  struct Case {
    const char* Label;
    std::string ChatPath;
    std::string Existing;  // "" for none
    std::string File;      // host name, relative to the current directory
    std::string Expected;
  };
  // 80 letters and the backslash make 81, so four characters of "IGNORED" remain. No backslash
  // follows the cut, so the file name joins them and becomes IGNOCHAT.SL2 in the long directory.
  std::string longPath = std::string(80, 'c') + "\\" + "IGNORED";  // 85 characters are used
  // Two nodes need 3 records of 512 bytes, 1536 in all. 700 bytes hold one whole record, so the
  // 188 after it are replaced by zeros as records 1 and 2 are added; 2000 bytes are enough and
  // stay as they are.
  const Case cases[] = {
      {"data path", "", "", "DATA/CHAT.SL2", std::string(3 * 512, '\0')},
      {"chat path", "CHAT\\", "", "CHAT/CHAT.SL2", std::string(3 * 512, '\0')},
      {"cut to 85", longPath, "", std::string(80, 'c') + "/IGNOCHAT.SL2",
       std::string(3 * 512, '\0')},
      {"partial record", "", Pattern(700), "DATA/CHAT.SL2",
       Pattern(512) + std::string(2 * 512, '\0')},
      {"large enough", "", Pattern(2000), "DATA/CHAT.SL2", Pattern(2000)},
  };
  // The chat file is created but its directory is not, so the directories have to exist
  // beforehand.
  dir.MakeDirectory("run/CHAT");
  dir.MakeDirectory("run/" + std::string(80, 'c'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    StartConfig();
    test::ConfigDescription f = TestConfig();
    f.Nodes = 2;
    f.DataPath = "DATA\\";
    f.ChatPath = c.ChatPath;
    dir.Write("run/CONFIG.SL2", ConfigText(f));
    dir.Write("run/DATA/NODES.SL2", std::string(3 * 128, '\0'));
    if (!c.Existing.empty()) dir.Write("run/" + c.File, c.Existing);

    ASSERT_TRUE(OpenConfig(7));

    EXPECT_TRUE(ChatOpen);
    CloseConfig();
    EXPECT_EQ(dir.Read("run/" + c.File), c.Expected);
    // Several cases use DATA/CHAT.SL2, and one that expects a new file must not find the last
    // one's.
    std::remove(dir.File("run/" + c.File).c_str());
  }
}

// A data or chat path that climbs out of its drive (or, relative, above the current directory
// that lies in no drive) stays inside: the NODES.SL2 and CHAT.SL2 outside are never touched.
TEST_F(ConfigTest, DataAndChatPathsStayOnTheirDrive) {
  struct Case {
    const char* Label;
    std::string DataPath;
    std::string ChatPath;
    std::string ChatAt;  // where CHAT.SL2 is made, inside the test directory
  };
  const Case cases[] = {
      {"drive", "C:\\..\\..\\outside\\", "", "deep/c/outside/CHAT.SL2"},
      {"root and slashes", "\\..\\..\\outside\\", "C:/../../outside/", "deep/c/outside/CHAT.SL2"},
      {"relative", "..\\outside\\", "", "run/outside/CHAT.SL2"},
  };
  // The drive lies two levels down, so two steps up from it would reach the test directory and its
  // "outside"; held at the drive's root, the same path ends in deep/c/outside.
  driveC.emplace("ROSTRAM_DRIVE_C", dir.File("deep/c").c_str());
  dir.MakeDirectory("deep/c/outside");
  dir.MakeDirectory("run/outside");
  // One record is too few for 2 nodes, so opening this file by mistake would also grow it, and the
  // comparison below would fail.
  dir.Write("outside/NODES.SL2", std::string(128, 'n'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    StartConfig();
    test::ConfigDescription f = TestConfig();
    f.Nodes = 2;
    f.DataPath = c.DataPath;
    f.ChatPath = c.ChatPath;
    MakeHome("run/", f);

    ASSERT_TRUE(OpenConfig(7));

    EXPECT_EQ(NodesFile.Name, "NODES.SL2");  // not in the data path: from the home directory
    CloseConfig();
    EXPECT_EQ(dir.Read("outside/NODES.SL2"), std::string(128, 'n'));
    EXPECT_FALSE(dir.Exists("outside/CHAT.SL2"));
    EXPECT_EQ(dir.Read(c.ChatAt), std::string(3 * 512, '\0'));
    std::remove(dir.File(c.ChatAt).c_str());
  }
}

TEST_F(ConfigTest, ChatFileThatCannotBeMadeIsFalse) {
  test::ConfigDescription f = TestConfig();
  // The nodes file opens without trouble, so the failure comes last, with two files open that must
  // both be closed again.
  f.ChatPath = "NOWHERE\\";
  MakeHome("run/", f);
  EXPECT_FALSE(OpenConfig(7));
  EXPECT_FALSE(ChatOpen);
  EXPECT_FALSE(IsOpen(ConfigFile));
  EXPECT_FALSE(IsOpen(NodesFile));
}

TEST_F(ConfigTest, LaterCallsReadTheRecordFromTheOpenFile) {
  test::ConfigDescription f = TestConfig();
  MakeHome("run/", f);
  ASSERT_TRUE(OpenConfig(1));
  EXPECT_FALSE(NodesOpen);
  f.BbsName = "Renamed";
  // The file changes while the program holds it open; the new name is seen only if the next call
  // reads the record again instead of trusting the copy in memory.
  dir.Write("run/CONFIG.SL2", ConfigText(f));
  ASSERT_TRUE(OpenConfig(2));
  EXPECT_EQ(ConfigBbsName(), "Renamed");
  EXPECT_TRUE(NodesOpen);
}

TEST_F(ConfigTest, ReadingWithoutAnOpenFileIsRunTimeError103) {
  // Flag 2 alone does not search for CONFIG.SL2, so reading the record from a file that was not
  // opened stops the program.
  ProgramStop stop = StopOf([] { OpenConfig(2); });
  EXPECT_EQ(stop.ExitCode, kFileNotOpen);
  EXPECT_TRUE(stop.RuntimeError);
  ExpectEachHandlerRanOnce();
}

TEST_F(ConfigTest, WriteBackKeepsEveryReservedByte) {
  test::ConfigDescription f = TestConfig();
  // It lies beside the field changed below, so a write that ran past its own field would damage
  // it.
  f.SubboardFilterName = "SUBS.TXT";  // the other filter field is kept as well
  MakeHome("run/", f);
  ASSERT_TRUE(OpenConfig(3));
  PutText(ConfigRecord, config_field::kFileDirFilterName, config_field::kFileDirFilterRoom,
          "FILTER.TXT");
  WriteConfig();
  CloseConfig();
  std::string expected = ConfigText(f);
  // The field is a length byte followed by the text: 10 at offset 5861, then the ten characters of
  // FILTER.TXT. The rest of the field keeps its former bytes, as does the whole record around it.
  expected[5861] = 10;
  expected.replace(5862, 10, "FILTER.TXT");
  EXPECT_EQ(dir.Read("run/CONFIG.SL2"), expected);
}

TEST_F(ConfigTest, CloseConfigClosesOnlyWhatItOpened) {
  test::ConfigDescription f = TestConfig();
  MakeHome("run/", f);
  ASSERT_TRUE(OpenConfig(3));
  FaultInjectingFiles files;
  // The first close reports code 6. The second CloseConfig must still not try that file again, and
  // the error neither stops the program nor reaches the console.
  files.Fail(FileOp::Close, 1, 6);
  CloseConfig();
  CloseConfig();
  EXPECT_EQ(files.Calls(FileOp::Close), 2);  // CONFIG.SL2 and NODES.SL2, once each
  // A true flag therefore does not prove that a file is open now; for that, ask IsOpen about the
  // file itself.
  EXPECT_TRUE(ConfigOpen && NodesOpen);      // the flags keep their values
  EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace rostram::test
