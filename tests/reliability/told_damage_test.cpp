// Damage the built program meets where a run goes on, told at the end of the run on standard
// error, one "damaged file" line for each damaged file:
//
//   - an index cache that looks fresh (its list's time stamp, its list's count) but whose
//     content cannot be (a record named twice, one the list does not hold, names out of order)
//     is not used: the list's tree is walked, the cache written again sound, and the cache is
//     named; a cache of another count (an area added since) is rebuilt without a word;
//   - a tree whose EntryCount differs from the entries its walk finds, a list of areas whose
//     RecordSize is 0 or whose EntryCount is more than 16 bits hold: the console and the list
//     are what they were, and the damaged file is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recfile/damage_record.h"
#include "reliability/harness.h"

namespace rostram::test {
namespace {

const std::string kCacheHarm = "rostram: damaged file C:\\SLBBS\\DATA\\FILEDIR.SQX: ";
const std::string kListHarm = "rostram: damaged file C:\\SLBBS\\DATA\\FILEDIR.SL2: ";
const std::string kWalkedInstead = "; the list's tree is walked instead";

std::vector<std::string> Lines(const std::string& text) {
  return SplitLines(text, "\n");
}

std::vector<std::string> DamageLines(const std::string& error) {
  std::vector<std::string> lines = Lines(error);
  std::erase_if(lines, [](const std::string& l) { return !l.starts_with("rostram: damaged "); });
  return lines;
}

void PutU16At(ByteVector& bytes, std::size_t at, std::uint16_t v) {
  bytes[at] = static_cast<std::uint8_t>(v);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutI32At(ByteVector& bytes, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// --- The index cache -------------------------------------------------------------------------

struct CacheCase {
  const char* Name;
  // Spoils the cache's bytes: 16 a entry, the record number in the first two.
  void (*Spoil)(ByteVector&);
  std::string Told;  // the line on standard error, or "" where none is due
};

void PrintTo(const CacheCase& c, std::ostream* os) {
  *os << c.Name;
}

// The standard installation's areas lie in record order UTILS (1), GAMES (2), TEXTS (3): its
// cache names records 2, 3, 1.
const CacheCase kCacheCases[] = {
    {"RepeatedNumbers",
     [](ByteVector& c) {
       for (std::size_t at = 0; at + 16 <= c.size(); at += 16) PutU16At(c, at, 2);
     },
     kCacheHarm + "entries 1 and 2 both name record 2" + kWalkedInstead},
    {"ANumberBeyondTheList", [](ByteVector& c) { PutU16At(c, 16, 40); },
     kCacheHarm + "entry 2 names record 40, outside the list's records 1 to 3" + kWalkedInstead},
    {"NumberZero", [](ByteVector& c) { PutU16At(c, 16, 0); },
     kCacheHarm + "entry 2 names record 0, outside the list's records 1 to 3" + kWalkedInstead},
    {"NumberNegative", [](ByteVector& c) { PutU16At(c, 32, 0xFFFF); },
     kCacheHarm + "entry 3 names record 65535, outside the list's records 1 to 3" + kWalkedInstead},
    {"NamesOutOfOrder",
     [](ByteVector& c) { std::swap_ranges(c.begin(), c.begin() + 16, c.begin() + 16); },
     kCacheHarm + "its names are out of order" + kWalkedInstead},
    {"ACountThatDiffers", [](ByteVector& c) { c.resize(c.size() - 16); }, ""},
};

class DamagedCache : public ::testing::TestWithParam<CacheCase> {};

// The list is the one a fresh walk gives, the cache is written again as a clean run writes it,
// and the next run takes it without a word.
TEST_P(DamagedCache, IsWalkedRewrittenAndNamedWhenItCannotBe) {
  const CacheCase& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs);
  bbs.Write();
  ChildResult clean = RunRostram(bbs, ChildSetup{});
  ASSERT_EQ(clean.ExitCode, 0) << clean.Output << clean.Error;
  ASSERT_EQ(clean.Error, "");
  const std::string cleanList = test::ReadWholeFile(bbs.Report());
  const ByteVector cleanCache = test::ReadWholeFile<ByteVector>(bbs.Layout.FileDirCache);

  const std::time_t stamp = test::ModTime(bbs.Layout.FileDirCache);
  ByteVector cache = cleanCache;
  c.Spoil(cache);
  test::WriteWholeFile(bbs.Layout.FileDirCache, cache);
  test::SetModTime(bbs.Layout.FileDirCache, stamp);  // it looks fresh

  ChildResult run = RunRostram(bbs, ChildSetup{});
  EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Error;
  EXPECT_EQ(run.Error, c.Told.empty() ? "" : c.Told + "\n");
  EXPECT_NE(run.Output.find("Please wait"), std::string::npos) << "the tree is walked";
  EXPECT_TRUE(Undated(test::ReadWholeFile(bbs.Report())) == Undated(cleanList));
  EXPECT_TRUE(test::ReadWholeFile<ByteVector>(bbs.Layout.FileDirCache) == cleanCache)
      << "the cache is written again sound";

  ChildResult next = RunRostram(bbs, ChildSetup{});
  EXPECT_EQ(next.ExitCode, 0);
  EXPECT_EQ(next.Error, "");
  EXPECT_EQ(next.Output.find("Please wait"), std::string::npos) << "the cache is used";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedCache, ::testing::ValuesIn(kCacheCases),
                         [](const ::testing::TestParamInfo<CacheCase>& i) {
                           return std::string(i.param.Name);
                         });

// --- Damage the console does not tell ----------------------------------------------------------

struct QuietCase {
  const char* Name;
  void (*Describe)(Bbs&);
  void (*Damage)(Bbs&);
  std::string Told;  // the damaged-file line
  std::vector<std::string> Listed;
  // The GAMES section's File Count and lines, where the case looks at them (-1: it does not).
  int GamesCount = -1;
  std::size_t GamesLines = 0;
};

void PrintTo(const QuietCase& c, std::ostream* os) {
  *os << c.Name;
}

void Nothing(Bbs&) {}

test::DirectoryInstall& Games(Bbs& b) {
  return b.Installation.Directories[1];
}

void SetListHeader(Bbs& b, void (*patch)(ByteVector&)) {
  ByteVector list = test::ReadWholeFile<ByteVector>(b.Layout.FileDirList);
  patch(list);
  test::WriteWholeFile(b.Layout.FileDirList, list);
}

const std::vector<std::string> kAll = {"GAMES", "TEXTS", "UTILS"};

const QuietCase kQuietCases[] = {
    {"TreeCountAboveItsFiles", [](Bbs& b) { Games(b).Tree.EntryCount = 99; }, Nothing,
     "rostram: damaged file C:\\FILES\\GAMES\\GAMES.SL2: its EntryCount says 99 files, but a walk "
     "of its tree finds 12",
     kAll, 99, 12},
    {"TreeCountBelowItsFiles", [](Bbs& b) { Games(b).Tree.EntryCount = 1; }, Nothing,
     "rostram: damaged file C:\\FILES\\GAMES\\GAMES.SL2: its EntryCount says 1 file, but a walk "
     "of its tree finds 12",
     kAll, 1, 12},
    // EntryCount 1, so that the walk's one empty area is all the count says.
    {"ListRecordSizeZero",
     Nothing,
     [](Bbs& b) {
       SetListHeader(b, [](ByteVector& l) {
         PutU16At(l, 2, 0);
         PutI32At(l, 20, 1);
       });
     },
     kListHarm + "its RecordSize is 0, so every record reads as empty",
     {}},
    {"ListCountBeyondSixteenBits", Nothing,
     [](Bbs& b) { SetListHeader(b, [](ByteVector& l) { PutI32At(l, 20, 65536 + 3); }); },
     kListHarm + "its EntryCount says 65539 areas, but a walk of its tree finds 3", kAll},
    {"ListCountBelowZero", Nothing,
     [](Bbs& b) { SetListHeader(b, [](ByteVector& l) { PutI32At(l, 20, -5); }); },
     kListHarm + "its EntryCount says -5 areas, but a walk of its tree finds 3", kAll},
};

class QuietDamage : public ::testing::TestWithParam<QuietCase> {};

// What the run shows is what it showed before the damage was told; every run tells it, since
// no cache is kept of a damaged list's index.
TEST_P(QuietDamage, IsNamedAtTheEndOfEveryRun) {
  const QuietCase& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs);
  c.Describe(bbs);
  bbs.Write();
  c.Damage(bbs);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildResult r = RunRostram(bbs, ChildSetup{});
    EXPECT_EQ(r.ExitCode, 0) << r.Output << r.Error;
    EXPECT_EQ(DamageLines(r.Error), std::vector<std::string>{c.Told}) << r.Error;
    const std::vector<std::string> told = Lines(r.Error);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), c.Told) << "told at the end";
    EXPECT_EQ(r.Output.find("Damaged"), std::string::npos) << r.Output;
    const std::vector<std::string> console = Lines(r.Output);
    EXPECT_NE(std::find(console.begin(), console.end(), kMadeLine), console.end()) << r.Output;
    const std::string list = test::ReadWholeFile(bbs.Report());
    EXPECT_TRUE(IsWholeReport(list));
    EXPECT_EQ(SectionNames(list), c.Listed);
    if (c.GamesCount < 0) continue;
    for (const Section& s : ParseSections(list)) {
      if (s.Name != "GAMES") continue;
      EXPECT_EQ(s.Count, c.GamesCount) << "the section shows the count as it stands";
      EXPECT_EQ(s.Lines.size(), c.GamesLines);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuietDamage, ::testing::ValuesIn(kQuietCases),
                         [](const ::testing::TestParamInfo<QuietCase>& i) {
                           return std::string(i.param.Name);
                         });

// A file service whose every look at a tree file's change mark finds it moved, as where a node
// writes the file all the while it is listed.
class WrittenAllTheWhile : public ForwardingFileService {
 public:
  explicit WrittenAllTheWhile(std::string name)
      : ForwardingFileService(PosixFiles()), name_(std::move(name)) {}
  DosCode LookAtChange(DosFile& f, ChangeMark& mark) override {
    const DosCode code = inner_.LookAtChange(f, mark);
    if (f.Name.find(name_) != std::string::npos) mark.Nanoseconds += ++looks_;
    return code;
  }

 private:
  std::string name_;
  std::int64_t looks_ = 0;
};

bool NamedDamaged(const std::string& name) {
  return std::any_of(DamagedFiles().begin(), DamagedFiles().end(),
                     [&](const DamagedFile& d) { return d.Name == name; });
}

// An upload is linked into the tree before the tree's count takes it in: a listing that a
// node's write met may find a count and a walk apart for a moment, which is no damage.
TEST(DamageLines, NoneForACountWrittenDuringTheListing) {
  Bbs bbs;
  StandardInstallation(bbs);
  Games(bbs).Tree.EntryCount = 99;
  bbs.Write();
  const std::string games = "C:\\FILES\\GAMES\\GAMES.SL2";
  ASSERT_EQ(RunInProcess(bbs).ExitCode, 0);
  EXPECT_TRUE(NamedDamaged(games)) << "a tree that lies still is told";
  WrittenAllTheWhile files("GAMES.SL2");
  ASSERT_EQ(RunInProcess(bbs, &files).ExitCode, 0);
  EXPECT_FALSE(NamedDamaged(games));
}

// The sound installation, its cache made by the first run and used by the second, gives none.
TEST(DamageLines, NoneForTheSoundInstallation) {
  Bbs bbs;
  StandardInstallation(bbs);
  bbs.Write();
  for (int run = 1; run <= 2; ++run) {
    ChildResult r = RunRostram(bbs, ChildSetup{});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Error, "");
  }
}

}  // namespace
}  // namespace rostram::test
