// The BBS writer lays its files out with the program's own layout headers, so the two agree by
// construction. These tests hold the written bytes against the formats at literal offsets: a
// wrong offset in a shared layout fails here, where it would pass every test that writes a
// fixture and reads it back with the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

std::uint32_t U32At(const ByteVector& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                    b.at(at + 3) << 24);
}

std::uint16_t U16At(const ByteVector& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// A counted text: its length byte, then its characters.
std::string TextAt(const ByteVector& b, std::size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

TEST(FixtureBytes, ConfigRecordFieldsStandAtTheirOffsets) {
  ConfigDescription c;
  c.BbsName = "Night BBS";
  c.Node = 2;
  c.Nodes = 3;
  c.Version = 210;
  c.DataPath = "C:\\SL\\DATA\\";
  c.ChatPath = "C:\\SL\\CHAT\\";
  c.DateStyle = 1;
  c.Timing = 2;
  c.SubboardFilterName = "SUBS";
  c.FileDirFilterName = "DIRS";
  const ByteVector b = ConfigBytes(c);
  ASSERT_EQ(b.size(), 6858u);
  EXPECT_EQ(TextAt(b, 0), "Night BBS");
  EXPECT_EQ(U16At(b, 57), 2);
  EXPECT_EQ(U16At(b, 59), 3);
  EXPECT_EQ(U16At(b, 61), 210);
  EXPECT_EQ(TextAt(b, 155), "C:\\SL\\DATA\\");
  EXPECT_EQ(TextAt(b, 201), "C:\\SL\\CHAT\\");
  EXPECT_EQ(b[811], 1);
  EXPECT_EQ(b[816], 2);
  EXPECT_EQ(TextAt(b, 5800), "SUBS");
  EXPECT_EQ(TextAt(b, 5861), "DIRS");
}

TEST(FixtureBytes, AreaRecordAndIndexEntryFieldsStandAtTheirOffsets) {
  AreaRecordDescription a = Area("GAMES", "C:\\G\\", "Games", 7, {1, 2, 3, 4});
  a.Left = 5;
  a.Right = 6;
  const ByteVector r = AreaRecordBytes(a, 160);
  ASSERT_EQ(r.size(), 160u);
  EXPECT_EQ(U32At(r, 1), 5u);
  EXPECT_EQ(U32At(r, 5), 6u);
  EXPECT_EQ(TextAt(r, 17), "GAMES");
  EXPECT_EQ(TextAt(r, 26), "C:\\G\\");
  EXPECT_EQ(TextAt(r, 67), "Games");
  EXPECT_EQ(r[108], 7);
  EXPECT_EQ(U32At(r, 110), 0x04030201u);

  TempDir dir;
  WriteIndexCache(dir.File("FILEDIR.SQX"), {{9, "GAMES", 7, {1, 2, 3, 4}}, {2, "TEXTS", 0, {}}});
  const ByteVector x = ReadWholeFile<ByteVector>(dir.File("FILEDIR.SQX"));
  ASSERT_EQ(x.size(), 32u);
  EXPECT_EQ(U16At(x, 0), 9);
  EXPECT_EQ(TextAt(x, 2), "GAMES");
  EXPECT_EQ(x[11], 7);
  EXPECT_EQ(U32At(x, 12), 0x04030201u);
  EXPECT_EQ(U16At(x, 16), 2);
  EXPECT_EQ(TextAt(x, 18), "TEXTS");
}

TEST(FixtureBytes, TreeFileHeadersAndEntriesStandAtTheirOffsets) {
  DirectoryTreeDescription d;
  d.Files = {File("B.ZIP", "Second", 33, {98, 7, 5}, 4), File("A.ZIP", "First", 12, {97, 1, 2}, 1)};
  d.Attr = 9;
  d.AttrSet = {5, 6, 7, 8};
  TempDir dir;
  const TreeLayout layout = WriteDirectoryTree(dir.File("GAMES.SL2"), d);
  const ByteVector b = ReadWholeFile<ByteVector>(dir.File("GAMES.SL2"));
  ASSERT_EQ(b.size(), 268u + 2 * 256);
  EXPECT_EQ(U16At(b, 0), 10);    // HeaderMark
  EXPECT_EQ(U16At(b, 2), 256);   // RecordSize
  EXPECT_EQ(U32At(b, 4), 268u);  // DataOffset
  EXPECT_EQ(U32At(b, 8), 0u);    // FreeHead
  EXPECT_EQ(U32At(b, 12), static_cast<std::uint32_t>(layout.Root));
  EXPECT_EQ(U32At(b, 20), 2u);  // EntryCount
  EXPECT_EQ(b[24], 9);          // Attr
  EXPECT_EQ(U32At(b, 25), 0x08070605u);
  // Record 1 at 268, record 2 at 524. A.ZIP comes first by name: the balanced tree of two has
  // it at its root, and B.ZIP to its right.
  EXPECT_EQ(layout.Root, 2);
  EXPECT_EQ(U32At(b, 524 + 1), 0u);  // Left
  EXPECT_EQ(U32At(b, 524 + 5), 1u);  // Right
  EXPECT_EQ(U32At(b, 268 + 1), 0u);
  EXPECT_EQ(U32At(b, 268 + 5), 0u);
  EXPECT_EQ(TextAt(b, 268 + 17), "B.ZIP");
  EXPECT_EQ(TextAt(b, 268 + 30), "Second");
  EXPECT_EQ(U32At(b, 268 + 194), 33u);
  EXPECT_EQ(b[268 + 204], 98);
  EXPECT_EQ(b[268 + 205], 7);
  EXPECT_EQ(b[268 + 206], 5);
  EXPECT_EQ(U32At(b, 268 + 207), 4u);
  EXPECT_EQ(TextAt(b, 524 + 17), "A.ZIP");
  EXPECT_EQ(U32At(b, 524 + 194), 12u);
}

TEST(FixtureBytes, AreaListAndNodesFileStandAtTheirOffsets) {
  TempDir dir;
  const TreeLayout layout = WriteAreaList(dir.File("FILEDIR.SL2"), AreaList({"GAMES", "TEXTS"}));
  const ByteVector b = ReadWholeFile<ByteVector>(dir.File("FILEDIR.SL2"));
  ASSERT_EQ(b.size(), 24u + 2 * 160);
  EXPECT_EQ(U16At(b, 2), 160);
  EXPECT_EQ(U32At(b, 4), 24u);
  EXPECT_EQ(U32At(b, 12), static_cast<std::uint32_t>(layout.Root));
  EXPECT_EQ(U32At(b, 20), 2u);
  EXPECT_EQ(TextAt(b, 24 + 17), "GAMES");
  EXPECT_EQ(TextAt(b, 184 + 17), "TEXTS");

  WriteNodesFile(dir.File("NODES.SL2"), 3);
  EXPECT_EQ(FileSize(dir.File("NODES.SL2")), 3 * 128);
}

}  // namespace
}  // namespace rostram::test
