// Narrowing a catalogue to the areas a text file names, and recording the file's name.
#include "areas/filter.h"

#include <string>

#include "areas/catalogue_env.h"
#include "platform/bytes.h"

namespace rostram::test {
namespace {

// Works on a filter file in the temporary directory, which is the current one, so plain names such
// as subs.txt reach it.
class FilterTest : public CatalogueTest {
 protected:
  // Changes just the description, so it has to be called before Install().
  void Subboards(const std::vector<std::string>& names) {
    std::vector<test::AreaRecordDescription> areas;
    for (const std::string& n : names) areas.push_back(test::Area(n));
    description.Subboards = areas;
  }

  void WriteFilter(const std::string& name, const std::string& text) {
    test::WriteWholeFile(name, text);
  }

  // The filter name as CONFIG.SL2 now holds it on disk.
  std::string RecordedFilter(std::size_t at, std::size_t room) {
    // Reads the file from disk and not the configuration in memory, so a name that was not written
    // through would be missed here.
    return GetText(test::ReadWholeFile<test::ByteVector>(layout.ConfigFile), at, room);
  }
};

TEST_F(FilterTest, SubboardsBeginWithMailAndBulletin) {
  Subboards({"GENERAL", "MAIL", "ADULT", "BULLETIN", "SPORTS"});
  Install();
  WriteFilter("subs.txt", "GENERAL\r\n");
  ASSERT_TRUE(OpenCatalogue(kSubboards, "subs.txt"));
  // MAIL and BULLETIN lead although the filter does not name them. ADULT and SPORTS are in neither
  // group and drop out, which leaves three.
  EXPECT_EQ(OrdinalNames(kSubboards), (Names{"MAIL", "BULLETIN", "GENERAL"}));
  EXPECT_EQ(SubboardCount, 3);
  EXPECT_EQ(RecordedFilter(config_field::kSubboardFilterName, 57), "subs.txt");
}

TEST_F(FilterTest, WithoutAMailSubboardBulletinComesFirst) {
  Subboards({"GENERAL", "ADULT", "BULLETIN"});
  Install();
  WriteFilter("subs.txt", "GENERAL\r\n");
  ASSERT_TRUE(OpenCatalogue(kSubboards, "subs.txt"));
  // A missing MAIL leaves no gap: BULLETIN moves up to ordinal 1.
  EXPECT_EQ(OrdinalNames(kSubboards), (Names{"BULLETIN", "GENERAL"}));
  EXPECT_EQ(SubboardCount, 2);
}

TEST_F(FilterTest, FollowsTheFilesOrderAndTakesEachAreaOnce) {
  Directories({"ABLE", "BAKER", "EASY"});
  Install();
  // The literal is split after \x1a because the E and A of EASY are hexadecimal digits and would
  // be taken into the escape.
  WriteFilter("dirs.txt",
              "BAKER\r\nABLE\r\nbaker\r\nNOSUCH\r\n\x1a"
              "EASY\r\n");
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "dirs.txt"));
  // The second baker is the same area in other case, NOSUCH names no area, and EASY stands after
  // the 0x1A byte that ends the text.
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"BAKER", "ABLE"}));
  EXPECT_EQ(FileDirCount, 2);
  EXPECT_EQ(Catalogues[kFileDirs].IndexCount, 2);
  // Narrowing must not mark the index as changed, or the close would save the two entries as the
  // cache of the full list.
  EXPECT_FALSE(Catalogues[kFileDirs].Changed);
}

TEST_F(FilterTest, CommentsAndBlankLinesLeaveTheFullIndexAndStillRecordTheName) {
  Directories({"ABLE", "BAKER"});
  Install();
  // The last line begins with blanks, so it counts as a comment only once they are trimmed; ABLE
  // in it selects nothing.
  WriteFilter("dirs.txt", "# my directories\r\n\r\n   \r\n   # ABLE\r\n");
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "dirs.txt"));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
  EXPECT_EQ(FileDirCount, 2);
  EXPECT_EQ(RecordedFilter(config_field::kFileDirFilterName, 60), "dirs.txt");
}

TEST_F(FilterTest, AFilterThatNamesNoAreaLeavesTheFullIndex) {
  Directories({"ABLE", "BAKER"});
  Install();
  WriteFilter("dirs.txt", "NOSUCH\r\nABL\r\n");  // whole names only: no prefix matches
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "dirs.txt"));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
  EXPECT_EQ(FileDirCount, 2);
  EXPECT_EQ(RecordedFilter(config_field::kFileDirFilterName, 60), "dirs.txt");
}

TEST_F(FilterTest, NamesAreTrimmedOfBlanks) {
  Directories({"ABLE", "BAKER"});
  Install();
  WriteFilter("dirs.txt", "  BAKER  \nABLE\t\n");  // a tab is not a blank
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "dirs.txt"));
  // With its tab kept, the second line is not the name ABLE, so BAKER stands alone.
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"BAKER"}));
}

TEST_F(FilterTest, NamingEveryAreaKeepsTheCountInTheFilesOrder) {
  Directories({"ABLE", "BAKER", "EASY"});
  Install();
  // A lone carriage return ends a line here, as a lone line feed does in the test before.
  WriteFilter("dirs.txt", "EASY\rABLE\rBAKER\r");
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "dirs.txt"));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"EASY", "ABLE", "BAKER"}));
  EXPECT_EQ(FileDirCount, 3);
}

TEST_F(FilterTest, AMissingFilterFileChangesNothing) {
  Directories({"ABLE", "BAKER"});
  Install();
  test::ByteVector config = test::ReadWholeFile<test::ByteVector>(layout.ConfigFile);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, "nosuch.txt"));
  EXPECT_EQ(OrdinalNames(kFileDirs), (Names{"ABLE", "BAKER"}));
  // The configuration is the same byte for byte, so the name of a filter that could not be read is
  // not recorded.
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(layout.ConfigFile), config);
}

TEST_F(FilterTest, TheRecordedNameIsCutToItsRoom) {
  Directories({"ABLE"});
  description.Config.SubboardFilterName = "untouched";
  Install();
  // Ten characters more than the 60 the field can hold.
  std::string name(70, 'f');
  WriteFilter(name, "ABLE\r\n");
  ASSERT_TRUE(OpenCatalogue(kFileDirs, name));
  test::ByteVector config = test::ReadWholeFile<test::ByteVector>(layout.ConfigFile);
  EXPECT_EQ(config.size(), 6858u);
  // Reading with a room of 255 lets a length byte above 60 show itself; with 60 the reading could
  // hide it.
  EXPECT_EQ(GetText(config, config_field::kFileDirFilterName, 255), std::string(60, 'f'));
  // The other filter name and the BBS name keep their text, so the long name did not run into
  // them.
  EXPECT_EQ(GetText(config, config_field::kSubboardFilterName, 57), "untouched");
  EXPECT_EQ(GetText(config, config_field::kBbsName, 56), description.Config.BbsName);
}

}  // namespace
}  // namespace rostram::test
