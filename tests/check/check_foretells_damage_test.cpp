// The check foretells the run on damaged installations drawn from a fixed seed: tree files, the
// list of file directories and its cache cut at many offsets, bytes overwritten, links and
// counts changed, one to three damages a case. Each case is run by the built rostram-check and
// then by the built rostram on the same files, and:
//   - the check ends with 2 exactly when the run ends without its list;
//   - where the run stops, the check quotes the line it stops with;
//   - every damaged file and every area left out that the run names at its end, the check names
//     in the same words, and it never ends with 0 where the run has anything to say;
//   - the check changes no byte.
// A failure names the case, its seed and the damage; ROSTRAM_DAMAGE_CASE=N runs case N alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <regex>

#include "check/check_support.h"
#include "platform/bytes.h"

namespace rostram::test {
namespace {

constexpr std::uint32_t kFirstSeed = 20270102;
constexpr int kShards = 8;
constexpr int kCasesPerShard = 24;

// The file header's fields, and the tree header's after it (record_file.h).
constexpr std::size_t kRecordSizeAt = 2;
constexpr std::size_t kDataOffsetAt = 4;
constexpr std::size_t kFreeHeadAt = 8;
constexpr std::size_t kRootAt = 12;
constexpr std::size_t kEntryCountAt = 20;
constexpr std::size_t kHeaderBytes = 24;
// A record's links, and a cache entry's size (index_entry.h).
constexpr std::size_t kLeftAt = 1;
constexpr std::size_t kRightAt = 5;
constexpr std::size_t kCacheEntry = 16;

using Rng = std::mt19937;

std::uint32_t Below(Rng& rng, std::uint32_t n) {
  return n == 0 ? 0 : static_cast<std::uint32_t>(rng() % n);
}

// One of the values a damaged number takes: small ones near the truth, and wild ones.
std::int32_t DamagedNumber(Rng& rng, std::int32_t truth) {
  switch (Below(rng, 7)) {
    case 0:
      return 0;
    case 1:
      return truth + 1 + static_cast<std::int32_t>(Below(rng, 4));
    case 2:
      return truth - 1;
    case 3:
      return -1;
    case 4:
      return INT32_MAX;
    case 5:
      return static_cast<std::int32_t>(rng());
    default:
      return 1 + static_cast<std::int32_t>(Below(rng, static_cast<std::uint32_t>(truth) + 1));
  }
}

// A file of the installation as a case damages it: its bytes, and where its records lie.
struct Target {
  std::string Path;
  ByteVector Bytes;
  bool IsCache = false;

  std::size_t RecordSize() const {
    return Bytes.size() >= kHeaderBytes ? GetU16(Bytes, kRecordSizeAt) : 0;
  }
  std::size_t DataOffset() const {
    return Bytes.size() >= kHeaderBytes ? static_cast<std::uint32_t>(GetI32(Bytes, kDataOffsetAt))
                                        : 0;
  }
  std::int32_t Records() const {
    if (RecordSize() == 0 || DataOffset() > Bytes.size()) return 0;
    return static_cast<std::int32_t>((Bytes.size() - DataOffset()) / RecordSize());
  }
};

std::string Words(const std::string& what, std::size_t at, std::int64_t value) {
  return what + " at " + std::to_string(at) + " set to " + std::to_string(value);
}

std::string CutShort(Rng& rng, Target& t) {
  const std::size_t before = t.Bytes.size();
  std::size_t size = Below(rng, static_cast<std::uint32_t>(before));
  if (t.IsCache && Below(rng, 2) == 0) {
    size = kCacheEntry * Below(rng, static_cast<std::uint32_t>(before / kCacheEntry + 1));
  } else if (t.Records() > 0 && Below(rng, 2) == 0) {
    // At a record's edge or a few bytes from it, where a reader's arithmetic is tried hardest.
    const std::int64_t edge = static_cast<std::int64_t>(
        t.DataOffset() + t.RecordSize() * Below(rng, static_cast<std::uint32_t>(t.Records())));
    size = static_cast<std::size_t>(edge + static_cast<std::int64_t>(Below(rng, 5)) - 2);
  }
  t.Bytes.resize(std::min(size, before));
  return "cut from " + std::to_string(before) + " to " + std::to_string(t.Bytes.size()) + " bytes";
}

std::string Overwrite(Rng& rng, Target& t) {
  if (t.Bytes.empty()) return "nothing to overwrite";
  std::string words = "bytes overwritten:";
  for (std::uint32_t i = 0, n = 1 + Below(rng, 8); i < n; ++i) {
    const std::size_t at = Below(rng, static_cast<std::uint32_t>(t.Bytes.size()));
    t.Bytes[at] = static_cast<std::uint8_t>(rng());
    words += " " + std::to_string(at) + "=" + std::to_string(t.Bytes[at]);
  }
  return words;
}

std::string ChangeLink(Rng& rng, Target& t) {
  const std::int32_t records = t.Records();
  if (records == 0 || t.RecordSize() < kRightAt + 4) return "no record to relink";
  const std::int32_t record = 1 + static_cast<std::int32_t>(Below(rng, records));
  const std::size_t field = Below(rng, 2) == 0 ? kLeftAt : kRightAt;
  const std::size_t at = t.DataOffset() + (record - 1) * t.RecordSize() + field;
  const std::int32_t to = DamagedNumber(rng, records);
  PutI32(t.Bytes, at, to);
  return Words(std::string("record ") + std::to_string(record) +
                   (field == kLeftAt ? "'s left link" : "'s right link"),
               at, to);
}

std::string ChangeHeader(Rng& rng, Target& t) {
  if (t.Bytes.size() < kHeaderBytes) return "no header to change";
  const std::int32_t records = t.Records();
  switch (Below(rng, 5)) {
    case 0: {
      const std::int32_t to = DamagedNumber(rng, records);
      PutI32(t.Bytes, kRootAt, to);
      return Words("RootRecord", kRootAt, to);
    }
    case 1: {
      const std::int32_t to = DamagedNumber(rng, records);
      PutI32(t.Bytes, kEntryCountAt, to);
      return Words("EntryCount", kEntryCountAt, to);
    }
    case 2: {
      const auto to =
          static_cast<std::uint16_t>(DamagedNumber(rng, static_cast<std::int32_t>(t.RecordSize())));
      PutU16(t.Bytes, kRecordSizeAt, to);
      return Words("RecordSize", kRecordSizeAt, to);
    }
    case 3: {
      const std::int32_t to = DamagedNumber(rng, static_cast<std::int32_t>(t.DataOffset()));
      PutI32(t.Bytes, kDataOffsetAt, to);
      return Words("DataOffset", kDataOffsetAt, to);
    }
    default: {
      const std::int32_t to = DamagedNumber(rng, records);
      PutI32(t.Bytes, kFreeHeadAt, to);
      return Words("FreeHead", kFreeHeadAt, to);
    }
  }
}

// A cache entry's record number, or two entries swapped.
std::string ChangeCacheEntry(Rng& rng, Target& t) {
  const auto entries = static_cast<std::uint32_t>(t.Bytes.size() / kCacheEntry);
  if (entries == 0) return "no entry to change";
  const std::size_t at = kCacheEntry * Below(rng, entries);
  if (Below(rng, 3) == 0) {
    const std::size_t other = kCacheEntry * Below(rng, entries);
    std::swap_ranges(t.Bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     t.Bytes.begin() + static_cast<std::ptrdiff_t>(at + kCacheEntry),
                     t.Bytes.begin() + static_cast<std::ptrdiff_t>(other));
    return "entries at " + std::to_string(at) + " and " + std::to_string(other) + " swapped";
  }
  const std::uint16_t to =
      Below(rng, 2) == 0
          ? GetU16(t.Bytes, kCacheEntry * Below(rng, entries))
          : static_cast<std::uint16_t>(DamagedNumber(rng, static_cast<int>(entries)));
  PutU16(t.Bytes, at, to);
  return Words("the record number of the entry", at, to);
}

std::string Damage(Rng& rng, Target& t) {
  switch (Below(rng, t.IsCache ? 3 : 4)) {
    case 0:
      return CutShort(rng, t);
    case 1:
      return Overwrite(rng, t);
    case 2:
      return t.IsCache ? ChangeCacheEntry(rng, t) : ChangeLink(rng, t);
    default:
      return ChangeHeader(rng, t);
  }
}

timespec ModifiedAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) std::abort();
  return st.st_mtim;
}

// Five areas of every size and shape, their cache written by a clean run.
struct Installation {
  Bbs bbs;
  Snapshot pristine;
  std::vector<std::string> trees;  // host paths

  Installation() {
    StandardInstallation(bbs);
    bbs.Installation.Directories.push_back(Directory("DOCS", 40, test::Shape::Inserted));
    bbs.Installation.Directories.push_back(Directory("EMPTY", 0));
    bbs.Installation.Directories.push_back(Directory("ONE", 1));
    bbs.Write();
    trees = bbs.Layout.TreeFiles;
    if (RunRostram(bbs).ExitCode != 0) std::abort();
    pristine = TakeSnapshot(bbs.Root.Path());
  }

  std::string Relative(const std::string& path) const {
    return fs::relative(path, bbs.Root.Path()).string();
  }

  // Damages the installation as case `seed` says, and tells how.
  std::string Spoil(std::uint32_t seed) {
    Rng rng(seed);
    std::string words;
    if (Below(rng, 4) == 0) {
      fs::remove(bbs.Layout.FileDirCache);
      words = "no cache; ";
    }
    for (std::uint32_t i = 0, n = 1 + Below(rng, 3) / 2 + Below(rng, 4) / 3; i < n; ++i) {
      words += SpoilOneFile(rng) + "; ";
    }
    return words;
  }

  // Trees most often, as they are most of the files; the list and its cache a third of the time.
  std::string SpoilOneFile(Rng& rng) {
    Target t;
    const std::uint32_t pick = Below(rng, 3 * static_cast<std::uint32_t>(trees.size()) / 2 + 1);
    if (pick < trees.size()) {
      t.Path = trees[pick];
    } else if (Below(rng, 2) == 0 || !fs::exists(bbs.Layout.FileDirCache)) {
      t.Path = bbs.Layout.FileDirList;
    } else {
      t.Path = bbs.Layout.FileDirCache;
      t.IsCache = true;
    }
    t.Bytes = test::ReadWholeFile<ByteVector>(t.Path);
    const timespec modified = ModifiedAt(t.Path);
    std::string words = Relative(t.Path) + ": " + Damage(rng, t);
    test::WriteWholeFile(t.Path, t.Bytes);
    // Half the time with its old time stamp, as a cache that looks fresh beside its list.
    if (Below(rng, 2) == 0) {
      const timespec times[2] = {modified, modified};
      utimensat(AT_FDCWD, t.Path.c_str(), times, 0);
      words += " (time stamp kept)";
    }
    return words;
  }
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool CheckSays(const CheckResult& check, const std::function<bool(const std::string&)>& says) {
  return std::any_of(check.Lines.begin(), check.Lines.end(), says);
}

// The line the check says a run stops with, from its verdict.
std::optional<std::string> QuotedStop(const CheckResult& check) {
  static const std::regex kStop(
      R"re(^verdict: a run would fail: .*stops with "(.*)"( and exits with \d+)? \(exit status 2\)$)re");
  std::smatch m;
  if (check.Lines.empty() || !std::regex_match(check.Lines.back(), m, kStop)) return std::nullopt;
  return m[1].str();
}

// What the run said at its end, each line against the check's findings.
void ExpectEveryToldLineFound(const ChildResult& run, const CheckResult& check) {
  for (const std::string& line : SplitLines(run.Error, "\n")) {
    const std::string told = line.substr(std::string("rostram: ").size());
    if (told.rfind("damaged file ", 0) == 0) {
      EXPECT_TRUE(CheckSays(check, [&](const std::string& l) { return EndsWith(l, ": " + told); }))
          << "the check does not name: " << line;
    }
    static const std::regex kLeftOut(R"(^area (.*) left out: .*)");
    std::smatch m;
    if (std::regex_match(told, m, kLeftOut)) {
      const std::string area = "area " + m[1].str() + ": ";
      EXPECT_TRUE(CheckSays(check,
                            [&](const std::string& l) {
                              return l.rfind(area, 0) == 0 &&
                                     l.find("left out") != std::string::npos;
                            }))
          << "the check does not leave out: " << line;
    }
  }
  if (!run.Error.empty()) {
    EXPECT_EQ(check.ExitCode, 1) << "the run had something to say";
  }
}

void ExpectTheCheckForetellsTheRun(const CheckResult& check, const ChildResult& run) {
  ASSERT_TRUE(check.ExitCode >= 0 && check.ExitCode <= 2) << "the check ended badly";
  ASSERT_FALSE(run.TimedOut) << "the run hung";
  EXPECT_EQ(check.ExitCode == 2, run.ExitCode != 0) << "the run ended with " << run.ExitCode;
  if (run.ExitCode != 0) {
    const std::optional<std::string> stop = QuotedStop(check);
    ASSERT_TRUE(stop.has_value()) << "the check's verdict quotes no stop";
    const std::vector<std::string> console = SplitLines(run.Output, "\n");
    EXPECT_NE(std::find(console.begin(), console.end(), *stop), console.end())
        << "the run does not stop with \"" << *stop << "\"";
    return;
  }
  ExpectEveryToldLineFound(run, check);
}

std::optional<int> OnlyCase() {
  const char* only = std::getenv("ROSTRAM_DAMAGE_CASE");
  if (only == nullptr) return std::nullopt;
  return std::atoi(only);
}

class CheckForetellsDamage : public ::testing::TestWithParam<int> {};

TEST_P(CheckForetellsDamage, ExitTwoExactlyWhenTheRunFailsAndEveryDamageNamed) {
  Installation installation;
  Bbs& bbs = installation.bbs;
  const CheckResult clean = RunChecker(bbs);
  ASSERT_EQ(clean.ExitCode, 0) << clean.Output;
  ChildSetup apart = RunSetup();
  apart.ErrorTo = test::kCaptured;
  apart.TimeLimit = std::chrono::seconds(60);
  for (int n = GetParam() * kCasesPerShard; n < (GetParam() + 1) * kCasesPerShard; ++n) {
    if (OnlyCase() && *OnlyCase() != n) continue;
    const std::uint32_t seed = kFirstSeed + static_cast<std::uint32_t>(n);
    RestoreSnapshot(bbs.Root.Path(), installation.pristine);
    const std::string damage = installation.Spoil(seed);
    SCOPED_TRACE("case " + std::to_string(n) + " (seed " + std::to_string(seed) + "): " + damage +
                 "\nreplay: ROSTRAM_DAMAGE_CASE=" + std::to_string(n) +
                 " check_tests --gtest_filter='*CheckForetellsDamage*/" +
                 std::to_string(n / kCasesPerShard) + "'");
    const Snapshot before = TakeSnapshot(bbs.Root.Path());
    const CheckResult check = RunChecker(bbs, apart);
    EXPECT_TRUE(TakeSnapshot(bbs.Root.Path()) == before) << "the check changed a file";
    const ChildResult run = RunRostram(bbs, apart);
    SCOPED_TRACE("the check:\n" + check.Output + check.Error + "\nthe run:\n" + Tail(run.Output) +
                 run.Error);
    ExpectTheCheckForetellsTheRun(check, run);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, CheckForetellsDamage, ::testing::Range(0, kShards));

}  // namespace
}  // namespace rostram::test
