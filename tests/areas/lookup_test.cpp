// Finding areas by name and by ordinal, the one-record cache, and the attribute update.
#include <memory>
#include <ostream>
#include <string>

#include "areas/catalogue_env.h"
#include "doubles/fault_files.h"

namespace rostram::test {
namespace {

class LookupTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    Directories({"BAKERY", "ABLE", "BAKER"}, test::Shape::Random);
    description.Subboards = std::vector<test::AreaRecordDescription>{
        test::Area("MAIL"), test::Area("GENERAL"), test::Area("BULLETIN")};
    Install();
    ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  }

  int ListReads() const { return files->Calls(FileOp::Read, "FILEDIR.SL2"); }

  void CountReads() { files = std::make_unique<FaultInjectingFiles>(); }

  std::unique_ptr<FaultInjectingFiles> files;
};

struct NameCase {
  const char* Name;
  const char* Found;  // nullptr: nothing
};

// Names the case in test listings (the default prints its raw bytes).
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.Name << '"';
}

class FindAreaByName : public LookupTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FindAreaByName, TriesExactThenPrefixThenSubstring) {
  AreaRecord* rec = FindArea(GetParam().Name, kFileDirs);
  if (GetParam().Found == nullptr) {
    EXPECT_EQ(rec, nullptr);
  } else {
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec, &AreaBuffer);
    EXPECT_EQ(AreaName(*rec), GetParam().Found);
    EXPECT_EQ(AreaPath(*rec), std::string("C:\\FILES\\") + GetParam().Found + "\\");
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, FindAreaByName,
                         ::testing::Values(NameCase{"baker", "BAKER"},    // exact, case ignored
                                           NameCase{"BAKERY", "BAKERY"},  // exact
                                           NameCase{"BAK", "BAKER"},      // first prefix match
                                           NameCase{"KER", "BAKER"},  // first name that contains it
                                           NameCase{"ERY", "BAKERY"},  // substring
                                           NameCase{"bak", nullptr},   // the scans respect case
                                           NameCase{"", "ABLE"},  // the empty text: the first area
                                           NameCase{"BAKERYXYZ",
                                                    nullptr},  // longer than any name can be
                                           NameCase{"CHARLIE", nullptr}),
                         [](const auto& info) {
                           std::string n = info.param.Name;
                           return n.empty() ? std::string("Empty") : n;
                         });

TEST_F(LookupTest, APrefixScanTakesALaterExactMatch) {
  // The exact search misses only on an unsorted index, which a filter gives: in the order
  // ABLE, BAKERY, BAKER the binary search passes BAKER by, and the prefix scan meets BAKERY
  // first and BAKER, exact, after it.
  test::WriteWholeFile("order.txt", "ABLE\r\nBAKERY\r\nBAKER\r\n");
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "order.txt"));
  ASSERT_EQ(FindIndex("BAKER", kFileDirs), 0);
  AreaRecord* rec = FindArea("BAKER", kFileDirs);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(AreaName(*rec), "BAKER");
  EXPECT_EQ(CachedOrdinal, 3);
}

TEST_F(CatalogueTest, FindIndexOnAnEmptyIndexFindsNothing) {
  Directories({});
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(FindIndex("", kFileDirs), 0);
  EXPECT_EQ(FindIndex("ABLE", kFileDirs), 0);
  EXPECT_EQ(FindArea("ABLE", kFileDirs), nullptr);
}

TEST_F(LookupTest, FindIndexNeedsTheWholeName) {
  EXPECT_EQ(FindIndex("able", kFileDirs), 1);
  EXPECT_EQ(FindIndex("BAKER", kFileDirs), 2);
  EXPECT_EQ(FindIndex("bakery", kFileDirs), 3);
  EXPECT_EQ(FindIndex("BAKE", kFileDirs), 0);
  EXPECT_EQ(FindIndex("ABLEX", kFileDirs), 0);
}

TEST_F(LookupTest, ARepeatedLookupCostsNoRead) {
  CountReads();
  ASSERT_NE(AreaByOrdinal(3, kFileDirs), nullptr);
  ASSERT_NE(AreaByOrdinal(3, kFileDirs), nullptr);
  EXPECT_EQ(ListReads(), 1);
  // The directory files look up by name the area just fetched by ordinal.
  AreaRecord* rec = FindArea("BAKERY", kFileDirs);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(AreaName(*rec), "BAKERY");
  EXPECT_EQ(ListReads(), 1);
  // The cache key by name counts case.
  ASSERT_NE(FindArea("bakery", kFileDirs), nullptr);
  EXPECT_EQ(ListReads(), 2);
}

TEST_F(LookupTest, TheCacheKnowsItsKind) {
  ASSERT_TRUE(OpenCatalogue(kSubboards, ""));
  ASSERT_NE(FindArea("ABLE", kFileDirs), nullptr);
  EXPECT_EQ(CachedOrdinal, 1);
  CountReads();
  AreaRecord* rec = AreaByOrdinal(1, kSubboards);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(AreaName(*rec), "BULLETIN");
  EXPECT_EQ(files->Calls(FileOp::Read, "SUBBOARD.SL2"), 1);
  // One buffer serves every lookup: the next read overwrites it, whatever its kind.
  AreaRecord* again = AreaByOrdinal(2, kFileDirs);
  EXPECT_EQ(again, rec);
  EXPECT_EQ(AreaName(*rec), "BAKER");
}

TEST_F(LookupTest, AFailedLookupLeavesTheCacheAsItWas) {
  ASSERT_NE(AreaByOrdinal(2, kFileDirs), nullptr);
  EXPECT_EQ(FindArea("NONE", kFileDirs), nullptr);
  EXPECT_EQ(CachedKind, kFileDirs);
  EXPECT_EQ(CachedOrdinal, 2);
  EXPECT_EQ(AreaName(AreaBuffer), "BAKER");
}

TEST_F(LookupTest, AnOrdinalOutsideTheIndexFindsNothing) {
  EXPECT_EQ(AreaByOrdinal(0, kFileDirs), nullptr);
  EXPECT_EQ(AreaByOrdinal(4, kFileDirs), nullptr);
  EXPECT_EQ(AreaByOrdinal(-1, kFileDirs), nullptr);
}

TEST_F(LookupTest, ACloseEmptiesTheCache) {
  ASSERT_NE(AreaByOrdinal(1, kFileDirs), nullptr);
  CloseCatalogue(kSubboards);
  EXPECT_EQ(CachedKind, 0);
}

TEST_F(LookupTest, EqualAttributesWriteNothingButEmptyTheCachedEntry) {
  ASSERT_NE(FindArea("BAKER", kFileDirs), nullptr);
  std::array<std::uint8_t, 256> header{};  // the fixture's areas have Attr 0, AttrSet 0
  UpdateAreaAttrs("BAKER", header.data());
  EXPECT_FALSE(Catalogues[kFileDirs].Changed);
  EXPECT_EQ(CachedKind, 0);
  EXPECT_EQ(CachedOrdinal, 0);
}

TEST_F(LookupTest, DifferentAttributesChangeTheEntry) {
  ASSERT_NE(FindArea("ABLE", kFileDirs), nullptr);
  std::array<std::uint8_t, 256> header{};
  header[15] = 4;  // one flag of the set
  UpdateAreaAttrs("baker", header.data());
  EXPECT_TRUE(Catalogues[kFileDirs].Changed);
  EXPECT_EQ(CachedKind, kFileDirs);  // another entry was cached: it stays
  UpdateAreaAttrs("NONE", header.data());
  CloseCatalogue(kFileDirs);
  std::vector<test::IndexEntryDescription> cache = test::ReadIndexCache(layout.FileDirCache);
  ASSERT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache[1].AttrSet, (test::FlagSet{0, 0, 4, 0}));
  EXPECT_EQ(cache[0].AttrSet, (test::FlagSet{}));
}

}  // namespace
}  // namespace rostram::test
