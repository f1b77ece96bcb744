// The listing in passes of a tree file met in no order: the same lines as the walk that reads
// every record alone, whatever the lines' lengths and however small the memory for them; the
// files it leaves to the walk, which then lists them as it always did; another node's locks
// and writes during the passes.
#include "passes/list_tree_in_passes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "datafiles/directory_files.h"
#include "doubles/tree_read_log.h"
#include "lister/report.h"
#include "lister/tree_listing_fixture.h"
#include "listfile/listing_lines.h"
#include "listfile/report_file.h"
#include "passes/spill_by_rank.h"
#include "passes/spill_file.h"
#include "platform/bytes.h"
#include "platform/stop.h"
#include "publish/write_behind.h"
#include "recfile/engine_env.h"
#include "support/read_ahead_setting.h"
#include "support/small_mount.h"

namespace rostram::test {
namespace {

constexpr std::int64_t kRecord1 = TreeReadLog::kFirstRecord;
// Runs of eight records, pieces of four: a read of a run is told from the walk's own reads.
constexpr std::size_t kRun = 8 * 256;

std::int64_t AddressOf(std::int32_t n) {
  return kRecord1 + std::int64_t{n - 1} * 256;
}

// Reads of a run that begins at record 1: one for each pass over the file.
int Passes(const TreeReadLog& reads, std::size_t runBytes = kRun) {
  return reads.ReadsAt(kRecord1, runBytes);
}
int Alone(const TreeReadLog& reads, std::int32_t n) {
  return reads.ReadsAt(AddressOf(n), 256);
}

class ListingInPassesTest : public TreeListingTest {
 protected:
  // Swaps records a and b of the tree file, their links and the root mended to match: the same
  // tree, whose file now has a record before the one that links to it where b is a's child.
  void SwapRecords(std::int32_t a, std::int32_t b) {
    std::string bytes = dir.Read("TREE.SL2");
    const auto at = [](std::int32_t n) { return static_cast<std::size_t>(AddressOf(n)); };
    std::swap_ranges(bytes.begin() + at(a), bytes.begin() + at(a) + 256, bytes.begin() + at(b));
    const auto mend = [&](std::size_t where) {
      std::span<std::uint8_t> field(reinterpret_cast<std::uint8_t*>(bytes.data()) + where, 4);
      const std::int32_t n = GetI32(field, 0);
      PutI32(field, 0, n == a ? b : n == b ? a : n);
    };
    mend(12);  // the root
    for (std::size_t r = at(1); r + 256 <= bytes.size(); r += 256) {
      mend(r + entry_field::kLeft);
      mend(r + entry_field::kRight);
    }
    dir.Write("TREE.SL2", bytes);
  }
  // A record of the file's first quarter with a child at least a run further on, and that
  // child: swapped, the child lies before the record that links to it, away from the middle of
  // the file, where the passes look at the links to choose their way.
  std::pair<std::int32_t, std::int32_t> ParentAndFarChild(const TreeLayout& layout) {
    const auto records = static_cast<std::int32_t>(layout.Left.size());
    for (std::int32_t n = 2; n < records / 4; ++n) {
      for (std::int32_t child : {layout.Left[n - 1], layout.Right[n - 1]}) {
        if (child >= n + 8 && child < records / 4) return {n, child};
      }
    }
    ADD_FAILURE() << "no record with a far child";
    return {0, 0};
  }
};

// Helpers write scratch files behind the counting service too, while `on`.
struct ScopedWriteBehindAnyService {
  explicit ScopedWriteBehindAnyService(bool on) { WriteBehindAnyService(on); }
  ~ScopedWriteBehindAnyService() { WriteBehindAnyService(false); }
};

// Lines of a pass's memory for a few of them: every range gathered from the tree file. Memory
// for some hundred: the lines sorted into their ranges through the scratch file.
constexpr std::size_t kFewLines = 2048;
constexpr std::size_t kSomeLines = 16 * 1024;

// File i of the first half has no description, of the second half the longest: ranges of the
// second half take more memory than the sample of lengths foretold.
void LongerInTheSecondHalf(std::int64_t i, FileEntryDescription& f) {
  f.Description = i < 300 ? "" : std::string(163, 'z');
}

// Names in the system's order though not in their codes' order: lower case among capitals, and
// codes from 128, which come before all others.
void NamesOfMixedCase(std::int64_t i, FileEntryDescription& f) {
  if (i < 40) f.FileName[0] = static_cast<char>(0x81);
  if (i % 3 == 1) {
    for (char& c : f.FileName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
}

// Every line in its rank whatever the lines take: memory for a few lines makes many passes
// and ranges that end early when longer lines than foreseen fill it. With more memory, the
// lines reach their ranges through the scratch file, in more than one round where a range's
// lines outgrow the memory: sorted by name as the pass for the links reads them (the tree file
// is read once), or, where that cannot be done or its ranges do not hold the ranks that
// follow, sorted by rank in a second pass.
TEST_F(ListingInPassesTest, GivesTheLinesOfTheWalkRecordByRecord) {
  const struct {
    const char* Label;
    Tree Files;
    std::size_t RunBytes, LineBytes;
    int Passes = 0;  // over the tree file, where the lines are sorted
  } cases[] = {
      {"upload order, lines of every length", {}, kRun, kFewLines},
      {"no descriptions: the shortest lines", {.Longest = 0}, kRun, kFewLines},
      {"long descriptions only", {.Files = 300, .Longest = 163}, kRun, 900},
      {"records longer than an entry", {.Files = 300, .RecordSize = 300}, 8 * 300, kFewLines},
      {"one file", {.Files = 1}, kRun, kFewLines},
      {"records outside the tree: subtrees cut off",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i % 97 == 5) f.Left = 0;
              if (i % 89 == 7) f.Right = 0;
            }},
       kRun,
       kFewLines},
      {"lines longer than foreseen", {.Damage = LongerInTheSecondHalf}, kRun, kFewLines},
      {"sorted by name: upload order, lines of every length", {}, 64 * 256, kSomeLines, 1},
      {"sorted by name: buckets smaller than a run", {}, kRun, kSomeLines, 1},
      {"sorted by name: no descriptions", {.Longest = 0}, 64 * 256, kSomeLines, 1},
      {"sorted by name: records longer than an entry",
       {.RecordSize = 300},
       64 * 300,
       kSomeLines,
       1},
      {"sorted by name: lines longer than foreseen",
       {.Damage = LongerInTheSecondHalf},
       64 * 256,
       kSomeLines,
       1},
      {"sorted by name: subtrees cut off",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i % 97 == 5) f.Left = 0;
            }},
       64 * 256,
       kSomeLines,
       1},
      {"sorted by name: names in the system's order, not their codes'",
       {.Damage = NamesOfMixedCase},
       64 * 256,
       kSomeLines,
       1},
      {"sorted by name: names alike in their first eight characters, one range for all",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              f.FileName = "SAMENAME." + std::to_string(100 + i);
            }},
       64 * 256,
       kSomeLines,
       1},
      {"sorted by rank: names out of their order in the tree",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i >= 300) f.FileName = NumberedFile(899 - i).FileName;
            }},
       64 * 256,
       kSomeLines,
       2},
      {"sorted by rank: many ranges, small buckets", {.Files = 1500}, 64 * 256, kSomeLines, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Write(c.Files);
    const Listed reference = List(ScopedReadAhead::Off());
    ASSERT_EQ(reference.ExitCode, 0);
    EXPECT_EQ(reference.Entries, LinesOf(reference.Report));
    // Written at once through the counting service, and written behind by a helper as the
    // host's own service has it written: in as many passes either way.
    for (const bool behind : {false, true}) {
      SCOPED_TRACE(behind ? "written behind" : "written at once");
      TreeReadLog reads;
      const ScopedWriteBehindAnyService helper(behind);
      const Listed passes = List(ScopedReadAhead::Passes(c.RunBytes, c.LineBytes));
      EXPECT_EQ(passes.ExitCode, 0);
      EXPECT_TRUE(passes.Report == reference.Report);
      EXPECT_EQ(passes.Console, reference.Console);
      EXPECT_EQ(passes.Entries, reference.Entries) << "the entries the passes say they listed";
      if (c.Files.Files == 1) continue;
      EXPECT_EQ(Alone(reads, 1), 0);
      if (c.Passes > 0) {
        EXPECT_EQ(Passes(reads, c.RunBytes), c.Passes);
        // The counting service sees no write that a helper makes.
        if (!behind) {
          EXPECT_GE(reads.Calls(FileOp::Write, kScratchLinesName), 2);
        }
      } else {
        EXPECT_GE(Passes(reads, c.RunBytes), 3);  // the links, and at least two ranges of lines
        EXPECT_EQ(reads.Calls(FileOp::CreateUnnamed, kScratchLinesName), 0);
      }
    }
  }
}

// A chain to the left in name order (files added in falling name order) is read twice in
// passes, for the links and for the lines, which follow the file; the walk would read every
// record twice and wait on each one it pushes.
TEST_F(ListingInPassesTest, ChainToTheLeftInNameOrderIsListedAsTheFileGoes) {
  Write({.Kind = Shape::ChainLeft, .Order = RecordOrder::Name});
  const Listed reference = List(ScopedReadAhead::Off());
  TreeReadLog reads;
  const Listed listed = List(ScopedReadAhead::Passes(kRun, kFewLines));
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_TRUE(listed.Report == reference.Report);
  EXPECT_EQ(Passes(reads), 2);
  EXPECT_EQ(reads.Calls(FileOp::CreateUnnamed, kScratchLinesName), 0);
  EXPECT_EQ(Alone(reads, 1), 0);
}

// A record cut off from the tree keeps whatever links it has: a negative one gives it no rank,
// and it takes no other record's.
TEST_F(ListingInPassesTest, RecordOutsideTheTreeWithANegativeLinkIsLeftOut) {
  const TreeLayout layout = Write({});
  // A file with a left subtree: the file just before it in name order ends that subtree.
  std::int64_t cut = 1;
  while (layout.Left[layout.InOrder[cut] - 1] == 0) ++cut;
  Write({.Damage = [&](std::int64_t i, FileEntryDescription& f) {
    if (i == cut) f.Left = 0;
    if (i == cut - 1) f.Left = -7;
  }});
  const Listed reference = List(ScopedReadAhead::Off());
  for (std::size_t lineBytes : {kFewLines, kSomeLines}) {
    TreeReadLog reads;
    const Listed listed = List(ScopedReadAhead::Passes(kRun, lineBytes));
    EXPECT_TRUE(listed.Report == reference.Report);
    EXPECT_GE(Passes(reads), lineBytes == kSomeLines ? 1 : 2);
  }
}

// The scratch file's runs, the nth read back given with one byte of its first entry changed.
class DamagedChunk : public TreeReadLog {
 public:
  DamagedChunk(int nth, std::size_t at, std::uint8_t value) : nth_(nth), at_(at), value_(value) {}
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    const DosCode code = TreeReadLog::Read(f, b, n, got);
    if (f.Name == kScratchLinesName && ++reads_ == nth_ && got > at_) {
      static_cast<std::uint8_t*>(b)[at_] = value_;
    }
    return code;
  }

 private:
  int nth_;
  std::size_t at_;
  std::uint8_t value_;
  int reads_ = 0;
};

// Where the scratch file cannot be made, written or read back as written, the lines not yet
// written are sorted by rank through a scratch file of their own, and where that fails too,
// gathered from the tree file: the same list, the same console, no error. The first file's
// lines are sorted by name first; the second one's ranges are too many for buckets worth a
// call then, and its lines are sorted by rank from the start.
TEST_F(ListingInPassesTest, SpillFileThatFailsLeavesTheRangesToTheTreeFile) {
  const struct {
    const char* Label;
    std::function<void(TreeReadLog&)> Fault;  // on the first scratch file's calls
    int DamagedRead;                          // with the byte at DamagedAt set to DamagedTo
    std::size_t DamagedAt;
    std::uint8_t DamagedTo;
    int ByName;   // passes over the tree file; 0: every range from the tree file (at least 4)
    bool NoSort;  // sorted by rank from the start: every range from the tree file
  } cases[] = {
      {"cannot be made",
       [](TreeReadLog& f) { f.Fail(FileOp::CreateUnnamed, 1, 5, kScratchLinesName); }, 0, 0, 0, 2,
       true},
      {"can never be made",
       [](TreeReadLog& f) { f.Fail(FileOp::CreateUnnamed, 1, 5, kScratchLinesName, true); }, 0, 0,
       0, 0, true},
      {"disk full at the first run",
       [](TreeReadLog& f) { f.Fail(FileOp::Write, 1, 101, kScratchLinesName); }, 0, 0, 0, 2, true},
      {"disk full from the first run on",
       [](TreeReadLog& f) { f.Fail(FileOp::Write, 1, 101, kScratchLinesName, true); }, 0, 0, 0, 0,
       true},
      {"disk full within a later run",
       [](TreeReadLog& f) { f.FillDiskAtWrite(4, kScratchLinesName); }, 0, 0, 0, 2, true},
      {"the first run cannot be read back",
       [](TreeReadLog& f) { f.Fail(FileOp::Read, 1, 5, kScratchLinesName); }, 0, 0, 0, 2, true},
      {"a later run cannot be read back",
       [](TreeReadLog& f) { f.Fail(FileOp::Read, 5, 5, kScratchLinesName); }, 0, 0, 0, 2, false},
      {"a later run read back short",
       [](TreeReadLog& f) { f.Fail(FileOp::Read, 5, 100, kScratchLinesName); }, 0, 0, 0, 2, false},
      {"a run read back with a line's length of 0", nullptr, 3, 4, 0, 2, false},
      {"a run read back with a number no range has", nullptr, 3, 3, 0x7F, 2, false},
      // Byte 16 is a packed name's length; in a line sorted by rank, one of its characters.
      {"a run read back with a name longer than its room", nullptr, 3, 16, 200, 2, false},
  };
  for (const Tree& file : {Tree{}, Tree{.Files = 1500}}) {
    const bool byName = file.Files == Tree{}.Files;
    Write(file);
    const Listed reference = List(ScopedReadAhead::Off());
    for (const auto& c : cases) {
      if (!byName && c.DamagedAt == 16) continue;
      SCOPED_TRACE(std::string(byName ? "by name first: " : "by rank: ") + c.Label);
      DamagedChunk files(c.DamagedRead, c.DamagedAt, c.DamagedTo);
      if (c.Fault) c.Fault(files);
      const Listed listed = List(ScopedReadAhead::Passes(64 * 256, kSomeLines));
      EXPECT_EQ(listed.ExitCode, 0);
      EXPECT_TRUE(listed.Report == reference.Report);
      EXPECT_EQ(listed.Console, reference.Console);
      const int passes = Passes(files, 64 * 256);
      if (byName && c.ByName > 0) {
        EXPECT_EQ(passes, c.ByName);  // the links and the names, and the lines by rank
      } else if (byName || c.NoSort) {
        EXPECT_GE(passes, 4);  // the links, at most a sort cut short, and the ranges
      } else {
        EXPECT_GE(passes, 3);
      }
    }
  }
}

// Sorting takes as much room on the disk again as the lines, besides the list. A disk with room
// for the list but not for both keeps it for the list: the ranges are gathered from the tree
// file, and the list is made as it was before.
TEST_F(ListingInPassesTest, DiskWithoutRoomForTheSpillFileKeepsItForTheList) {
  Write({});
  const std::size_t tree = dir.Read("TREE.SL2").size();
  const std::size_t list = List(ScopedReadAhead::Off()).Report.size();
  const auto pages = [](std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; };
  const struct {
    const char* Label;
    std::size_t Disk;
    bool Sorted;
  } cases[] = {
      // The old list stays until the new one has its name.
      {"room for the tree, the old list, the new one and half of one again",
       pages(tree) + 2 * pages(list) + list / 2, false},
      {"room for the list five times over", pages(tree) + 5 * pages(list), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    SmallMount disk(dir, "DISK", c.Disk + 16 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    ScopedChdir onTheDisk(disk.Path());
    here_ = "DISK/";
    Write({});
    const Listed reference = List(ScopedReadAhead::Off());
    ASSERT_EQ(reference.ExitCode, 0);
    TreeReadLog reads;
    const Listed listed = List(ScopedReadAhead::Passes(64 * 256, kSomeLines));
    here_.clear();
    EXPECT_EQ(listed.ExitCode, 0);
    EXPECT_TRUE(listed.Report == reference.Report);
    if (c.Sorted) {
      EXPECT_EQ(Passes(reads, 64 * 256), 1);
    } else {
      EXPECT_GE(Passes(reads, 64 * 256), 3);
      EXPECT_EQ(reads.Calls(FileOp::Write, kScratchLinesName), 0);
    }
  }
}

// A stop at the nth call of `op` on the scratch file.
class StopInScratch : public TreeReadLog {
 public:
  StopInScratch(FileOp op, int nth) : op_(op), nth_(nth) {}
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    StopAt(FileOp::Read, f);
    return TreeReadLog::Read(f, b, n, got);
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    StopAt(FileOp::Write, f);
    return TreeReadLog::Write(f, b, n, put);
  }

 private:
  void StopAt(FileOp op, const DosFile& f) {
    if (op == op_ && f.Name == kScratchLinesName && ++calls_ == nth_) {
      throw ProgramStop{kEndlessRun, false, "stopped"};
    }
  }
  FileOp op_;
  int nth_;
  int calls_ = 0;
};

// The scratch file leaves nothing in the directory, whether it had no name or a hidden one, and
// whether the listing ended or a stop ended it while the lines were sorted or written.
TEST_F(ListingInPassesTest, SpillFileLeavesNothingBehind) {
  const struct {
    const char* Label;
    Tree Files;
    FileOp StopAt;  // Open: no stop
    int Nth;
    bool ReadBack;  // runs were read back before the stop
  } cases[] = {
      {"the listing ends", {}, FileOp::Open, 0, true},
      {"a stop while the lines are sorted by name", {}, FileOp::Write, 3, false},
      {"a stop while the ranges are written", {}, FileOp::Read, 3, true},
      {"a stop while the lines are sorted by rank", {.Files = 1500}, FileOp::Write, 3, false},
  };
  for (bool named : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(named ? "named temporaries, " : "unnamed files, ") + c.Label);
      Write(c.Files);
      UseNamedTemporaryFiles(named);
      StopInScratch reads(c.StopAt, c.Nth);
      const Listed listed = List(ScopedReadAhead::Passes(64 * 256, kSomeLines));
      UseNamedTemporaryFiles(false);
      const bool stopped = c.StopAt != FileOp::Open;
      EXPECT_EQ(listed.ExitCode, stopped ? kEndlessRun : 0);
      EXPECT_EQ(reads.Calls(FileOp::CreateUnnamed, kScratchLinesName), 1);
      EXPECT_GT(reads.Calls(FileOp::Write, kScratchLinesName), 0);
      EXPECT_EQ(reads.Calls(FileOp::Read, kScratchLinesName) > 0, c.ReadBack);
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(e.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      if (stopped) {
        EXPECT_EQ(names, std::vector<std::string>{"TREE.SL2"});
      } else {
        EXPECT_EQ(names, (std::vector<std::string>{"TREE.SL2", "filelist.txt"}));
      }
      std::filesystem::remove(dir.File("filelist.txt"));
    }
  }
}

// What the passes leave to the walk lists as the walk lists it, with the same words on the
// console and the same end; the passes read no file through for it.
TEST_F(ListingInPassesTest, LeavesToTheWalkWhatItHasRulesFor) {
  ReadAheadLimits passes = ScopedReadAhead::Passes(kRun, 2048);
  ReadAheadLimits whole = passes;
  whole.WholeFileBytes = std::size_t{1} << 20;
  ReadAheadLimits fewLinks = passes;
  fewLinks.PassLinkBytes = 8 * 100;
  const struct {
    const char* Label;
    Tree Files;
    ReadAheadLimits Limits;
  } cases[] = {
      {"balanced in name order", {.Kind = Shape::Balanced, .Order = RecordOrder::Name}, passes},
      {"random tree in name order", {.Order = RecordOrder::Name}, passes},
      {"a file read whole", {}, whole},
      {"links beyond their budget", {}, fewLinks},
      {"records shorter than an entry", {.RecordSize = 200}, passes},
      {"a link back to the root",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i == 450) f.Left = 1;
            }},
       passes},
      {"a link beyond the records",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i == 450) f.Right = 601;
            }},
       passes},
      {"a negative link",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i == 450) f.Right = -5;
            }},
       passes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Write(c.Files);
    const Listed reference = List(ScopedReadAhead::Off());
    TreeReadLog reads;
    const Listed listed = List(c.Limits);
    EXPECT_EQ(listed.ExitCode, reference.ExitCode);
    EXPECT_TRUE(listed.Report == reference.Report);
    EXPECT_EQ(listed.Console, reference.Console);
    EXPECT_LE(Passes(reads), 1);  // at most the pass for the links, cut short
  }
}

// With several nodes, a run of which another node holds a byte is not read with one call: the
// records of it that the pass needs are read alone, and the held one is waited for until the
// node lets it go, as any read of a record waits. A run held during the first pass leaves the
// file to the walk, which waits for it in the same way.
TEST_F(ListingInPassesTest, RecordHeldByAnotherNodeIsWaitedFor) {
  const struct {
    const char* Label;
    bool InTheFirstPass;
    std::size_t LineBytes;
    Tree Files;
  } cases[] = {
      {"held in the first pass", true, kFewLines, {}},
      {"held in the first pass, which sorts the lines by name", true, kSomeLines, {}},
      {"held in a later pass", false, kFewLines, {}},
      {"held in the pass that sorts the lines by rank", false, kSomeLines, {.Files = 1500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const bool inTheFirstPass = c.InTheFirstPass;
    Write(c.Files);
    const Listed reference = List(ScopedReadAhead::Off());
    SetLockingEnabled(true);
    OtherNode node(dir.File("TREE.SL2"));
    const std::int64_t held = AddressOf(42) + 100;
    TreeReadLog reads;
    reads.Before = [&, locked = false](const TreeReadLog::Span& read) mutable {
      if (!locked && read.At == kRecord1 && (inTheFirstPass || Passes(reads) == 2)) {
        node.Lock(held, 1);
        locked = true;
      }
    };
    AtEachPause letGo(clock, [&] {
      if (clock.WaitsOf(kBusyPauseTicks) == 2) node.Release(held, 1);
    });
    const Listed listed = List(ScopedReadAhead::Passes(kRun, c.LineBytes));
    SetLockingEnabled(false);
    EXPECT_EQ(listed.ExitCode, 0);
    EXPECT_TRUE(listed.Report == reference.Report);
    EXPECT_EQ(clock.WaitsOf(kBusyPauseTicks), 2);
    EXPECT_GE(Alone(reads, 42), 3);  // refused twice, then read
    if (!inTheFirstPass) {
      EXPECT_GE(Passes(reads), c.LineBytes == kSomeLines ? 2 : 3);
    }
    clock.Waits.clear();
  }
}

// A node uploads a file while the pass for the links is under way: it appends the file's
// record beyond the end the open found and links it from the last entry in name order, which
// the pass has not read yet. The passes go on (the link to the new record is a file uploaded
// since, not damage), every file there was is listed, and the new one comes with the next run.
TEST_F(ListingInPassesTest, FileUploadedDuringThePassesLeavesThemTheirWay) {
  for (std::size_t lineBytes : {kFewLines, kSomeLines}) {
    SCOPED_TRACE(lineBytes);
    const TreeLayout layout = Write({});
    std::int32_t last = layout.Root;
    while (layout.Right[static_cast<std::size_t>(last - 1)] != 0) {
      last = layout.Right[static_cast<std::size_t>(last - 1)];
    }
    ASSERT_GT(last, 8) << "the link is to be written before the pass reads it";
    const Listed before = List(ScopedReadAhead::Off());
    const std::string path = dir.File("TREE.SL2");
    std::string record = dir.Read("TREE.SL2").substr(static_cast<std::size_t>(AddressOf(1)), 256);
    const std::string name = "ZZZZZZZZ.ZIP";
    record.replace(entry_field::kLeft, 4, std::string(4, '\0'));
    record.replace(entry_field::kRight, 4, std::string(4, '\0'));
    record[entry_field::kFileName] = static_cast<char>(name.size());
    record.replace(entry_field::kFileName + 1, name.size(), name);
    const auto added = static_cast<std::int32_t>(layout.Left.size()) + 1;

    TreeReadLog reads;
    reads.Before = [&, done = false](const TreeReadLog::Span& read) mutable {
      if (done || read.At != kRecord1 || read.Count != kRun) return;
      done = true;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      std::uint8_t link[4];
      PutI32(link, 0, added);
      EXPECT_EQ(::pwrite(fd, record.data(), record.size(), AddressOf(added)), 256);
      EXPECT_EQ(::pwrite(fd, link, 4, AddressOf(last) + entry_field::kRight), 4);
      ::close(fd);
    };
    const Listed listed = List(ScopedReadAhead::Passes(kRun, lineBytes));
    reads.Before = nullptr;
    ASSERT_EQ(listed.ExitCode, 0);
    EXPECT_TRUE(listed.Report == before.Report);
    EXPECT_GE(Passes(reads), 1);
    EXPECT_EQ(reads.ReadsOf(256), 0) << "the walk listed the tree record by record";
    const Listed after = List(ScopedReadAhead::Off());
    EXPECT_NE(after.Report.find(name), std::string::npos);
  }
}

// A node rewrites a file's entry during the passes: its line shows the entry as a pass read it
// after the link that gave it its rank, never older; every other line is as before. Lines
// sorted by name come from the one pass, which meets each record after the one that links to
// it; where a record lies before the one that links to it, its line is formatted again by a
// later pass.
TEST_F(ListingInPassesTest, EntryRewrittenDuringThePassesIsShownAsItIsNow) {
  const auto runOf = [](std::int32_t n) { return (n - 1) / 8 * 8 + 1; };
  const struct {
    const char* Label;
    std::size_t LineBytes;
    bool LinkBack;  // the rewritten record lies before the one that links to it
  } cases[] = {
      {"ranges from the tree file", kFewLines, false},
      {"sorted by name", kSomeLines, false},
      {"sorted by rank: a link back", kSomeLines, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const TreeLayout layout = Write({});
    // The record rewritten, and the pass and the run before whose read the node writes it.
    std::int32_t record = 300, pass = 2, run = 1;
    if (c.LineBytes == kSomeLines) {
      pass = 1;
      run = runOf(record);
    }
    if (c.LinkBack) {
      const auto [parent, child] = ParentAndFarChild(layout);
      SwapRecords(parent, child);
      record = parent;  // now holds the child, linked from where its parent now lies
      run = runOf(child);
    }
    std::string entry =
        dir.Read("TREE.SL2").substr(static_cast<std::size_t>(AddressOf(record)), 256);
    const std::string text = "Rewritten by node 2";
    entry[entry_field::kDescription] = static_cast<char>(text.size());
    entry.replace(entry_field::kDescription + 1, text.size(), text);
    const std::string path = dir.File("TREE.SL2");
    const Listed before = List(ScopedReadAhead::Off());

    TreeReadLog reads;
    reads.Before = [&, done = false](const TreeReadLog::Span& read) mutable {
      if (done || read.At != AddressOf(run) || read.Count != kRun || Passes(reads) != pass) {
        return;
      }
      done = true;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::pwrite(fd, entry.data(), entry.size(), AddressOf(record)),
                static_cast<ssize_t>(entry.size()));
      ::close(fd);
    };
    const Listed listed = List(ScopedReadAhead::Passes(kRun, c.LineBytes));
    reads.Before = nullptr;
    ASSERT_EQ(listed.ExitCode, 0);
    const Listed after = List(ScopedReadAhead::Off());
    EXPECT_TRUE(listed.Report == after.Report);
    EXPECT_NE(after.Report.find(text), std::string::npos);
    EXPECT_EQ(before.Report.find(text), std::string::npos);
    if (c.LineBytes == kSomeLines) {
      EXPECT_EQ(Passes(reads), c.LinkBack ? 2 : 1);
    }
  }
}

}  // namespace
}  // namespace rostram::test
