// The listing lines and the in-order walk of a directory's tree file, in process, on real
// tree files.
#include "lister/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "config/config.h"
#include "datafiles/directory_files.h"
#include "doubles/capture_console.h"
#include "doubles/still_files.h"
#include "lister/report.h"
#include "listfile/listing_lines.h"
#include "listfile/report_file.h"
#include "platform/exit_chain.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/error_report.h"
#include "recfile/record_file.h"
#include "support/read_ahead_setting.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// The bytes are built at exactly the length of an entry, because std::copy checks no bounds: a
// longer vector would write past the end of the array. The rest of the test can then hand
// ListingLine the same form of entry that the tree file holds.
FileEntry EntryOf(const test::FileEntryDescription& description) {
  test::ByteVector bytes = test::FileEntryBytes(description, kFileEntrySize);
  FileEntry e{};
  std::copy(bytes.begin(), bytes.end(), e.begin());
  return e;
}

// Date holds year, month and day in that order, so {98, 7, 5} gives 7-05-98 in style 0 and 5/07/98
// in style 1. Expected is the whole line without its line end.
struct LineCase {
  const char* Name;
  std::int32_t Size;
  std::array<std::uint8_t, 3> Date;
  std::int32_t Downloads;
  std::string Description;
  std::uint8_t DateStyle;
  std::string Expected;
};

// The size counts eighths of a k, and the figure after the point is the remainder, not a decimal
// fraction: 987 is 123 * 8 + 3 and gives 123.3k, 7 gives 0.7k and 8 gives 1.0k. The name is padded
// to 13 columns and the whole k to 4, so 9999 just fits, while 10000 pushes the rest of the line
// one column to the right. The year is printed as stored, so 100 takes three digits. For -9 both
// quotient and remainder are -1, hence -1.-1k.
TEST(ListingLine, EveryPieceAndWidth) {
  const std::string long163(163, 'x');
  const LineCase cases[] = {
      {"FOO.ZIP", 987, {98, 7, 5}, 12, "Tools", 0, "FOO.ZIP       123.3k   7-05-98   12   Tools"},
      {"FOO.ZIP", 987, {98, 7, 5}, 12, "Tools", 1, "FOO.ZIP       123.3k   5/07/98   12   Tools"},
      {"ZERO", 0, {0, 1, 1}, 0, "", 0, "ZERO            0.0k   1-01-00   0   "},
      {"SEVEN", 7, {98, 7, 5}, 1, "d", 0, "SEVEN           0.7k   7-05-98   1   d"},
      {"EIGHT", 8, {98, 7, 5}, 1, "d", 0, "EIGHT           1.0k   7-05-98   1   d"},
      {"TWODIGIT", 80, {98, 7, 5}, 1, "d", 0, "TWODIGIT       10.0k   7-05-98   1   d"},
      {"ZEROS", 8072, {98, 7, 5}, 1, "d", 0, "ZEROS        1009.0k   7-05-98   1   d"},
      {"FOURDIGIT", 79999, {98, 7, 5}, 1, "d", 0, "FOURDIGIT    9999.7k   7-05-98   1   d"},
      {"FIVEDIGIT", 80000, {98, 7, 5}, 1, "d", 0, "FIVEDIGIT    10000.0k   7-05-98   1   d"},
      // 32 MB and more: the figure in full, not wrapped to 16 bits.
      {"BIG", 262144, {98, 7, 5}, 1, "d", 0, "BIG          32768.0k   7-05-98   1   d"},
      {"HUGE", 2147483647, {98, 7, 5}, 1, "d", 0, "HUGE         268435455.7k   7-05-98   1   d"},
      {"TWELVECHARS1",
       8,
       {98, 12, 31},
       2147483647,
       "d",
       0,
       "TWELVECHARS1    1.0k  12-31-98   2147483647   d"},
      {"SLASH", 8, {95, 12, 31}, 3, "d", 1, "SLASH           1.0k  31/12/95   3   d"},
      {"Y2K", 8, {100, 1, 1}, 3, "d", 0, "Y2K             1.0k   1-01-100   3   d"},
      {"LONG", 8, {98, 7, 5}, 3, long163, 0, "LONG            1.0k   7-05-98   3   " + long163},
      // Damaged sizes keep the signed division of the format.
      {"NEG", -9, {98, 7, 5}, -1, "d", 0, "NEG            -1.-1k   7-05-98   -1   d"},
  };
  for (const LineCase& c : cases) {
    test::FileEntryDescription description;
    description.FileName = c.Name;
    description.Size = c.Size;
    description.Date = c.Date;
    description.Downloads = c.Downloads;
    description.Description = c.Description;
    // The configuration is global, so it is zeroed before each case; the date style is then the
    // one byte of it that can differ between lines.
    ConfigRecord.fill(0);
    ConfigRecord[config_field::kDateStyle] = c.DateStyle;
    EXPECT_EQ(ListingLine(EntryOf(description)), c.Expected) << c.Name;
  }
  // Leaves date style 0 behind, so that the last case's setting does not reach tests that run
  // later in the same process.
  ConfigRecord.fill(0);
}

// The same entry is formatted twice with only the style byte changed between the calls, so a style
// remembered from the first call would show up in the second line. The value 2 also shows that
// styles other than 0 and 1 can put the day first. The saved byte is put back because the
// configuration is shared.
TEST(ListingLine, ReadsTheDateStyleFromTheConfigurationOnEveryCall) {
  test::FileEntryDescription description;
  description.FileName = "FOO.ZIP";
  description.Size = 8;
  description.Date = {98, 7, 5};
  const FileEntry entry = EntryOf(description);
  const std::uint8_t saved = ConfigRecord[config_field::kDateStyle];
  ConfigRecord[config_field::kDateStyle] = 0;
  EXPECT_EQ(ListingLine(entry), "FOO.ZIP         1.0k   7-05-98   0   ");
  ConfigRecord[config_field::kDateStyle] = 2;
  EXPECT_EQ(ListingLine(entry), "FOO.ZIP         1.0k   5/07/98   0   ");
  ConfigRecord[config_field::kDateStyle] = saved;
}

// The patch overwrites the length byte in front of the name with 200, though the name has room for
// 12 characters. The 13 characters compared are those 12 and the space after them, so a line that
// ran on into the bytes behind the name would fail.
TEST(ListingLine, NameLengthByteBeyondItsRoomIsCut) {
  test::FileEntryDescription description;
  description.FileName = "ABCDEFGHIJKL";
  description.Size = 8;
  description.Date = {98, 7, 5};
  description.Description = "d";
  description.Patches.push_back({entry_field::kFileName, {200}});
  EXPECT_EQ(ListingLine(EntryOf(description)).substr(0, 13), "ABCDEFGHIJKL ");
}

// Notes which record of the tree file each read fetched.
class ReadRecorder : public ForwardingFileService {
 public:
  // Installs itself as the file service for as long as it lives, so it has to be built before the
  // reads it is to note. The suffix lets a file be recognised whether it was opened by its full
  // path or by its bare name.
  explicit ReadRecorder(std::string suffix)
      : ForwardingFileService(PosixFiles()), suffix_(std::move(suffix)) {
    SetFileService(this);
  }
  // Takes the service out again before the object is gone; otherwise later file calls would go
  // through a dangling pointer.
  ~ReadRecorder() override { SetFileService(nullptr); }

  // The test's files lie still between its own writes (still_files.h).
  DosCode Open(DosFile& f, std::uint8_t mode) override {
    return test::TakenAsSettled(ForwardingFileService::Open(f, mode), f.Change);
  }
  DosCode LookAtChange(DosFile& f, ChangeMark& mark) override {
    return test::TakenAsSettled(ForwardingFileService::LookAtChange(f, mark), mark);
  }

  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    // The length is tested first because the subtraction is unsigned: for a name shorter than the
    // suffix it would wrap, and compare would throw.
    bool ours = f.Name.size() >= suffix_.size() &&
                f.Name.compare(f.Name.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
    // Record 1 starts at byte 268, so a read at 268 is record 1 and one at 780 is record (780 -
    // 268) / 256 + 1 = 3. Reads below 268 are not of records and are left out. The position is
    // looked at before the read is forwarded, while it still says where the read begins.
    if (ours && n == kFileEntrySize && f.Position >= 268) {
      Records.push_back(static_cast<std::int32_t>((f.Position - 268) / 256 + 1));
    }
    if (ours && n > kFileEntrySize && f.Position >= 268) ++Pieces;
    return ForwardingFileService::Read(f, b, n, got);
  }

  std::vector<std::int32_t> Records;
  int Pieces = 0;  // reads of more than one record

 private:
  std::string suffix_;
};

class ListTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartExitChain();
    StartConfig();
    StartRecordEngine();
    StartDirectoryFiles();
    StartReport();
  }
  // The report is dropped first for tests that end before publishing it, and the directory is
  // closed while the temporary directory still exists, as the members are destroyed only after
  // this.
  void TearDown() override {
    DropReportFile();
    CloseDirectory(CurrentDirectory);
    StartExitChain();
  }

  // Writes the tree, lists it from its root and gives the lines written.
  std::vector<std::string> List(const test::DirectoryTreeDescription& description) {
    test::WriteDirectoryTree(dir_.File("TREE.SL2"), description);
    return ListFile();
  }
  // Lists a tree file already written, and leaves it open in CurrentDirectory: a test that lists
  // again closes it in between. The list is read back only after publishing, which is what gives
  // it the name filelist.txt.
  std::vector<std::string> ListFile() {
    InitRecordFile(CurrentDirectory.TreeFile);
    AssignRecordFile(CurrentDirectory.TreeFile, dir_.File("TREE.SL2"));
    EXPECT_TRUE(OpenRecordFile(CurrentDirectory.TreeFile));
    CreateReportFile();
    ListTree(DirectoryRoot());
    PublishReportFile();
    std::string text = dir_.Read("filelist.txt");
    std::vector<std::string> lines;
    // Each line, the last one too, has to end in CR LF: the search finds the CR, and the next line
    // starts two bytes on. An empty list gives no lines.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  // One file for each character, in record order: "AB" makes record 1 A.ZIP and record 2 B.ZIP.
  // The shape alone decides how they are linked.
  static test::DirectoryTreeDescription Files(const std::string& names, test::Shape shape) {
    test::DirectoryTreeDescription description;
    description.Tree.Kind = shape;
    for (char c : names) {
      test::FileEntryDescription f;
      f.FileName = std::string(1, c) + ".ZIP";
      f.Size = 8;
      f.Date = {98, 7, 5};
      f.Description = std::string(1, c);
      description.Files.push_back(f);
    }
    return description;
  }
  // A line's name ends at its first space, which holds here because the test names contain none.
  static std::vector<std::string> FileNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const auto& l : lines) names.push_back(l.substr(0, l.find(' ')));
    return names;
  }

  // The order matters: the directory must exist before the change into it, and as members are
  // destroyed in reverse, the old working directory is restored before the temporary one goes. The
  // report is created without a path, so it lands in the directory that ListFile reads from.
  test::TempDir dir_;
  test::ScopedChdir chdir_{dir_};
  test::CaptureConsole console_;
};

using NameList = std::vector<std::string>;

// Records are numbered from 1, so a root of 0 means an empty tree even though the file holds two
// records.
TEST_F(ListTreeTest, RootZeroListsNothingAndReadsNothing) {
  ReadRecorder reads("TREE.SL2");
  auto description = Files("AB", test::Shape::Balanced);
  description.Tree.Root = 0;
  EXPECT_TRUE(List(description).empty());
  EXPECT_TRUE(reads.Records.empty());
}

// The walk's own reads, one for each entry read, as the file sees them without read-ahead.
TEST_F(ListTreeTest, ChainToTheRightReadsEachEntryOnce) {
  test::ScopedReadAhead off(test::ScopedReadAhead::Off());
  ReadRecorder reads("TREE.SL2");
  EXPECT_EQ(FileNames(List(Files("ABCD", test::Shape::ChainRight))),
            (NameList{"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}));
  EXPECT_EQ(reads.Records, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

// From the deepest upward; every entry with a left child is read again after its subtree.
TEST_F(ListTreeTest, ChainToTheLeftRereadsEntriesWithALeftChild) {
  test::ScopedReadAhead off(test::ScopedReadAhead::Off());
  ReadRecorder reads("TREE.SL2");
  EXPECT_EQ(FileNames(List(Files("ABCD", test::Shape::ChainLeft))),
            (NameList{"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}));
  EXPECT_EQ(reads.Records, (std::vector<std::int32_t>{4, 3, 2, 1, 2, 3, 4}));
}

TEST_F(ListTreeTest, RandomTreesListInNameOrder) {
  test::ScopedReadAhead off(test::ScopedReadAhead::Off());
  const std::string names = "QWERTYUIOPASDFGHJKLZXCVBNM";
  std::string sorted = names;
  std::sort(sorted.begin(), sorted.end());
  NameList expected;
  for (char c : sorted) expected.push_back(std::string(1, c) + ".ZIP");
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    auto description = Files(names, test::Shape::Random);
    description.Tree.Seed = seed;
    ReadRecorder reads("TREE.SL2");
    EXPECT_EQ(FileNames(List(description)), expected) << seed;
    // Links the same names, in record order, with the same seed, to learn how many entries of the
    // tree just listed have a left child. Each of those is read once more after its subtree: with
    // 10 of them among the 26, the walk makes 36 reads.
    test::TreeLayout layout = test::LinkTree(
        [&] {
          std::vector<std::string> n;
          for (const auto& f : description.Files) n.push_back(f.FileName);
          return n;
        }(),
        description.Tree);
    std::size_t withLeft = std::count_if(layout.Left.begin(), layout.Left.end(),
                                         [](std::int32_t l) { return l != 0; });
    EXPECT_EQ(reads.Records.size(), names.size() + withLeft) << seed;
  }
}

// A chain to the left in a file larger than the pieces kept: every entry is read twice, on the
// way down and again on the way up, yet each piece is read from the file at most twice, and the
// lines are those of the walk without read-ahead.
TEST_F(ListTreeTest, LeftChainInPiecesReadsEachPieceAtMostTwice) {
  // Names in record order are in name order: the chain runs through the file from its end.
  const std::string names = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto description = Files(names, test::Shape::ChainLeft);
  std::vector<std::string> without;
  {
    test::ScopedReadAhead off(test::ScopedReadAhead::Off());
    without = List(description);
  }
  // The first listing left the tree file open; it is closed so that the second opens it afresh
  // under the new read-ahead setting.
  CloseDirectory(CurrentDirectory);
  // Pieces of four records with room for two of them: 36 records make 9 pieces, so most are gone
  // from memory by the time the walk comes back up. That allows 9 reads down and at most 9 up.
  test::ScopedReadAhead pieces(test::ScopedReadAhead::Pieces(4 * 256, 2 * 4 * 256));
  ReadRecorder reads("TREE.SL2");
  EXPECT_EQ(List(description), without);
  EXPECT_TRUE(reads.Records.empty());  // no record was read alone
  EXPECT_LE(reads.Pieces, 2 * 9);
  EXPECT_GE(reads.Pieces, 9);
}

// Links that lead back to an entry already met: each entry is listed once, the walk ends,
// and the console names the file once.
TEST_F(ListTreeTest, LinksBackAreNotFollowed) {
  struct Damage {
    const char* What;
    int Record;
    bool Left;
    int To;
    NameList Listed;
  };
  // The undamaged tree is A, B, C linked to the right from record 1. A record's offset is (n - 1)
  // * 256, so 2^24 records more or less shift it by 2^32, which is 0 in 32 bits: 1 + 2^24 and 1 -
  // 2^24 both land on record 1. A check on the link's number alone would miss these.
  const Damage cases[] = {
      {"root's left to itself", 1, true, 1, {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"last right to the root", 3, false, 1, {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"middle left to the root", 2, true, 1, {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"last right to itself", 3, false, 3, {"A.ZIP", "B.ZIP", "C.ZIP"}},
      // Record numbers wrap in 32 bits: these name record 1 again under other numbers.
      {"last right to the root, 2^24 records on",
       3,
       false,
       1 + (1 << 24),
       {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"last right to the root, negative", 3, false, 1 - (1 << 24), {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"middle left to the root, negative", 2, true, 1 - (1 << 24), {"A.ZIP", "B.ZIP", "C.ZIP"}},
  };
  for (const Damage& d : cases) {
    auto description = Files("ABC", test::Shape::ChainRight);
    auto& f = description.Files[static_cast<std::size_t>(d.Record - 1)];
    (d.Left ? f.Left : f.Right) = d.To;
    console_.Clear();
    EXPECT_EQ(FileNames(List(description)), d.Listed) << d.What;
    // The whole console text is compared, so a second message would fail too. The record is named
    // by the number stored in the link, not by the one it wraps to.
    EXPECT_EQ(console_.Text(), "Damaged tree in " + dir_.File("TREE.SL2") +
                                   ": a link leads back to record " + std::to_string(d.To) +
                                   "; that branch is left out\n")
        << d.What;
    CloseDirectory(CurrentDirectory);
  }
}

// A left chain as long as the directory: no level keeps more than a record number.
TEST_F(ListTreeTest, LongChainToTheLeftListsCompletely) {
  const std::int64_t count = 300000;
  test::DirectoryTreeDescription description;
  description.Tree.Kind = test::Shape::ChainLeft;
  test::WriteGeneratedDirectoryTree(
      dir_.File("TREE.SL2"), description, count, [](std::int64_t i, test::FileEntryDescription& f) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07lld.ZIP", static_cast<long long>(i));
        f.FileName = name;
        f.Size = 8;
        f.Date = {98, 7, 5};
        f.Description.clear();
      });
  std::vector<std::string> lines = ListFile();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(lines.front().substr(0, 12), "F0000000.ZIP");
  EXPECT_EQ(lines.back().substr(0, 12), "F0299999.ZIP");
  EXPECT_EQ(console_.Text(), "");
}

// A link beyond the end of the file: the READ line and exit code 2, no list published.
TEST_F(ListTreeTest, LinkBeyondTheEndStopsWithExitCode2) {
  auto description = Files("AB", test::Shape::ChainRight);
  description.Files[1].Right = 50;
  test::WriteDirectoryTree(dir_.File("TREE.SL2"), description);
  InitRecordFile(CurrentDirectory.TreeFile);
  AssignRecordFile(CurrentDirectory.TreeFile, "TREE.SL2");
  ASSERT_TRUE(OpenRecordFile(CurrentDirectory.TreeFile));
  CreateReportFile();
  try {
    ListTree(DirectoryRoot());
    FAIL() << "the walk went on past the end of the file";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.ExitCode, 2);
  }
  EXPECT_EQ(LastIoError, 100);
  EXPECT_EQ(console_.Text(), "READ Error 100 on file TREE.SL2\n");
  DropReportFile();
  EXPECT_FALSE(dir_.Exists("filelist.txt"));
}

}  // namespace
}  // namespace rostram::test
