// The whole report with the walk's read-ahead on and off. On a quiet BBS the list and the
// console are the same bytes on every layout of a tree file; with a node writing during the
// walk (rostram-node, started at a chosen read), every record is shown as fresh as the link
// that led to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "doubles/still_files.h"
#include "reliability/harness.h"
#include "support/read_ahead_setting.h"

namespace rostram::test {
namespace {

struct Setting {
  const char* Name;
  ReadAheadLimits Limits;
};

// Off is the reference. Small pieces in a small cache make a file of a few hundred records
// one of many pieces that come and go; in passes, a file in upload order is listed a few lines
// at a time, gathered from the tree file range by range or sorted through the scratch file, by
// name in the pass for the links where the memory gives shares worth a call to many ranges.
std::vector<Setting> Settings() {
  return {{"off", ScopedReadAhead::Off()},
          {"defaults", ReadAheadLimits{}},
          {"pieces of 4 records, 4 kept", ScopedReadAhead::Pieces(1024, 4096)},
          {"pieces of 64 KB, 4 kept", ScopedReadAhead::Pieces(64 * 1024, 256 * 1024)},
          {"in passes, lines in 2 KB", ScopedReadAhead::Passes(64 * 1024, 2 * 1024)},
          {"in passes, lines in 16 KB, sorted", ScopedReadAhead::Passes(64 * 1024, 16 * 1024)},
          {"in passes, lines in 256 KB, sorted by name",
           ScopedReadAhead::Passes(64 * 1024, 256 * 1024)}};
}

test::FileEntryDescription NumberedFile(const std::string& stem, std::int64_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%06lld.ZIP", stem.c_str(), static_cast<long long>(i));
  test::FileEntryDescription f;
  f.FileName = name;
  f.Description = "File " + std::to_string(i) + " of " + stem;
  f.Size = static_cast<std::int32_t>(i * 37 % 90000);
  f.Date = {static_cast<std::uint8_t>(80 + i % 30), static_cast<std::uint8_t>(1 + i % 12),
            static_cast<std::uint8_t>(1 + i % 28)};
  f.Downloads = static_cast<std::int32_t>(i % 977);
  return f;
}

test::DirectoryInstall Listed(const std::string& name, int files, test::Shape shape,
                              std::uint16_t recordSize = 256) {
  test::DirectoryInstall d = Directory(name, 0, shape);
  d.Tree.RecordSize = recordSize;
  for (int i = 0; i < files; ++i) d.Tree.Files.push_back(NumberedFile(name.substr(0, 4), i));
  return d;
}

// Files stored in the order they were uploaded, each linked where its name belongs.
test::DirectoryInstall Uploaded(const std::string& name, int files, std::uint32_t seed) {
  test::DirectoryInstall d = Listed(name, files, test::Shape::Inserted);
  std::shuffle(d.Tree.Files.begin(), d.Tree.Files.end(), std::mt19937(seed));
  return d;
}

struct Generated {
  std::string Name;
  std::int64_t Files;
  test::Shape Shape;
  test::RecordOrder Order;
};

// Every layout the walk meets: trees of each shape with records in name order and in upload
// order, empty and single, records longer and shorter than a FileEntry, a damaged tree, and
// files larger than the budget for reading a file whole, in name and in upload order.
void EveryLayout(Bbs& bbs, int nodes) {
  StandardInstallation(bbs, nodes);
  std::vector<test::DirectoryInstall>& dirs = bbs.Installation.Directories;
  dirs = {Listed("BALANCED", 700, test::Shape::Balanced),
          Listed("RIGHT", 700, test::Shape::ChainRight),
          Listed("LEFT", 700, test::Shape::ChainLeft),
          Listed("RANDOM", 700, test::Shape::Random),
          Uploaded("UPLOAD", 700, 5),
          Listed("EMPTY", 0, test::Shape::Balanced),
          Listed("ONE", 1, test::Shape::Balanced),
          Listed("WIDE", 300, test::Shape::Random, 300),
          Listed("NARROW", 300, test::Shape::Random, 200),
          Uploaded("DAMAGED", 300, 9)};
  // A link back to the root from deep in the tree.
  dirs.back().Tree.Files[150].Left = 1;
  dirs.back().Tree.Files[150].Right = 1;
  const std::vector<Generated> large = {
      {"LARGELFT", 50000, test::Shape::ChainLeft, test::RecordOrder::Name},
      {"LARGEUPL", 50000, test::Shape::Random, test::RecordOrder::Upload}};
  for (const Generated& g : large) {
    dirs.push_back(Directory(g.Name, 0));
    dirs.back().WriteTree = false;
  }
  bbs.Write();
  for (const Generated& g : large) {
    test::DirectoryTreeDescription tree;
    tree.Tree.Kind = g.Shape;
    tree.Order = g.Order;
    test::WriteGeneratedDirectoryTree(
        bbs.Host("C:\\FILES\\" + g.Name + "\\" + g.Name + ".SL2"), tree, g.Files,
        [&](std::int64_t i, test::FileEntryDescription& f) { f = NumberedFile("L", i); });
  }
}

struct Listing {
  int ExitCode = -1;
  std::string Console;
  std::string Report;
};

Listing RunWith(const Bbs& bbs, const ReadAheadLimits& limits, FileService* files = nullptr) {
  ScopedReadAhead setting(limits);
  RunResult r = RunInProcess(bbs, files);
  return {r.ExitCode, r.Console, test::ReadWholeFile(bbs.Report())};
}

std::string NodesName(const ::testing::TestParamInfo<int>& i) {
  return i.param == 1 ? "SingleNode" : "TwoNodes";
}

class QuietBbs : public ::testing::TestWithParam<int> {};

TEST_P(QuietBbs, ListIsTheSameBytesWithReadAheadOnAndOff) {
  Bbs bbs;
  EveryLayout(bbs, GetParam());
  // The first run makes FILEDIR.SQX and says "Please wait"; the runs compared find it made.
  ASSERT_EQ(RunWith(bbs, ScopedReadAhead::Off()).ExitCode, 0);
  const Listing reference = RunWith(bbs, ScopedReadAhead::Off());
  ASSERT_EQ(reference.ExitCode, 0) << Tail(reference.Console);
  ASSERT_TRUE(IsWholeReport(reference.Report));
  ASSERT_NE(reference.Console.find("Damaged tree in C:\\FILES\\DAMAGED\\DAMAGED.SL2"),
            std::string::npos);
  for (const Setting& s : Settings()) {
    SCOPED_TRACE(s.Name);
    const Listing run = RunWith(bbs, s.Limits);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Report == reference.Report);
    EXPECT_EQ(run.Console, reference.Console);
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, QuietBbs, ::testing::Values(1, 2), NodesName);

// GAMES holds, in upload order, M T W Y F C H A: a chain M > T > W > Y to the right in the
// first four records, F C H A under M's left in the next four. Pieces of four records put
// them in two pieces.
void UploadedGames(Bbs& bbs, int nodes) {
  StandardInstallation(bbs, nodes);
  test::DirectoryInstall& games = bbs.Installation.Directories[1];
  games.Tree.Files.clear();
  for (const char* name : {"M", "T", "W", "Y", "F", "C", "H", "A"})
    games.Tree.Files.push_back(NumberedFile(name, 1));
  games.Tree.Tree.Kind = test::Shape::Inserted;
  bbs.Write();
}

std::string Name(const char* stem) {
  return NumberedFile(stem, 1).FileName;
}

std::vector<std::string> GamesNames(const std::string& report) {
  return ListedFiles(report)["GAMES"];
}

// Runs a node's job, to its end, just before the report's first read of GAMES.SL2 that takes
// in the first byte of record 5: before record 5 is read alone, or before the read of the
// piece that holds it. Counts the reads of GAMES.SL2 that begin at record 1.
class NodeAtRecord5 : public ForwardingFileService {
 public:
  NodeAtRecord5(const Bbs& bbs, std::vector<std::string> job)
      : ForwardingFileService(PosixFiles()), bbs_(bbs), job_(std::move(job)) {}

  // The test's files lie still between its own writes (still_files.h).
  DosCode Open(DosFile& f, std::uint8_t mode) override {
    return test::TakenAsSettled(ForwardingFileService::Open(f, mode), f.Change);
  }
  DosCode LookAtChange(DosFile& f, ChangeMark& mark) override {
    return test::TakenAsSettled(ForwardingFileService::LookAtChange(f, mark), mark);
  }

  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    if (f.Name.ends_with("GAMES.SL2")) {
      if (f.Position == kRecord1) ++ReadsFromRecord1;
      if (!done_ && f.Position <= kRecord5 &&
          f.Position + static_cast<std::int64_t>(n) > kRecord5) {
        done_ = true;
        std::vector<std::string> argv = {Tool("rostram-node")};
        argv.insert(argv.end(), job_.begin(), job_.end());
        Child node = StartBeside(bbs_, argv);
        NodeResult = FinishChild(node);
      }
    }
    return ForwardingFileService::Read(f, b, n, got);
  }

  int ReadsFromRecord1 = 0;
  ChildResult NodeResult;

 private:
  static constexpr std::int64_t kRecord1 = 268;
  static constexpr std::int64_t kRecord5 = 268 + 4 * 256;
  const Bbs& bbs_;
  std::vector<std::string> job_;
  bool done_ = false;
};

class NodeDuringTheWalk : public ::testing::TestWithParam<int> {};

// After the walk has M and maybe its piece, the node deletes Y (record 4, a leaf in the first
// piece) and uploads G into its record, linked under H in the second piece. With pieces, the
// link to record 4 comes from a piece read after record 4's own, so that piece is read again:
// G is shown where it belongs, never Y's old bytes in its place, and the old link to Y is gone.
TEST_P(NodeDuringTheWalk, ReusedRecordIsShownWithTheNewFile) {
  Bbs bbs;
  UploadedGames(bbs, GetParam());
  const std::string tree = bbs.Host("C:\\FILES\\GAMES\\GAMES.SL2");
  const test::ByteVector before = test::ReadWholeFile<ByteVector>(tree);
  const std::vector<std::string> expected = {Name("A"), Name("C"), Name("F"), Name("G"),
                                             Name("H"), Name("M"), Name("T"), Name("W")};
  for (const Setting& s : Settings()) {
    SCOPED_TRACE(s.Name);
    test::WriteWholeFile(tree, before);
    NodeAtRecord5 files(bbs, {"replace", tree, Name("Y"), Name("G")});
    const Listing run = RunWith(bbs, s.Limits, &files);
    ASSERT_EQ(files.NodeResult.ExitCode, 0) << files.NodeResult.Output;
    EXPECT_EQ(run.ExitCode, 0) << Tail(run.Console);
    EXPECT_EQ(GamesNames(run.Report), expected);
    EXPECT_EQ(run.Console.find("Damaged"), std::string::npos) << run.Console;
    if (std::string(s.Name).starts_with("pieces of 4")) {
      EXPECT_EQ(files.ReadsFromRecord1, 2);
    }
  }
}

// The node uploads a file into a new record at the end while the walk is under way: the
// record lies beyond the end the walk took, so it is read alone, and the file is listed.
TEST_P(NodeDuringTheWalk, FileAddedBeyondTheEndIsListed) {
  Bbs bbs;
  UploadedGames(bbs, GetParam());
  const std::string tree = bbs.Host("C:\\FILES\\GAMES\\GAMES.SL2");
  const test::ByteVector before = test::ReadWholeFile<ByteVector>(tree);
  const std::vector<std::string> expected = {Name("A"), "B00000.ZIP", Name("C"),
                                             Name("F"), Name("H"),    Name("M"),
                                             Name("T"), Name("W"),    Name("Y")};
  for (const Setting& s : Settings()) {
    SCOPED_TRACE(s.Name);
    test::WriteWholeFile(tree, before);
    NodeAtRecord5 files(bbs, {"add", tree, "1", "0", "B"});
    const Listing run = RunWith(bbs, s.Limits, &files);
    ASSERT_EQ(files.NodeResult.ExitCode, 0) << files.NodeResult.Output;
    EXPECT_EQ(run.ExitCode, 0) << Tail(run.Console);
    EXPECT_EQ(GamesNames(run.Report), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodeDuringTheWalk, ::testing::Values(1, 2), NodesName);

}  // namespace
}  // namespace rostram::test
