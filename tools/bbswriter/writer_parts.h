// What the writers of the BBS writer share and its users do not see: failing a fixture, the
// writes of whole buffers, patches and flag sets, the tree header, and the trees over ranks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "platform/bytes.h"

namespace rostram::test::writer {

[[noreturn]] void Fail(const std::string& what, const std::string& path);
int OpenForWrite(const std::string& path);
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& path);
std::string WithSlash(std::string dir);

// Patches are written after the fields, and win over them.
void ApplyPatches(ByteVector& bytes, const std::vector<Patch>& patches);
void PutFlags(MutableBytes b, std::size_t at, const FlagSet& flags);
FlagSet GetFlags(Bytes b, std::size_t at);

// A header area of at least the tree header, which holds the root and the count.
ByteVector TreeHeaderArea(std::size_t size, std::int32_t root, std::int32_t count);
// The two links, the same two fields in every tree record.
void PutLinks(ByteVector& record, std::int32_t left, std::int32_t right);

// A tree over ranks 0..n-1 (rank = position in name order).
struct RankTree {
  std::int64_t Root = -1;
  std::vector<std::int64_t> Left, Right;  // -1 = none
};

// insertion: the ranks in the order a BBS would have added them (Shape::Inserted only).
RankTree BuildRankTree(std::int64_t n, const TreeShape& shape,
                       const std::vector<std::int64_t>& insertion);
// rankToRecord[r]: record number of the r-th name.
TreeLayout LayoutOf(const RankTree& t, const std::vector<std::int32_t>& rankToRecord,
                    const TreeShape& shape);

template <typename Item>
void ApplyLinkOverrides(TreeLayout& layout, const std::vector<Item>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Left) layout.Left[i] = *items[i].Left;
    if (items[i].Right) layout.Right[i] = *items[i].Right;
  }
}

}  // namespace rostram::test::writer
