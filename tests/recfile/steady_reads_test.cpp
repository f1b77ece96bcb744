// Records read as each stood at one moment: a node that writes or locks while a read of many
// records is under way leaves those records to be read again, and only those; a file no one
// writes is read once.
#include "recfile/steady_reads.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recfile/engine_env.h"

namespace rostram::test {
namespace {

constexpr std::size_t kUnit = 64;
constexpr std::size_t kRecords = 8;

std::string Record(std::size_t n, int revision) {
  std::string r(kUnit, static_cast<char>('a' + n));
  std::memcpy(r.data(), &revision, sizeof revision);
  r[kUnit - 1] = static_cast<char>(revision);
  return r;
}

// The real files below, with a node that meets a chosen read halfway: it rewrites a record in
// the file and leaves the copy under way with the record's first half from before the write,
// as a read copied page by page can be left. Its change marks are its own: settled or not, and
// moved by every write the node makes.
class NodeMidRead : public ForwardingFileService {
 public:
  NodeMidRead() : ForwardingFileService(PosixFiles()) { SetFileService(this); }
  ~NodeMidRead() override { SetFileService(nullptr); }

  bool SettledMarks = true;
  int TearAtRead = 0;  // the read (from 1) that the node meets halfway; 0: none
  bool TearEveryRead = false;
  std::size_t TornRecord = 2;
  std::function<void()> AfterRead;  // runs after each read, as a node's next step
  int Reads = 0;

  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    const std::int64_t at = f.Position;
    const DosCode code = ForwardingFileService::Read(f, b, n, got);
    ++Reads;
    if (code == kDosOk && (TearEveryRead || Reads == TearAtRead)) Tear(f, at, b, n);
    if (AfterRead) AfterRead();
    return code;
  }
  DosCode LookAtChange(DosFile&, ChangeMark& mark) override {
    mark = ChangeMark{};
    mark.Known = true;
    mark.Settled = SettledMarks;
    mark.Nanoseconds = writes_;
    return kDosOk;
  }

 private:
  void Tear(DosFile& f, std::int64_t at, void* b, std::size_t n) {
    const auto start = static_cast<std::int64_t>(TornRecord * kUnit);
    if (start < at ||
        start + static_cast<std::int64_t>(kUnit) > at + static_cast<std::int64_t>(n)) {
      return;
    }
    ++writes_;
    const std::string fresh = Record(TornRecord, writes_);
    DosFile node;
    node.Name = f.Name;
    ASSERT_EQ(PosixFiles().Open(node, OpenMode), kDosOk);
    std::size_t put = 0;
    PosixFiles().Seek(node, start);
    ASSERT_EQ(PosixFiles().Write(node, fresh.data(), kUnit, put), kDosOk);
    PosixFiles().Close(node);
    // The second half of the copy came after the write.
    std::memcpy(static_cast<std::uint8_t*>(b) + (start - at) + kUnit / 2, fresh.data() + kUnit / 2,
                kUnit / 2);
  }
  int writes_ = 0;
};

class SteadyReadsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string bytes;
    for (std::size_t n = 0; n < kRecords; ++n) bytes += Record(n, 0);
    dir.Write("TREE.SL2", bytes);
    file.Name = dir.File("TREE.SL2");
    ASSERT_EQ(Files().Open(file, OpenMode), kDosOk);
  }
  void TearDown() override {
    Files().Close(file);
    EngineTest::TearDown();
  }
  std::string Held(std::size_t n) const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + n * kUnit), kUnit);
  }

  NodeMidRead node;
  DosFile file;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kRecords * kUnit);
  std::vector<std::uint32_t> unsteady;
};

struct ReadCase {
  const char* What;
  bool Settled;
  int TearAtRead;
  int ExpectedReads;
  std::vector<std::uint32_t> ExpectedUnsteady;
};

class SteadyReadCases : public SteadyReadsTest, public ::testing::WithParamInterface<ReadCase> {};

// A settled file that no write met is read once; a write met halfway, or a file written a
// moment ago, costs a second read, and only the record that differed is left to be read alone.
TEST_P(SteadyReadCases, LeavesJustTheRecordsThatChanged) {
  const ReadCase& c = GetParam();
  node.SettledMarks = c.Settled;
  node.TearAtRead = c.TearAtRead;
  ASSERT_EQ(ReadSteadyRecords(file, 0, bytes.data(), kUnit, kRecords, unsteady), kDosOk);
  EXPECT_EQ(node.Reads, c.ExpectedReads);
  EXPECT_EQ(unsteady, c.ExpectedUnsteady);
  for (std::size_t n = 0; n < kRecords; ++n) {
    if (n == node.TornRecord) continue;
    EXPECT_EQ(Held(n), Record(n, 0)) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SteadyReadCases,
    ::testing::Values(ReadCase{"SettledAndQuiet", true, 0, 1, {}},
                      ReadCase{"SettledAndWrittenMidRead", true, 1, 2, {2}},
                      ReadCase{"WrittenAMomentAgo", false, 0, 2, {}},
                      ReadCase{"WrittenAMomentAgoAndMidRead", false, 1, 2, {2}},
                      // The second read is the one met halfway: it differs from the first.
                      ReadCase{"SecondReadMetHalfway", false, 2, 2, {2}}),
    [](const auto& info) { return std::string(info.param.What); });

// With several nodes, a record that a node locks while the read is under way is not used as
// read, though its bytes did not change; one it holds from the start is read around (the
// first read meets it, the runs on either side are read, and the second lock comes after them).
TEST_F(SteadyReadsTest, RecordLockedDuringOrBeforeTheReadIsLeftToBeReadAlone) {
  SetLockingEnabled(true);
  OtherNode other(file.Name);
  other.Lock(1 * kUnit, kUnit);
  node.AfterRead = [&] {
    if (node.Reads == 3) other.Lock(5 * kUnit, kUnit);
  };
  ASSERT_EQ(ReadSteadyRecords(file, 0, bytes.data(), kUnit, kRecords, unsteady), kDosOk);
  EXPECT_EQ(unsteady, (std::vector<std::uint32_t>{1, 5}));
  EXPECT_EQ(Held(0), Record(0, 0));
  EXPECT_EQ(Held(7), Record(7, 0));
}

// A single record met halfway is read again at once and comes back whole; one that changes at
// every look is refused as a locked one is, for the block I/O to wait for.
TEST_F(SteadyReadsTest, SingleRecordIsReadAgainUntilItStandsStill) {
  node.TornRecord = 0;
  node.TearAtRead = 1;
  std::vector<std::uint8_t> record(kUnit);
  ASSERT_EQ(ReadSteadyRecord(file, 0, record.data(), kUnit), kDosOk);
  EXPECT_EQ(std::string(record.begin(), record.end()), Record(0, 1));

  node.TearEveryRead = true;
  EXPECT_EQ(ReadSteadyRecord(file, 0, record.data(), kUnit), kLockViolation);
}

}  // namespace
}  // namespace rostram::test
