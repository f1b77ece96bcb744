// A long seeded run of every block operation on several blocks at once, checked against a plain
// model of each block's bytes and against the rules of the free space after every step.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "vmem_env.h"

namespace rostram::test {
namespace {

// Lies outside 0 to 255, so no stored byte can be mistaken for it.
constexpr int kUndefined = -1;  // bytes added by growth hold whatever was there
using Model = std::map<VArray, std::vector<int>>;

struct RandomCase {
  const char* Name;
  std::uint16_t EmsPages;  // 0: no manager
  bool RefusePageFrame;
  std::uint32_t Seed;
  int Steps;
};

void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.Name;
}

// Applies each operation both to the real block and to model_, which maps a block number to its
// expected bytes. Step draws one operation by weight, then compares contents and free space. The
// ASSERT checks inside the helpers end only the helper they stand in, so the test body has to look
// for failures itself.
class RandomVirtualMemoryTest : public VmemTest, public ::testing::WithParamInterface<RandomCase> {
 protected:
  std::mt19937 random_;
  Model model_;
  std::size_t totalBytes_ = 0;

  // Gives a value from 0 to n - 1. Zero is handled apart because n - 1 would wrap around to the
  // largest 32-bit number.
  std::uint32_t Below(std::uint32_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_);
  }

  // The model must not be empty: begin() would then equal end() and could not be dereferenced.
  VArray AnyBlock() {
    auto it = model_.begin();
    std::advance(it, Below(static_cast<std::uint32_t>(model_.size())));
    return it->first;
  }

  void Allocate() {
    // Sizes run from 0 to 40000. The largest needs three pages (2 * 16384 + 7232), and an empty
    // block must still get a number of its own.
    const auto size = static_cast<std::int32_t>(Below(40001));
    const VArray h = AllocateVArray(size);
    ASSERT_NE(h, 0);
    ASSERT_EQ(model_.count(h), 0u) << "number " << h << " handed out twice";
    model_[h] = std::vector<int>(static_cast<std::size_t>(size), kUndefined);
  }

  void Grow(VArray h) {
    const auto bytes = static_cast<std::int32_t>(Below(20001));
    GrowVArray(h, bytes);
    model_[h].resize(model_[h].size() + static_cast<std::size_t>(bytes), kUndefined);
  }

  void Shrink(VArray h) {
    std::vector<int>& m = model_[h];
    // Draws up to 49 bytes more than the block holds. Shrinking by the full size or more leaves an
    // empty block whose number stays valid: 100 bytes shrunk by 120 become 0.
    const auto bytes = static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(m.size()) + 50));
    ShrinkVArray(h, bytes);
    m.resize(static_cast<std::size_t>(bytes) >= m.size() ? 0 : m.size() - bytes);
  }

  void Free(VArray h) {
    FreeVArray(h);
    model_.erase(h);
  }

  void Write(VArray h) {
    std::vector<int>& m = model_[h];
    // Positions count from 1. The start may lie up to 20 bytes past the end and the count may run
    // further, so the model drops whatever falls outside the block.
    const auto start =
        static_cast<std::int32_t>(1 + Below(static_cast<std::uint32_t>(m.size()) + 20));
    const auto count = static_cast<std::uint16_t>(Below(6000));
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(Below(256));
    // About one write in four goes through the record call, provided the buffer holds the 16 bytes
    // it reads. Records count from 1 as well: start 40 gives record 3, which covers model indexes
    // 32 to 47.
    if (Below(4) == 0 && count >= 16) {
      const auto record = static_cast<std::int32_t>(start / 16 + 1);
      WriteVArrayRecord(h, bytes.data(), record, 16);
      for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t at = static_cast<std::size_t>(record - 1) * 16 + i;
        if (at < m.size()) m[at] = bytes[i];
      }
      return;
    }
    WriteVArray(h, bytes.data(), start, count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(start - 1) + i;
      if (at < m.size()) m[at] = bytes[i];
    }
  }

  // Reads a range (part of which may lie past the end) and compares it with the model.
  void CheckRange(VArray h, std::int32_t start, std::uint16_t count) {
    const std::vector<int>& m = model_[h];
    // The filler shows which bytes the read left alone: those past the end of the block must still
    // be 0xCC afterwards.
    std::vector<std::uint8_t> buffer(count, 0xCC);
    ReadVArray(h, buffer.data(), start, count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(start - 1) + i;
      const int expected = at < m.size() ? m[at] : 0xCC;
      if (expected == kUndefined) continue;
      ASSERT_EQ(buffer[i], expected) << "block " << h << " byte " << at + 1;
    }
  }

  void CheckRandomRange(VArray h) {
    const auto size = static_cast<std::uint32_t>(model_[h].size());
    CheckRange(h, static_cast<std::int32_t>(1 + Below(size + 20)),
               static_cast<std::uint16_t>(Below(8000)));
  }

  void CheckWhole(VArray h) {
    // Reads one byte more than the block holds, so even an empty block gets a check that nothing
    // is delivered. A count has 16 bits, hence the steps of 65535: a block of 70000 bytes is read
    // as 65535 and then 4466 bytes.
    const std::size_t size = model_[h].size();
    for (std::size_t at = 0; at < size + 1; at += 65535) {
      CheckRange(h, static_cast<std::int32_t>(at + 1),
                 static_cast<std::uint16_t>(std::min<std::size_t>(65535, size + 1 - at)));
    }
  }

  // The rules of the pieces and of the free space.
  void CheckSpace(bool merged) {
    // Reserved ranges [from, to) per storage kind and page.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> used;
    for (const auto& [h, bytes] : model_) {
      const std::vector<Piece> chain = Chain(h);
      std::size_t size = 0;
      for (std::size_t i = 0; i < chain.size(); ++i) {
        const Piece& p = chain[i];
        size += static_cast<std::size_t>(p.Length);
        ASSERT_TRUE(p.Kind == kEms || p.Kind == kSwap) << p;
        // Offsets count from 1 and advance in units of 16, so 1, 17 and 33 are valid starts. The
        // next check includes the rounding up, since a piece of 20 bytes reserves 32.
        ASSERT_EQ((p.Offset - 1) % 16, 0) << "block " << h << " " << p;
        ASSERT_LE(p.Offset - 1 + RoundUp16(p.Length), 16384) << "block " << h << " " << p;
        // Only the last piece of a block may have a length that is not a multiple of 16.
        if (i + 1 < chain.size()) {
          ASSERT_EQ(p.Length % 16, 0) << "block " << h << " " << p;
        }
        // An empty piece reserves nothing. Entering its page here could make the coverage check
        // below fail for a page that holds no data.
        if (p.Length > 0) {
          used[{p.Kind, p.Page}].push_back({p.Offset, p.Offset + RoundUp16(p.Length)});
        }
      }
      ASSERT_EQ(size, bytes.size()) << "block " << h;
    }
    const std::vector<Piece> free = FreeSpace();
    for (std::size_t i = 0; i < free.size(); ++i) {
      const Piece& f = free[i];
      ASSERT_GT(f.Length, 0) << f;
      ASSERT_EQ(f.Length % 16, 0) << f;
      ASSERT_EQ((f.Offset - 1) % 16, 0) << f;
      ASSERT_LE(f.Offset - 1 + f.Length, 16384) << f;
      if (i + 1 < free.size()) {
        const Piece& g = free[i + 1];
        Extent a, b;
        a.Kind = static_cast<std::uint8_t>(f.Kind);
        a.Page = static_cast<std::uint16_t>(f.Page);
        a.Offset = static_cast<std::uint16_t>(f.Offset);
        b.Kind = static_cast<std::uint8_t>(g.Kind);
        b.Page = static_cast<std::uint16_t>(g.Page);
        b.Offset = static_cast<std::uint16_t>(g.Offset);
        ASSERT_EQ(CompareExtents(a, b), 1) << "free list out of order at " << f << ", " << g;
        // Two free extents that touch within one page must have become one.
        if (merged) {
          ASSERT_FALSE(f.Kind == g.Kind && f.Page == g.Page && f.Offset + f.Length == g.Offset)
              << "unmerged neighbours " << f << ", " << g;
        }
      }
      // A wholly free expanded page has to go back to the manager, while a wholly free swap page
      // may stay in the list.
      if (merged && f.Kind == kEms) {
        ASSERT_FALSE(f.Offset == 1 && f.Length == 16384) << "wholly free page kept " << f;
      }
      used[{f.Kind, f.Page}].push_back({f.Offset, f.Offset + f.Length});
    }
    // No overlap, and every page the program holds is accounted for to the last byte.
    const long long swapPages = SwapFileOpen ? SwapFileSize() / 16384 : 0;
    std::set<int> emsPages;
    for (auto& [page, ranges] : used) {
      std::sort(ranges.begin(), ranges.end());
      int covered = 0;
      for (std::size_t i = 0; i < ranges.size(); ++i) {
        covered += ranges[i].second - ranges[i].first;
        if (i > 0) {
          ASSERT_LE(ranges[i - 1].second, ranges[i].first)
              << "overlap in kind " << page.first << " page " << page.second;
        }
      }
      // With no overlap, a sum of 16384 also rules out gaps. For example, a 100-byte block at
      // offset 1 takes [1, 113), and a free extent [113, 16385) makes up the remaining 16272
      // bytes.
      ASSERT_EQ(covered, 16384) << "kind " << page.first << " page " << page.second;
      if (page.first == kSwap) {
        ASSERT_GE(page.second, 1);
        ASSERT_LE(page.second, swapPages);
      } else {
        // The page number of an expanded page is its manager handle, which allows the comparison
        // with the held handles below.
        emsPages.insert(page.second);
      }
    }
    // A swap page with neither a piece nor a free extent would be lost for good, and it has no
    // entry in the map.
    for (long long p = 1; p <= swapPages; ++p)
      ASSERT_EQ(used.count({kSwap, static_cast<int>(p)}), 1u) << p;
    // Comparing the two sets catches both a page that was never given back and one still used
    // after its release.
    if (ems_ != nullptr) {
      const std::vector<std::uint16_t> held = ems_->AllocatedHandles();
      ASSERT_EQ(std::set<int>(held.begin(), held.end()), emsPages)
          << "expanded pages held by the manager and used by the program differ";
      for (std::uint16_t handle : held) {
        ASSERT_EQ(std::count(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), handle), 1)
            << "handle " << handle << " not registered";
      }
    }
  }

  void Step() {
    const std::uint32_t choice = Below(100);
    // With eight blocks in place, a draw below 12 falls through to growing, which raises the share
    // of growth from 13 to 25 in 100.
    if (model_.empty() || (choice < 12 && model_.size() < 8)) {
      Allocate();
      CheckSpace(false);
      return;
    }
    const VArray h = AnyBlock();
    std::size_t total = 0;
    for (const auto& [n, bytes] : model_) total += bytes.size();
    bool merged = true;
    if (choice < 25) {
      // At 250000 bytes or more the growth is skipped and the step only checks.
      if (total < 250000) Grow(h);
      merged = false;
    } else if (choice < 40) {
      Shrink(h);
    } else if (choice < 47) {
      Free(h);
    } else if (choice < 80) {
      Write(h);
      merged = false;
    } else {
      CheckRandomRange(h);
      merged = false;
    }
    // A freed block must be skipped: CheckWhole looks it up with model_[h], which would enter it
    // again as an empty block.
    if (model_.count(h) != 0) CheckWhole(h);
    CheckSpace(merged);
  }
};

TEST_P(RandomVirtualMemoryTest, HoldsEveryByteAndKeepsTheFreeSpaceInOrder) {
  const RandomCase& c = GetParam();
  // The manager has to be set up before Start looks for it. A case with 0 pages installs none, so
  // its blocks can only go to the swap file.
  if (c.EmsPages > 0) UseEms(c.EmsPages).RefusePageFrame = c.RefusePageFrame;
  Start();
  random_.seed(c.Seed);
  for (int step = 1; step <= c.Steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(c.Seed) + ", step " + std::to_string(step));
    Step();
    // A failed ASSERT has only left the helper it was in. Going on would bury the first fault
    // under errors that follow from it.
    if (HasFatalFailure()) return;
  }
  for (const auto& [h, bytes] : model_) CheckWhole(h);
  while (!model_.empty()) Free(model_.begin()->first);
  // With no block left, the free list alone must cover every swap page and hold no whole expanded
  // page.
  CheckSpace(true);
  if (ems_ != nullptr) {
    EXPECT_EQ(ems_->HandlesInUse(), 0u) << "every page went back when everything was freed";
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, RandomVirtualMemoryTest,
                         ::testing::Values(RandomCase{"SwapFileOnly", 0, false, 20261222, 3000},
                                           RandomCase{"FewExpandedPages", 3, false, 4242, 3000},
                                           RandomCase{"PlentyOfExpandedMemory", 64, false, 777,
                                                      3000},
                                           RandomCase{"RefusedPageFrame", 8, true, 99, 1000}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace rostram::test
