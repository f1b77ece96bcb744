// A listing in packed fields (what rostram-export reads back) holds, for every way a tree is
// listed, the fields of exactly the lines the list would show, in the same order.
#include <gtest/gtest.h>

#include <string>

#include "lister/tree_listing_fixture.h"
#include "listfile/listing_lines.h"
#include "support/read_ahead_setting.h"

namespace rostram::test {
namespace {

// The lines the packed records of `report` make, each record followed by a line end.
std::string LinesOfPackedFields(const std::string& report) {
  std::string lines;
  const auto* p = reinterpret_cast<const std::uint8_t*>(report.data());
  const auto* end = p + report.size();
  char line[kLongestLine + kLongestPacked];
  while (p < end) {
    const std::size_t size = PackedFieldsSize(p);
    if (p + size + 2 > end || !PackedFieldsHold(p, size) || p[size] != '\r' ||
        p[size + 1] != '\n') {
      ADD_FAILURE() << "not a packed record at byte "
                    << (p - reinterpret_cast<const std::uint8_t*>(report.data()));
      break;
    }
    // The line is made from a copy with room beyond it, as the list's writer reads beyond.
    std::uint8_t packed[kLongestPacked + kLongestLine] = {};
    std::copy(p, p + size, packed);
    lines.append(line, PutPackedListingLine(line, packed, 0));
    lines += "\r\n";
    p += size + 2;
  }
  return lines;
}

void NamesOutOfOrder(std::int64_t i, FileEntryDescription& f) {
  if (i >= 300) f.FileName = NumberedFile(899 - i).FileName;
}

TEST_F(TreeListingTest, PackedFieldsHoldTheLinesOfEveryWayOfListing) {
  const struct {
    const char* Label;
    Tree Files;
    ReadAheadLimits Limits;
  } cases[] = {
      {"the walk, record by record", {}, ScopedReadAhead::Off()},
      {"the file held whole, in the order of its links", {}, ReadAheadLimits{}},
      {"in pieces", {}, ScopedReadAhead::Pieces(4 * 256, 8 * 256)},
      {"in passes, lines sorted by name", {}, ScopedReadAhead::Passes(64 * 256, 16 * 1024)},
      {"in passes, few lines at a time", {}, ScopedReadAhead::Passes(8 * 256, 2048)},
      {"in passes, lines sorted by rank",
       {.Damage = NamesOutOfOrder},
       ScopedReadAhead::Passes(64 * 256, 16 * 1024)},
      {"no descriptions", {.Longest = 0}, ScopedReadAhead::Passes(64 * 256, 16 * 1024)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Write(c.Files);
    const Listed lines = List(c.Limits);
    ASSERT_EQ(lines.ExitCode, 0);
    ListedAs = ListingForm::kPackedFields;
    const Listed packed = List(c.Limits);
    ListedAs = ListingForm::kLines;
    ASSERT_EQ(packed.ExitCode, 0);
    EXPECT_EQ(packed.Entries, lines.Entries);
    EXPECT_TRUE(LinesOfPackedFields(packed.Report) == lines.Report);
    EXPECT_GT(LinesOf(lines.Report), 100);
  }
}

}  // namespace
}  // namespace rostram::test
