// The area index: the in-order walk, the cache file beside the list and its rules, and the
// catalogue's life from first use to the ExitChain.
#include <ostream>
#include <string>
#include <vector>

#include "areas/catalogue_env.h"
#include "doubles/fault_files.h"
#include "platform/bytes.h"
#include "recfile/damage_record.h"

namespace rostram::test {
namespace {

// --- The walk --------------------------------------------------------------------------------

struct ShapeCase {
  // Becomes the suffix of the test's name in INSTANTIATE_TEST_SUITE_P, so it must be unique in the
  // list and hold letters, digits or underscores.
  const char* Label;
  test::Shape Shape;
  std::uint32_t Seed;
};

// Names the case in test listings (the default prints its raw bytes).
void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << '"' << c.Label << '"';
}

class OrdinalsFollowTheNameOrder : public CatalogueTest,
                                   public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(OrdinalsFollowTheNameOrder, WhateverTheShapeOfTheTree) {
  // Record order differs from name order, so ordinals cannot follow record numbers by luck.
  Directories({"EASY", "ABLE", "BAKER"}, GetParam().Shape);
  // Directories() sets the shape's kind but not its seed, so the seed goes in here, before
  // Install() writes the list to disk.
  description.ListShape.Seed = GetParam().Seed;
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(FileDirCount, 3);
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
  // No cache existed before this open, so finding one here shows that the walk also saved its
  // index beside the list.
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache), ExpectedFileDirIndex());
}

// Random appears with three seeds, so the walk also meets trees that mix left and right links,
// beside the plain chains.
INSTANTIATE_TEST_SUITE_P(Shapes, OrdinalsFollowTheNameOrder,
                         ::testing::Values(ShapeCase{"Balanced", test::Shape::Balanced, 1},
                                           ShapeCase{"ChainRight", test::Shape::ChainRight, 1},
                                           ShapeCase{"ChainLeft", test::Shape::ChainLeft, 1},
                                           ShapeCase{"Inserted", test::Shape::Inserted, 1},
                                           ShapeCase{"Random1", test::Shape::Random, 1},
                                           ShapeCase{"Random2", test::Shape::Random, 2},
                                           ShapeCase{"Random3", test::Shape::Random, 3}),
                         [](const auto& info) { return std::string(info.param.Label); });

// Compared byte by byte, the capitals would come first: Alpha, GAMMA, beta, delta, zeta. The
// expected order puts GAMMA between delta and zeta, which needs a comparison that ignores case.
TEST_F(CatalogueTest, MixedCaseNamesAreOrderedIgnoringCase) {
  Directories({"zeta", "Alpha", "beta", "GAMMA", "delta"}, test::Shape::Random);
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"Alpha", "beta", "delta", "GAMMA", "zeta"}));
}

// The bytes beside the attributes are noise, so an entry copied from the wrong place shows.
TEST_F(CatalogueTest, TheWalkCopiesEachAreasAttributesIntoTheIndex) {
  Directories({"EASY", "ABLE", "BAKER"}, test::Shape::Random);
  for (std::size_t i = 0; i < description.Directories.size(); ++i) {
    test::AreaRecordDescription& area = description.Directories[i].Area;
    const auto k = static_cast<std::uint8_t>(i + 1);
    // The values differ per area: EASY gets 0x10 and {1, 0x20, 0x40, 0x81}, ABLE 0x20 and {2,
    // 0x20, 0x40, 0x82}, BAKER 0x30 and {3, 0x20, 0x40, 0x83}. An entry given another area's
    // attributes would therefore not compare equal.
    area.Attr = static_cast<std::uint8_t>(0x10 * k);
    area.AttrSet = {k, 0x20, 0x40, static_cast<std::uint8_t>(0x80 | k)};
    area.Patches = {{107, {0xEE}}, {109, {0xEE}}, {114, {0xEE}}};
  }
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache), ExpectedFileDirIndex());
}

// In a chain the tree is as deep as it has areas, so a walk that called itself once per level
// would be 65535 calls deep here.
class LongChain : public CatalogueTest, public ::testing::WithParamInterface<test::Shape> {};

TEST_P(LongChain, OfTheLargestIndexDoesNotExhaustTheStack) {
  std::vector<std::string> names;
  char name[9];
  for (int i = 0; i < 65535; ++i) {
    // Six characters and the closing zero fit in name[9]. The padding with zeros makes name order
    // the same as number order, so ordinal n must be the area numbered n - 1.
    std::snprintf(name, sizeof name, "A%05d", i);
    names.push_back(name);
  }
  // Passing false spares two files per area, which would be 131070 files on disk for this list.
  Directories(names, GetParam(), false);
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  ASSERT_EQ(Catalogues[kFileDirs].IndexCount, 65535);
  EXPECT_EQ(AreaName(*AreaByOrdinal(1, kFileDirs)), "A00000");
  // 32767 is the largest ordinal that a signed 16-bit number can hold; 65535 below would read as
  // -1 in one, so both sides of that border are looked up.
  EXPECT_EQ(AreaName(*AreaByOrdinal(32767, kFileDirs)), "A32766");
  AreaRecord* last = AreaByOrdinal(65535, kFileDirs);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(AreaName(*last), "A65534");
  // The cache is nothing but 16-byte entries, with no header: 65535 * 16 = 1048560 bytes.
  EXPECT_EQ(test::FileSize(layout.FileDirCache), 65535 * 16);
  std::vector<test::IndexEntryDescription> cache = test::ReadIndexCache(layout.FileDirCache);
  EXPECT_EQ(cache.back().Name, "A65534");
}

// A left chain has to be followed to its end before the first area can be indexed, while a right
// chain yields an area at each step, so the two put different loads on the walk's memory of where
// it has been.
INSTANTIATE_TEST_SUITE_P(Chains, LongChain,
                         ::testing::Values(test::Shape::ChainLeft, test::Shape::ChainRight));

// An area with a left child is read on the way down and again when the walk comes back to index
// it. Here the order is BAKER, ABLE, BAKER, EASY: four record reads for three areas.
TEST_F(CatalogueTest, AWalkReadsEachAreaOnceAndAgainAfterItsLeftSubtree) {
  Directories({"ABLE", "BAKER", "EASY"}, test::Shape::Balanced);  // BAKER with two leaves
  Install();
  // Put in place after Install(), so the counts below cover the open of the catalogue and not the
  // writing of the installation.
  FaultInjectingFiles files;
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  // The tree header twice (count, root) and the FileHeader once, then 3 + 1 records.
  EXPECT_EQ(files.Calls(FileOp::Read, "FILEDIR.SL2"), 3 + 4);
}

TEST_F(CatalogueTest, AnEmptyTreeReadsNoRecordAndSavesAnEmptyCache) {
  Directories({});
  Install();
  FaultInjectingFiles files;
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(FileDirCount, 0);
  // These are the same three header reads as in the test above, with no record read after them.
  EXPECT_EQ(files.Calls(FileOp::Read, "FILEDIR.SL2"), 3);
  ASSERT_TRUE(test::FileExists(layout.FileDirCache));
  // An empty index still leaves a file of 0 bytes, because the cache has no header of its own.
  EXPECT_EQ(test::FileSize(layout.FileDirCache), 0);
}

// The chain runs 1, 2, 3 and then back to 1. All three areas are indexed by the time the bad link
// is met, so dropping that branch loses no name.
TEST_F(CatalogueTest, ACycleInTheTreeIsNotFollowedAndTheFileIsNamed) {
  Directories({"ABLE", "BAKER", "EASY"}, test::Shape::ChainRight);
  description.Directories[2].Area.Right = 1;  // EASY leads back to ABLE
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
  EXPECT_NE(console.Text().find("C:\\SLBBS\\DATA\\FILEDIR.SL2"), std::string::npos);
  // In the words of the directory walk.
  EXPECT_NE(console.Text().find("\nDamaged tree in C:\\SLBBS\\DATA\\FILEDIR.SL2: a link leads "
                                "back to record 1; that branch is left out\n"),
            std::string::npos);
}

// The damage must be met again by the next run: neither the open nor the close (an attribute
// changed since) keeps its index as the cache, and the cache found is left as it was.
TEST_F(CatalogueTest, TheIndexOfADamagedListIsNeverSaved) {
  // The three kinds of damage are a link that leads back, a tree with more areas than the header's
  // count (3 against 2), and one with fewer (3 against 4).
  const auto cycle = [](test::InstallationDescription& d) { d.Directories[2].Area.Right = 1; };
  const auto moreThanCount = [](test::InstallationDescription& d) { d.ListEntryCount = 2; };
  const auto fewerThanCount = [](test::InstallationDescription& d) { d.ListEntryCount = 4; };
  // The unary plus turns each lambda into a plain function pointer; without it the three have
  // different types and cannot stand in one braced list.
  for (auto damage : {+cycle, +moreThanCount, +fewerThanCount}) {
    // This rebuilds the areas, which undoes the cycle of the first round, but it does not reset
    // ListEntryCount. The cycle case therefore has to come before the two that set the count.
    Directories({"ABLE", "BAKER", "EASY"}, test::Shape::ChainRight);
    damage(description);
    Install();
    test::WriteIndexCache(layout.FileDirCache, {{9, "OLD"}});
    test::SetModTime(layout.FileDirCache, kListTime - 3600);  // stale: the list is walked
    ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
    EXPECT_TRUE(LastIndexWalk(kFileDirs).Damaged);
    // Asks for a save at close, as a changed attribute would, so the old cache survives below
    // because of the damage and not because there was nothing to write.
    Catalogues[kFileDirs].Changed = true;
    CloseCatalogue(kFileDirs);
    EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache),
              std::vector<test::IndexEntryDescription>({{9, "OLD"}}));
    ASSERT_FALSE(DamagedFiles().empty());
    EXPECT_EQ(DamagedFiles().back().Name, "C:\\SLBBS\\DATA\\FILEDIR.SL2");
    // Install() opens the configuration again in the next round, so it is closed here first.
    CloseConfig();
  }
  // The last round had fewer areas than the count, so no area was left over to be named.
  EXPECT_EQ(LastIndexWalk(kFileDirs).Beyond, Names{});
}

// The walk fills the two entries the count allows and then goes on to collect the names of the
// rest, in name order. The names serve the report alone: the index keeps two entries and no cache
// is saved.
TEST_F(CatalogueTest, TheAreasBeyondTheEntryCountAreNamed) {
  Directories({"ABLE", "BAKER", "EASY", "FOX"}, test::Shape::ChainRight);
  description.ListEntryCount = 2;
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
  EXPECT_EQ(LastIndexWalk(kFileDirs).Beyond, (Names{"EASY", "FOX"}));
  EXPECT_FALSE(test::FileExists(layout.FileDirCache));
}

// By its number, 134217729 is a record not met before, so a check on record numbers alone would
// follow the link and list ABLE twice.
TEST_F(CatalogueTest, ALinkThatWrapsAroundToARecordAlreadyMetIsNotFollowed) {
  Directories({"ABLE", "BAKER"}, test::Shape::ChainRight);
  // 134217728 records of 160 bytes are 5 * 2^32 bytes: record 1 + 134217728 lies where
  // record 1 does once the 32-bit address wraps.
  description.Directories[1].Area.Right = 1 + 134217728;
  // With the true count of 2 the index would be full after BAKER, and the test would pass even if
  // the link were followed.
  description.ListEntryCount = 3;  // room for ABLE to come again
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
  EXPECT_NE(console.Text().find("FILEDIR.SL2"), std::string::npos);
}

TEST_F(CatalogueTest, ATreeWithFewerAreasThanItsCountEndsTheIndexAtTheLastAreaWalked) {
  Directories({"ABLE", "BAKER", "EASY"}, test::Shape::ChainRight);
  description.Directories[1].Area.Right = 2;  // BAKER is its own right child: EASY is never reached
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  // The header still counts three areas; FileDirCount has to give the two that were indexed, or
  // ordinal 3 would lead to an entry the walk did not fill.
  EXPECT_EQ(FileDirCount, 2);
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
}

TEST_F(CatalogueTest, ALinkBeyondTheEndOfTheListStopsWithTheReadError) {
  Directories({"ABLE", "BAKER"}, test::Shape::ChainRight);
  // The list holds two records, so reading record 40 meets the end of the file. This link is not a
  // way back to an area already met, and it stops the run instead of being left out.
  description.Directories[1].Area.Right = 40;
  Install();
  ProgramStop stop = StopOf([] { OpenCatalogue(kFileDirs, ""); });
  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_NE(console.Text().find("READ Error 100 on file C:\\SLBBS\\DATA\\FILEDIR.SL2"),
            std::string::npos);
}

TEST_F(CatalogueTest, NamesLongerThanTheirRoomAreCutInTheIndex) {
  Directories({"ABLE", "BAKER"});
  // BAKER's length byte claims 200 characters: the name is its 8-character room.
  description.Directories[1].Area.Patches.push_back({17, {200}});
  // Nine characters, one more than the room, so the Z must not show in the index.
  description.Directories[1].Area.Name = "BAKERSXYZ";
  Install();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKERSXY"}));
}

// --- Opening and closing ---------------------------------------------------------------------

TEST_F(CatalogueTest, AMissingListIsAFailedOpenThatKeepsTheCounts) {
  Install();
  // A value no list here could give, so it shows whether the failed open touched the count.
  FileDirCount = 7;
  // Removed after Install(), which sets the time stamp of this file and so needs it to exist.
  std::remove(layout.FileDirList.c_str());
  EXPECT_FALSE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(FileDirCount, 7);
  EXPECT_FALSE(Catalogues[kFileDirs].List.IsOpen);
  // Number 0 means no block, so the failed open holds no virtual memory.
  EXPECT_EQ(Catalogues[kFileDirs].Index, 0);
  const CatalogueFailure& failure = LastCatalogueFailure(kFileDirs);
  EXPECT_EQ(failure.What, CatalogueMiss::kListNotOpened);
  EXPECT_EQ(failure.Code, kFileNotFound);
  EXPECT_EQ(failure.List, "C:\\SLBBS\\DATA\\FILEDIR.SL2");
  EXPECT_TRUE(CatalogueAbsent(failure));
}

// Not there means no areas of the kind; there and not openable is a failure to be told.
TEST_F(CatalogueTest, OnlyAListThatIsNotThereIsAbsent) {
  Directories({"ABLE"});
  Install();
  FaultInjectingFiles files;
  for (DosCode code : {kFileNotFound, kPathNotFound, kTooManyOpenFiles, kAccessDenied, 153}) {
    SCOPED_TRACE(code);
    // Clears the fault of the round before, so that each code is tried by itself.
    files.ClearFaults();
    files.Fail(FileOp::Open, 1, code, "FILEDIR.SL2");
    EXPECT_FALSE(OpenCatalogue(kFileDirs, ""));
    EXPECT_EQ(LastCatalogueFailure(kFileDirs).Code, code);
    // Of the five codes, just the two that say the file or its path was not found make the list
    // absent.
    EXPECT_EQ(CatalogueAbsent(LastCatalogueFailure(kFileDirs)),
              code == kFileNotFound || code == kPathNotFound);
  }
  files.ClearFaults();
  EXPECT_TRUE(OpenCatalogue(kFileDirs, ""));
  // A successful open wipes the failure kept from the last round, so a caller does not read an old
  // reason.
  EXPECT_EQ(LastCatalogueFailure(kFileDirs).What, CatalogueMiss::kNone);
}

TEST_F(CatalogueTest, AnIndexWithoutStorageIsAFailedOpen) {
  Directories({"ABLE"});
  Install();
  FaultInjectingFiles files;
  // No expanded memory, and the swap file cannot be made: no virtual block can be had.
  files.Fail(FileOp::CreateUnnamed, 1, 5, "TEMPF", true);
  // Both ways of creating the file are refused, since either one could still supply the swap file
  // if left working.
  files.Fail(FileOp::Create, 1, 5, "TEMPF", true);
  EXPECT_FALSE(OpenCatalogue(kFileDirs, ""));
  // The list itself could be opened here, so the failed open has to close it again before it
  // returns.
  EXPECT_FALSE(Catalogues[kFileDirs].List.IsOpen);
  EXPECT_EQ(Catalogues[kFileDirs].IndexCount, 0);
  EXPECT_EQ(LastCatalogueFailure(kFileDirs).What, CatalogueMiss::kNoIndexRoom);
  EXPECT_EQ(LastCatalogueFailure(kFileDirs).Code, kAccessDenied);
  EXPECT_FALSE(CatalogueAbsent(LastCatalogueFailure(kFileDirs)));
}

TEST_F(CatalogueTest, StartsAtFirstUseWithItsHandlerLastOnTheChain) {
  Directories({"ABLE"});
  Install();
  ExitHandler before = CurrentExitHandler();
  // SetUp() has reset the catalogue, and Install() opens just the configuration, so nothing has
  // started the catalogue yet.
  EXPECT_FALSE(CatalogueReady);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_TRUE(CatalogueReady);
  EXPECT_NE(CurrentExitHandler(), before);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));  // a second use installs nothing more
  ExitHandler installed = CurrentExitHandler();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  // The handler must go on the chain once. A second copy would take the first for its predecessor,
  // and the chain would run the same close twice.
  EXPECT_EQ(CurrentExitHandler(), installed);

  // The handler closes the catalogue and hands the chain on.
  installed();
  // The handler has put back the one it replaced, so the exit chain run in TearDown() goes on with
  // the older handlers.
  EXPECT_EQ(CurrentExitHandler(), before);
  EXPECT_FALSE(Catalogues[kFileDirs].List.IsOpen);
  EXPECT_EQ(Catalogues[kFileDirs].Index, 0);
}

TEST_F(CatalogueTest, ClosingAKindNeverOpenedWritesNothing) {
  Directories({"ABLE"});
  Install();
  FaultInjectingFiles files;
  CloseCatalogue(kSubboards);
  CloseCatalogue(kFileDirs);
  // The counts cannot be negative, so a sum of 0 means that none of the five operations took
  // place, for either kind.
  EXPECT_EQ(files.Calls(FileOp::Create) + files.Calls(FileOp::CreateUnnamed) +
                files.Calls(FileOp::Write) + files.Calls(FileOp::SetStamp) +
                files.Calls(FileOp::Open),
            0);
}

// --- The cache file --------------------------------------------------------------------------

class CacheTest : public CatalogueTest {
 protected:
  // The base must come first, as it starts the services that Install() relies on. Tests of this
  // class find the installation already on disk, so a later change to the description would not
  // reach the files.
  void SetUp() override {
    CatalogueTest::SetUp();
    Directories({"EASY", "ABLE", "BAKER"}, test::Shape::Random);
    Install();
  }

  // A correct cache with the list's time stamp.
  void WriteCurrentCache() {
    // The expected entries depend on the layout that Install() returns, so this can be called only
    // after it.
    test::WriteIndexCache(layout.FileDirCache, ExpectedFileDirIndex());
    test::SetModTime(layout.FileDirCache, kListTime);
  }

  // Judges by the notice printed before a walk. The console keeps its text until Clear(), so after
  // several opens the answer covers all of them.
  bool Rebuilt() const { return console.Text().find("Please wait") != std::string::npos; }
};

TEST_F(CacheTest, MissingIsRebuiltWithANoticeAndSaved) {
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(console.Text(), "Please wait");
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache), ExpectedFileDirIndex());
  // The catalogue remembers the stamp of the cache it has just saved, in DOS form, to compare with
  // the list's at close.
  EXPECT_EQ(Catalogues[kFileDirs].CacheTime, test::FileDosStamp(layout.FileDirCache));
}

TEST_F(CacheTest, WithTheListsTimeStampIsLoadedSilently) {
  // The cache's record numbers differ from the tree's; the ordinals must follow the cache.
  std::vector<test::IndexEntryDescription> cache = ExpectedFileDirIndex();
  std::swap(cache[0].RecNo, cache[2].RecNo);  // ABLE -> EASY's record, EASY -> ABLE's
  test::WriteIndexCache(layout.FileDirCache, cache);
  test::SetModTime(layout.FileDirCache, kListTime);
  FaultInjectingFiles files;
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(console.Text(), "");
  // The names come from the records and not from the cache. Ordinal 1 is the cache's ABLE entry,
  // which now points to EASY's record.
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"EASY", "BAKER", "ABLE"}));
  EXPECT_EQ(Catalogues[kFileDirs].CacheTime, test::DosStampOf(kListTime));
  CloseCatalogue(kFileDirs);
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache), cache);
  // The index is unchanged and the stamps agree, so the close neither writes the cache nor stamps
  // it.
  EXPECT_EQ(files.Calls(FileOp::Write, "FILEDIR") + files.Calls(FileOp::SetStamp), 0);
}

TEST_F(CacheTest, NewerThanTheListIsLoaded) {
  WriteCurrentCache();
  // A cache is stale when it is older than its list; an equal or later stamp is accepted.
  test::SetModTime(layout.FileDirCache, kListTime + 60);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_FALSE(Rebuilt());
}

TEST_F(CatalogueTest, ACacheOfFortyBytesHoldsTwoEntries) {
  Directories({"ABLE", "BAKER"});
  Install();
  std::vector<test::IndexEntryDescription> two = ExpectedFileDirIndex();
  // Two entries of 16 bytes and 8 odd bytes make 40. Whole entries are counted, 40 / 16 = 2, which
  // agrees with the list, and the rest is ignored.
  test::WriteIndexCache(layout.FileDirCache, two, test::ByteVector(8, 0xEE));
  test::SetModTime(layout.FileDirCache, kListTime);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
}

// A cache that looks fresh (the list's time stamp) but is spoiled; `Damage`: what the damaged-file
// line tells of it, or "" where its content could still be (a count that differs: an area
// added since).
struct StaleCase {
  const char* Label;
  std::function<void(std::vector<test::IndexEntryDescription>&, std::time_t&)> Spoil;
  std::string Damage;
};

// Names the case in test listings (the default prints its raw bytes).
void PrintTo(const StaleCase& c, std::ostream* os) {
  *os << '"' << c.Label << '"';
}

class StaleCache : public CacheTest, public ::testing::WithParamInterface<StaleCase> {};

// The listing is the one a fresh walk gives, the cache is written again sound, and only a cache
// whose content cannot be is named as damaged.
TEST_P(StaleCache, IsRebuiltAndRewritten) {
  std::vector<test::IndexEntryDescription> cache = ExpectedFileDirIndex();
  std::time_t stamp = kListTime;
  GetParam().Spoil(cache, stamp);
  test::WriteIndexCache(layout.FileDirCache, cache);
  test::SetModTime(layout.FileDirCache, stamp);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_TRUE(Rebuilt());
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache), ExpectedFileDirIndex());
  EXPECT_GT(test::ModTime(layout.FileDirCache), kListTime);
  EXPECT_FALSE(LastIndexWalk(kFileDirs).Damaged) << "the list itself is sound";
  if (GetParam().Damage.empty()) {
    EXPECT_TRUE(DamagedFiles().empty());
    EXPECT_EQ(LastCacheFacts(kFileDirs).Damage, "");
  } else {
    ASSERT_EQ(DamagedFiles().size(), 1u);
    EXPECT_EQ(DamagedFiles()[0].Name, "C:\\SLBBS\\DATA\\FILEDIR.SQX");
    EXPECT_EQ(DamagedFiles()[0].Harms,
              std::vector<std::string>{GetParam().Damage + "; the list's tree is walked instead"});
  }
  // The run tells it at its end; nothing is said on the console but the rebuild's notice.
  EXPECT_EQ(console.Text(), "Please wait");
}

// The areas lie in record order EASY (1), ABLE (2), BAKER (3): the cache names 2, 3, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleCache,
    ::testing::Values(
        StaleCase{"OlderThanTheList", [](auto&, std::time_t& t) { t = kListTime - 2; }, ""},
        StaleCase{"FewerEntries", [](auto& c, std::time_t&) { c.pop_back(); }, ""},
        StaleCase{"MoreEntries", [](auto& c, std::time_t&) { c.push_back(c.back()); }, ""},
        StaleCase{"EmptyFile", [](auto& c, std::time_t&) { c.clear(); }, ""},
        StaleCase{"NamesOutOfOrder", [](auto& c, std::time_t&) { std::swap(c[0], c[1]); },
                  "its names are out of order"},
        StaleCase{"RepeatedNumbers",
                  [](auto& c, std::time_t&) {
                    for (auto& e : c) e.RecNo = 2;
                  },
                  "entries 1 and 2 both name record 2"},
        StaleCase{"ARecordNamedTwiceApart", [](auto& c, std::time_t&) { c[2].RecNo = 2; },
                  "entries 1 and 3 both name record 2"},
        StaleCase{"ANumberBeyondTheList", [](auto& c, std::time_t&) { c[1].RecNo = 40; },
                  "entry 2 names record 40, outside the list's records 1 to 3"},
        StaleCase{"TheNumberJustBeyondTheList", [](auto& c, std::time_t&) { c[2].RecNo = 4; },
                  "entry 3 names record 4, outside the list's records 1 to 3"},
        StaleCase{"NumberZero", [](auto& c, std::time_t&) { c[1].RecNo = 0; },
                  "entry 2 names record 0, outside the list's records 1 to 3"},
        StaleCase{"NumberNegativeAsSixteenBits", [](auto& c, std::time_t&) { c[0].RecNo = 0xFFFF; },
                  "entry 1 names record 65535, outside the list's records 1 to 3"}),
    [](const auto& info) { return std::string(info.param.Label); });

// A record whose bytes the list holds only in part cannot be read: it lies outside the list.
TEST_F(CacheTest, ARecordCutShortByTheListsEndIsOutsideIt) {
  WriteCurrentCache();
  test::ByteVector list = test::ReadWholeFile<test::ByteVector>(layout.FileDirList);
  list.resize(list.size() - 1);  // record 3, BAKER, loses its last byte
  test::WriteWholeFile(layout.FileDirList, list);
  test::SetModTime(layout.FileDirList, kListTime);
  ProgramStop stop = StopOf([] { OpenCatalogue(kFileDirs, ""); });
  // The walk then meets the cut record, as any walk of the list does.
  EXPECT_EQ(stop.ExitCode, 2);
  ASSERT_FALSE(DamagedFiles().empty());
  EXPECT_EQ(DamagedFiles()[0].Harms,
            std::vector<std::string>{"entry 2 names record 3, outside the list's records 1 to 2; "
                                     "the list's tree is walked instead"});
}

// Record numbers in another order than the walk's are possible (the cache of another shape of
// the same list): no damage, and the cache is used as it is.
TEST_F(CacheTest, RecordNumbersOfAnotherOrderAreNoDamage) {
  std::vector<test::IndexEntryDescription> cache = ExpectedFileDirIndex();
  std::swap(cache[1].RecNo, cache[2].RecNo);
  test::WriteIndexCache(layout.FileDirCache, cache);
  test::SetModTime(layout.FileDirCache, kListTime);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_FALSE(Rebuilt());
  EXPECT_TRUE(DamagedFiles().empty());
  EXPECT_EQ(LastCacheFacts(kFileDirs).Use, CacheUse::kLoaded);
}

// The message subboards' cache is held to the same rules, and named under its own name.
TEST_F(CatalogueTest, ADamagedSubboardCacheIsNamed) {
  Directories({"ABLE"});
  description.Subboards = std::vector<test::AreaRecordDescription>{
      test::Area("MAIL", "C:\\MSGS\\MAIL\\", "Mail"),
      test::Area("BULLETIN", "C:\\MSGS\\BULL\\", "Bulletins")};
  Install();
  test::WriteIndexCache(layout.SubboardCache, {{2, "BULLETIN"}, {2, "MAIL"}});
  test::SetModTime(layout.SubboardCache, kListTime);
  ASSERT_TRUE(OpenCatalogue(kSubboards, ""));
  EXPECT_EQ(OrdinalNames(kSubboards), (Names{"BULLETIN", "MAIL"}));
  ASSERT_EQ(DamagedFiles().size(), 1u);
  EXPECT_EQ(DamagedFiles()[0].Name, "C:\\SLBBS\\DATA\\SUBBOARD.SQX");
  EXPECT_EQ(test::ReadIndexCache(layout.SubboardCache),
            std::vector<test::IndexEntryDescription>({{2, "BULLETIN"}, {1, "MAIL"}}));
}

TEST_F(CacheTest, FoundButUnreadableIsRebuilt) {
  WriteCurrentCache();
  FaultInjectingFiles files;
  // The stamp is good but the reads of the cache keep failing. That leads to a walk of the list
  // and not to a stop, since the cache can be made anew from the list.
  files.Fail(FileOp::Read, 1, 5, "FILEDIR.SQX", true);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_TRUE(Rebuilt());
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
}

TEST_F(CacheTest, AnEntryChangedDuringTheRunIsWrittenAtClose) {
  // Starts from a cache that is accepted, so no walk writes it and a new one at close can come
  // from the changed entry alone.
  WriteCurrentCache();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  std::array<std::uint8_t, 256> header{};
  header[12] = 0x41;
  header[13] = 1;
  header[16] = 0x80;
  // Byte 12 of the header becomes the entry's Attr and bytes 13 to 16 its AttrSet, here 0x41 and
  // {1, 0, 0, 0x80}.
  UpdateAreaAttrs("BAKER", header.data());
  EXPECT_TRUE(Catalogues[kFileDirs].Changed);
  CloseCatalogue(kFileDirs);
  std::vector<test::IndexEntryDescription> expected = ExpectedFileDirIndex();
  // Entry 1, counted from 0, is BAKER: the index is in name order, although BAKER is the third
  // record.
  expected[1].Attr = 0x41;
  expected[1].AttrSet = {1, 0, 0, 0x80};
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache), expected);
  EXPECT_GT(test::ModTime(layout.FileDirCache), kListTime);
}

TEST_F(CacheTest, AListStampMovedDuringTheRunMovesOnlyTheCachesStamp) {
  // The test compares exact stamps of the list, so it is skipped where a stamp does not read back
  // as it was set.
  if (test::StatShiftOf(layout.FileDirList) != 0) GTEST_SKIP() << test::kStampsDoNotRoundTrip;
  WriteCurrentCache();
  test::ByteVector before = test::ReadWholeFile<test::ByteVector>(layout.FileDirCache);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  test::SetModTime(layout.FileDirList, kListTime + 3600);  // another node rewrote the list
  CloseCatalogue(kFileDirs);
  // The entries are still what was loaded, so the close leaves the bytes alone and gives the cache
  // the list's new stamp. Without that the next run would find the cache an hour too old and walk
  // the tree.
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(layout.FileDirCache), before);
  EXPECT_EQ(test::FileDosStamp(layout.FileDirCache), test::DosStampOf(kListTime + 3600));
  EXPECT_EQ(test::ModTime(layout.FileDirList), kListTime + 3600);
}

TEST_F(CacheTest, ThatCouldNotBeRewrittenKeepsItsOldStamp) {
  // A stale cache, a rebuild whose save is refused, and the list moved during the run: the old
  // cache must stay older than its list, or the next run would trust it.
  test::WriteIndexCache(layout.FileDirCache, {});
  test::SetModTime(layout.FileDirCache, kListTime - 600);
  FaultInjectingFiles files;
  // Refuses the save after the rebuild, so the index in memory is good while the file on disk is
  // still the old empty one.
  files.Fail(FileOp::CreateUnnamed, 1, 5, "FILEDIR.SQX", true);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_TRUE(Rebuilt());
  test::SetModTime(layout.FileDirList, kListTime + 3600);
  CloseCatalogue(kFileDirs);
  // The stamp follows the list only when the cache on disk matches the index in memory. Here it
  // does not, so the close leaves the stamp alone, unlike in the test before.
  EXPECT_EQ(test::ModTime(layout.FileDirCache), kListTime - 600);
  EXPECT_EQ(test::FileSize(layout.FileDirCache), 0);
}

TEST_F(CacheTest, ThatCannotBeCreatedIsNotReported) {
  FaultInjectingFiles files;
  files.Fail(FileOp::CreateUnnamed, 1, 5, "FILEDIR.SQX", true);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  // The refused save adds nothing to the console, and the index just built serves the run all the
  // same; the cost is another walk next time.
  EXPECT_EQ(console.Text(), "Please wait");
  EXPECT_FALSE(test::FileExists(layout.FileDirCache));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
}

TEST_F(CacheTest, ARebuildThatStopsWhileWritingLeavesTheOldCache) {
  test::WriteIndexCache(layout.FileDirCache, {{9, "OLD", 0, {}}});
  test::SetModTime(layout.FileDirCache, kListTime - 600);
  test::ByteVector before = test::ReadWholeFile<test::ByteVector>(layout.FileDirCache);
  FaultInjectingFiles files;
  // Creating the new cache succeeds and the first write to it fails. That stops the run, whereas a
  // refused creation is passed over.
  files.Fail(FileOp::Write, 1, 101, "FILEDIR.SQX");
  ProgramStop stop = StopOf([] { OpenCatalogue(kFileDirs, ""); });
  EXPECT_EQ(stop.ExitCode, 101);
  EXPECT_TRUE(stop.RuntimeError);
  // The old bytes are still whole, so the new cache is not written over the old file in place.
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(layout.FileDirCache), before);
  EXPECT_EQ(test::ModTime(layout.FileDirCache), kListTime - 600);
}

TEST_F(CacheTest, ARebuildThatStopsInTheWalkLeavesTheOldCache) {
  test::WriteIndexCache(layout.FileDirCache, {{9, "OLD", 0, {}}});
  test::SetModTime(layout.FileDirCache, kListTime - 600);
  test::ByteVector before = test::ReadWholeFile<test::ByteVector>(layout.FileDirCache);
  FaultInjectingFiles files;
  // Reads 1 to 3 are the headers and read 4 the first record, so the fifth fails with the walk
  // already under way.
  files.Fail(FileOp::Read, 5, 6, "FILEDIR.SL2", true);  // a record read fails for good
  ProgramStop stop = StopOf([] { OpenCatalogue(kFileDirs, ""); });
  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(layout.FileDirCache), before);
  EXPECT_EQ(test::ModTime(layout.FileDirCache), kListTime - 600);
}

TEST_F(CacheTest, OpeningTheSameKindTwiceLoadsWhatTheFirstOpenSaved) {
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_TRUE(Rebuilt());
  std::array<std::uint8_t, 256> header{};
  header[12] = 7;
  UpdateAreaAttrs("EASY", header.data());
  // Drops the notice of the first walk, so that any text found below belongs to the second open.
  console.Clear();
  // The second open closes the first with the close rules (the change is saved) ...
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  // ... and then trusts the cache the first one wrote.
  EXPECT_EQ(console.Text(), "");
  EXPECT_FALSE(Catalogues[kFileDirs].Changed);
  std::vector<test::IndexEntryDescription> cache = test::ReadIndexCache(layout.FileDirCache);
  ASSERT_EQ(cache.size(), 3u);
  // EASY is the last of the three names, so its changed attribute is in entry 2.
  EXPECT_EQ(cache[2].Attr, 7);
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
}

TEST_F(CacheTest, ATransferBufferIsAsLargeAsTheHeapAllows) {
  std::int32_t n = 0;
  // 65520 is 4095 * 16, the largest whole number of entries below 64 KB; n receives the number of
  // entries the buffer holds.
  EXPECT_EQ(TransferBuffer(16, n).size(), 65520u);
  EXPECT_EQ(n, 4095);
  SetLargestFreeBlock(4096 + 40);
  // 4096 bytes of the heap are left free. Of the other 40, two whole entries fit, 32 bytes, and 8
  // go unused.
  EXPECT_EQ(TransferBuffer(16, n).size(), 32u);
  EXPECT_EQ(n, 2);
  // Chunks of two entries carry a whole index all the same.
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  CloseCatalogue(kFileDirs);
  // The first open saved the three entries in chunks of two and one; this one loads them back in
  // the same way.
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER", "EASY"}));
}

TEST_F(CacheTest, NoHeapForATransferIsHeapExhaustion) {
  // Beyond the 4096 bytes kept free there are 15, one short of a single entry, so no buffer can be
  // had and the run stops.
  SetLargestFreeBlock(4096 + 15);
  ProgramStop stop = StopOf([] { OpenCatalogue(kFileDirs, ""); });
  EXPECT_EQ(stop.ExitCode, kHeapOverflow);
  EXPECT_TRUE(stop.RuntimeError);
}

TEST_F(CacheTest, TheExitChainSavesAChangedIndex) {
  WriteCurrentCache();
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  std::array<std::uint8_t, 256> header{};
  header[12] = 9;
  UpdateAreaAttrs("ABLE", header.data());
  // There is no CloseCatalogue() in this test: the handler that the first open put on the chain
  // must do the saving.
  RunExitChain(ProgramStop{});
  EXPECT_EQ(test::ReadIndexCache(layout.FileDirCache)[0].Attr, 9);
  EXPECT_EQ(console.Text().find("Please wait"), std::string::npos);
}

}  // namespace
}  // namespace rostram::test
