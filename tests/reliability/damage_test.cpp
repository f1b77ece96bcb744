// Damaged BBS data under a whole run: every case must end without a crash, an overrun or an
// endless loop, say in a clear console line what is wrong where the operator must act, and
// keep what was already written (the previous filelist.txt after a stop, BBS files as they
// were).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "doubles/fault_files.h"
#include "reliability/harness.h"

namespace rostram::test {
namespace {

// Runs the whole report in process against a table of damaged installations. Each row can change
// the description of the installation before it is written, harm its files after a first run, or
// both, and states the exit code, console text and list to expect. One parameterized test carries
// every row through the same steps and applies the checks common to all before the row's own. The
// small helpers patch raw bytes or pick sections out of the finished list.
constexpr const char* kGamesTree = "C:\\FILES\\GAMES\\GAMES.SL2";
// These are DOS names, as the console lines print them; the files on disk are reached through
// Layout or Host().
constexpr const char* kList = "C:\\SLBBS\\DATA\\FILEDIR.SL2";

// Low byte first, the order in which the files store numbers. The unsigned copy keeps the shifts
// well defined for negative values: -100000 is 0xFFFE7960 and becomes 60 79 FE FF.
ByteVector Le32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

// Returns a reference into the description, so changes reach the disk only when made before
// Write(): call it from Describe, not from Damage.
test::DirectoryInstall& Games(Bbs& b) {
  return b.Installation.Directories[1];
}

// The minimum keeps a file that is already shorter as it is; resize() alone would pad it with
// zeros.
void Truncate(const std::string& path, std::size_t size) {
  ByteVector bytes = test::ReadWholeFile<ByteVector>(path);
  bytes.resize(std::min(bytes.size(), size));
  test::WriteWholeFile(path, bytes);
}

// Writes new bytes over part of a file, keeping its size.
void Overwrite(const std::string& path, std::size_t at, const ByteVector& patch) {
  // The copy does not check its bounds: at plus the patch's length must lie within the file.
  ByteVector bytes = test::ReadWholeFile<ByteVector>(path);
  std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  test::WriteWholeFile(path, bytes);
}

// Holds references only, so it must not outlive the test body that built it. Report() and
// Sections() read the file anew at each call.
struct Outcome {
  const Bbs& Installation;
  const RunResult& Run;
  const std::string& CleanReport;
  std::string Report() const { return test::ReadWholeFile(Installation.Report()); }
  std::vector<Section> Sections() const { return ParseSections(Report()); }
};

// Describe and Damage are called without a test for null, so a row with nothing to do there names
// None; only Check may be null.
struct DamageCase {
  const char* Name;
  // Changes the description of the installation before it is written.
  std::function<void(Bbs&)> Describe;
  // Damages the files after a clean run has written its list and cache.
  std::function<void(Bbs&)> Damage;
  // Also selects the common checks: non-zero demands that the previous list stands untouched, 0
  // that a whole new one was written.
  int ExitCode;
  // The console line that tells the operator; empty where the run goes on unharmed.
  std::string ConsoleSays;
  std::function<void(const Outcome&)> Check;
};

void None(Bbs&) {}

// The description is the line after the heading. The space after the name keeps a longer name with
// the same beginning from matching, and a heading on the very last line yields an empty string.
std::string SectionDescription(const std::string& report, const std::string& name) {
  std::vector<std::string> lines = SplitLines(report);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("    Directory Name -> " + name + " ", 0) == 0) return lines[i + 1];
  }
  return {};
}

// Returns a copy, because callers pass the temporary vector of Sections(), which is gone once the
// statement ends.
std::optional<Section> Find(const std::vector<Section>& sections, const std::string& name) {
  for (const Section& s : sections) {
    if (s.Name == name) return s;
  }
  return std::nullopt;
}

// Compares with the list of an undamaged standard installation, not with this installation's own
// earlier run.
void SameAsClean(const Outcome& o) {
  EXPECT_TRUE(o.Report() == o.CleanReport);
}

const DamageCase kCases[] = {
    {"ConfigTruncated", None, [](Bbs& b) { Truncate(b.Layout.ConfigFile, 6000); }, 1,
     "Version mismatch -- Please run CONFIG program\n", nullptr},
    {"NodeFileTruncated", None, [](Bbs& b) { Truncate(b.Layout.NodesFile, 100); }, 0, "",
     [](const Outcome& o) {
       // The run extends the cut file to two records of 128 bytes, one for the single node and one
       // more.
       EXPECT_EQ(test::FileSize(o.Installation.Layout.NodesFile), 256);
       SameAsClean(o);
     }},
    {"ListTruncatedInItsHeader", None, [](Bbs& b) { Truncate(b.Layout.FileDirList, 8); }, 2,
     std::string("READ Error 100 on file ") + kList + "\n", nullptr},
    {"ListTruncatedInItsRecords", None,
     [](Bbs& b) { Truncate(b.Layout.FileDirList, 24 + 160 + 50); }, 2,
     std::string("READ Error 100 on file ") + kList + "\n", nullptr},
    {"TreeTruncatedInItsHeader", None, [](Bbs& b) { Truncate(b.Host(kGamesTree), 100); }, 2,
     std::string("READ Error 100 on file ") + kGamesTree + "\n", nullptr},
    {"TreeTruncatedInItsRecords", None,
     [](Bbs& b) { Truncate(b.Host(kGamesTree), 268 + 5 * 256 + 10); }, 2,
     std::string("READ Error 100 on file ") + kGamesTree + "\n", nullptr},
    {"CacheOfAWrongSizeIsRebuilt", None,
     [](Bbs& b) {
       // Truncating stamps the file anew. Putting the old time back leaves the wrong size as the
       // only reason to rebuild.
       std::time_t t = test::ModTime(b.Layout.FileDirCache);
       Truncate(b.Layout.FileDirCache, 40);
       test::SetModTime(b.Layout.FileDirCache, t);
     },
     0, "",
     [](const Outcome& o) {
       SameAsClean(o);
       // Three areas of 16 bytes each; the 40 bytes left by the damage were two and a half
       // entries.
       EXPECT_EQ(test::FileSize(o.Installation.Layout.FileDirCache), 48);
     }},
    {"CacheOutOfOrderIsRebuilt", None,
     [](Bbs& b) {
       std::time_t t = test::ModTime(b.Layout.FileDirCache);
       ByteVector c = test::ReadWholeFile<ByteVector>(b.Layout.FileDirCache);
       // Exchanges the first and third entries of 16 bytes, so the size stays right and only the
       // order is wrong.
       std::swap_ranges(c.begin(), c.begin() + 16, c.begin() + 32);
       test::WriteWholeFile(b.Layout.FileDirCache, c);
       test::SetModTime(b.Layout.FileDirCache, t);
     },
     0, "", SameAsClean},
    {"TreeRecordSizeZero", None,
     [](Bbs& b) {
       // The record size is the 16-bit number at offset 2 of the header.
       Overwrite(b.Host(kGamesTree), 2, {0, 0});
     },
     0, "",
     [](const Outcome& o) {
       // Every record reads as zeros: one empty entry, with no links to follow.
       std::optional<Section> games = Find(o.Sections(), "GAMES");
       ASSERT_TRUE(games.has_value());
       EXPECT_LE(games->Lines.size(), 1u);
     }},
    {"TreeRecordSizeSmallerThanTheFields", [](Bbs& b) { Games(b).Tree.RecordSize = 100; }, None, 0,
     "",
     [](const Outcome& o) {
       // Size, date and downloads lie beyond 100 bytes: they read as zero, never as bytes of
       // the record that follows.
       std::optional<Section> games = Find(o.Sections(), "GAMES");
       ASSERT_TRUE(games.has_value());
       ASSERT_EQ(games->Lines.size(), 12u);
       for (const std::string& line : games->Lines) {
         // The name fills columns 0 to 11 and the size the next eight.
         EXPECT_EQ(line.substr(12, 8), "    0.0k") << line;
         EXPECT_NE(line.find("   0   File number "), std::string::npos) << line;
       }
     }},
    {"TreeRecordSizeLargerThanAnEntry", [](Bbs& b) { Games(b).Tree.RecordSize = 1000; }, None, 0,
     "", SameAsClean},
    {"ListRecordSizeZero", None,
     [](Bbs& b) {
       Overwrite(b.Layout.FileDirList, 2, {0, 0});
       // Without the cache the run has to read the damaged list itself.
       std::remove(b.Layout.FileDirCache.c_str());
     },
     0, "", [](const Outcome& o) { EXPECT_TRUE(o.Sections().empty()); }},
    {"ListRecordSizeLargerThanTheBuffer", [](Bbs& b) { b.Installation.ListRecordSize = 400; }, None,
     0, "", SameAsClean},
    {"NegativeRecordNumber", [](Bbs& b) { Games(b).Tree.Files[2].Left = -5; }, None, 2,
     std::string(" on file ") + kGamesTree + "\n", nullptr},
    {"HugeRecordNumber", [](Bbs& b) { Games(b).Tree.Files[2].Right = 0x7FFFFFFF; }, None, 2,
     std::string(" on file ") + kGamesTree + "\n", nullptr},
    {"HugeRecordNumberInTheList", None,
     [](Bbs& b) {
       // Record n starts at 24 + (n - 1) * 160, so this patches a link in the third record. In
       // 32-bit arithmetic 0x40000000 * 160 wraps to 0, which puts the linked record at 24 - 160 =
       // -136, before the start of the file. The expected text leaves the operation and error
       // number open.
       Overwrite(b.Layout.FileDirList, 24 + 2 * 160 + 5, Le32(0x40000000));
       std::remove(b.Layout.FileDirCache.c_str());
     },
     2, std::string(" on file ") + kList + "\n", nullptr},
    {"NegativeDataOffset", None, [](Bbs& b) { Overwrite(b.Host(kGamesTree), 4, Le32(-100000)); }, 2,
     std::string(" on file ") + kGamesTree + "\n", nullptr},
    {"TextLengthsBeyondTheirRoom",
     [](Bbs& b) {
       // Both patches raise a length byte above the room of its text: the name has 12 characters
       // and the description 163.
       Games(b).Tree.Files[0].Patches = {Patch{17, {200}}, Patch{30, {255}}};
       Games(b).Area.Patches = {Patch{67, {200}}};
     },
     None, 0, "",
     [](const Outcome& o) {
       // 22 characters of lead-in, then the area's description cut to its 40 characters of room
       // although its length byte says 200.
       EXPECT_EQ(SectionDescription(o.Report(), "GAMES").size(), 22u + 40u);
       std::optional<Section> games = Find(o.Sections(), "GAMES");
       ASSERT_TRUE(games.has_value());
       ASSERT_FALSE(games->Lines.empty());
       const std::string& first = games->Lines[0];
       EXPECT_EQ(first.substr(0, 12), "GAME0001.ZIP");
       // The description is cut to its 163 characters of room, not run on into Size.
       EXPECT_EQ(first.size(), std::string("GAME0001.ZIP    1.1k   2-02-98   1   ").size() + 163);
     }},
    {"CycleInTheAreaTree", [](Bbs& b) { b.Installation.Directories[2].Area.Right = 1; },
     [](Bbs& b) { std::remove(b.Layout.FileDirCache.c_str()); }, 0,
     std::string("Damaged tree in ") + kList,
     [](const Outcome& o) {
       // insert() reports false for a name already seen, so an area listed twice through the cycle
       // fails here.
       std::set<std::string> seen;
       for (const Section& s : o.Sections()) EXPECT_TRUE(seen.insert(s.Name).second) << s.Name;
     }},
    {"CycleInADirectoryTree",
     [](Bbs& b) {
       // In a chain to the right the last entry is reached after all the others, so its link back
       // to record 1 closes the cycle only when all twelve have been listed.
       Games(b).Tree.Tree.Kind = test::Shape::ChainRight;
       Games(b).Tree.Files.back().Right = 1;
     },
     None, 0, std::string("Damaged tree in ") + kGamesTree,
     [](const Outcome& o) {
       std::optional<Section> games = Find(o.Sections(), "GAMES");
       ASSERT_TRUE(games.has_value());
       EXPECT_EQ(games->Lines.size(), 12u);
     }},
    {"EntryLinkedToItself", [](Bbs& b) { Games(b).Tree.Files[4].Left = 5; }, None, 0,
     std::string("Damaged tree in ") + kGamesTree, nullptr},
    {"EntryCountAboveTheTree", [](Bbs& b) { Games(b).Tree.EntryCount = 99; }, None, 0, "",
     [](const Outcome& o) {
       std::optional<Section> games = Find(o.Sections(), "GAMES");
       ASSERT_TRUE(games.has_value());
       // The heading shows the count stored in the header, while the lines come from walking the
       // tree.
       EXPECT_EQ(games->Count, 99);
       EXPECT_EQ(games->Lines.size(), 12u);
     }},
    {"ListEntryCountBelowTheTree", None,
     [](Bbs& b) {
       // The entry count is the last four bytes of the 24-byte header. With 2 stored and three
       // areas in the tree, the run names the mismatch and lists two.
       Overwrite(b.Layout.FileDirList, 20, Le32(2));
       std::remove(b.Layout.FileDirCache.c_str());
     },
     0, std::string("Damaged tree in ") + kList + ": 3 areas,",
     [](const Outcome& o) { EXPECT_EQ(o.Sections().size(), 2u); }},
    {"ListEntryCountAboveTheTree", None,
     [](Bbs& b) {
       // A count above the three areas present is harmless: all three are listed and no message is
       // expected.
       Overwrite(b.Layout.FileDirList, 20, Le32(7));
       std::remove(b.Layout.FileDirCache.c_str());
     },
     0, "", [](const Outcome& o) { EXPECT_EQ(o.Sections().size(), 3u); }},
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.Name;
}

class DamagedData : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedData, RunEndsSafelyAndSaysWhatIsWrong) {
  const DamageCase& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs);
  c.Describe(bbs);
  bbs.Write();
  // A clean run first, so that there is a previous list and a cache to keep or replace.
  std::string clean;
  {
    Bbs reference;
    StandardInstallation(reference);
    reference.Write();
    ASSERT_EQ(RunInProcess(reference).ExitCode, 0);
    clean = test::ReadWholeFile(reference.Report());
  }
  // Gives the first run a list to keep: if damage from Describe stops it, this text is what must
  // still stand after the second run.
  test::WriteWholeFile(bbs.Report(), {'o', 'l', 'd', '\r', '\n'});
  // Damage present from the start may already stop this run; the list it leaves is the one
  // the damaged run must keep.
  RunInProcess(bbs);
  // Has to be read between the two runs, since the first may have replaced the list.
  const std::string previous = test::ReadWholeFile(bbs.Report());
  c.Damage(bbs);
  // Taken after the damage, so the later comparison shows that the run itself left the
  // configuration alone, even where the case truncated it.
  const ByteVector damagedConfig = test::ReadWholeFile<ByteVector>(bbs.Layout.ConfigFile);

  test::FaultInjectingFiles files;
  // Bounds a walk that would otherwise circle for ever; the check of ReadBoundHit() then reports
  // it as a failure rather than a hanging test.
  files.StopAfterReads(100000);
  RunResult r = RunInProcess(bbs, &files);

  EXPECT_FALSE(files.ReadBoundHit()) << "the run does not end";
  EXPECT_EQ(r.ExitCode, c.ExitCode) << Tail(r.Console);
  if (!c.ConsoleSays.empty()) {
    EXPECT_NE(r.Console.find(c.ConsoleSays), std::string::npos) << Tail(r.Console);
  }
  EXPECT_TRUE(test::ReadWholeFile<ByteVector>(bbs.Layout.ConfigFile) == damagedConfig);
  EXPECT_FALSE(fs::exists(bbs.RunDir + "/TEMPF.$$$"));
  if (r.ExitCode != 0) {
    EXPECT_TRUE(test::ReadWholeFile(bbs.Report()) == previous) << "the previous list is lost";
  } else {
    EXPECT_TRUE(IsWholeReport(test::ReadWholeFile(bbs.Report())));
    for (const Section& s : ParseSections(test::ReadWholeFile(bbs.Report()))) {
      std::set<std::string> names;
      for (const std::string& line : s.Lines) {
        // An entry without a name is let through because a record that reads as zeros, as with
        // record size 0, has none.
        EXPECT_TRUE(IsListingLine(line) || LineName(line).empty()) << "[" << line << "]";
      }
    }
  }
  if (c.Check) c.Check(Outcome{bbs, r, clean});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedData, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& i) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique, which binds the Name of every new row.
                           return std::string(i.param.Name);
                         });

}  // namespace
}  // namespace rostram::test
