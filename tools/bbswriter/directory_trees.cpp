/*
 * Writes directory files for the tests: a prefix with the file header and the directory header,
 * then file entries linked into a tree by name. WriteDirectoryTree takes its entries from a list.
 * WriteGeneratedDirectoryTree asks a callback for one entry at a time, so that large directories
 * need not be held in memory. Both fix the tree's layout first, because the header in front of the
 * entries needs the root, and both write records through AppendEntry.
 */
#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

#include "bbswriter/bbs_writer.h"
#include "datafiles/directory_header.h"
#include "datafiles/file_entry.h"
#include "recfile/record_layout.h"
#include "writer_parts.h"

namespace rostram::test {

using writer::ApplyPatches;

namespace {

// A description file: its FileHeader and a header area of this many bytes, no records.
constexpr std::uint16_t kDescriptionRecordSize = 256;
constexpr std::size_t kDescriptionHeaderArea = 128;

ByteVector DirectoryPrefix(const DirectoryTreeDescription& description, std::int32_t root,
                           std::int32_t count) {
  ByteVector area = writer::TreeHeaderArea(kDirHeaderSize, root, count);
  PutU8(area, dir_header_field::kAttr, description.Attr);
  writer::PutFlags(area, dir_header_field::kAttrSet, description.AttrSet);
  FileHeaderDescription header;
  header.RecordSize = description.RecordSize;
  // Unless told otherwise, the records begin right behind the directory header.
  header.DataOffset =
      description.DataOffset.value_or(static_cast<std::int32_t>(kDirHeaderOffset + kDirHeaderSize));
  ByteVector prefix = RecordFilePrefix(header, area);
  // These patches count from the start of the whole prefix, so they can reach the file header as
  // well as the directory header.
  ApplyPatches(prefix, description.HeaderPatches);
  return prefix;
}

void AppendEntry(RecordFileWriter& w, const FileEntryDescription& file, std::uint16_t recordSize,
                 std::int32_t left, std::int32_t right) {
  // FileEntryBytes has applied the patches once already, but PutLinks then overwrites the link
  // fields. Applying them again lets a patch win over the links. A link given by the file itself
  // wins over the one from the tree.
  ByteVector r = FileEntryBytes(file, std::max<std::uint16_t>(recordSize, 9));
  writer::PutLinks(r, file.Left.value_or(left), file.Right.value_or(right));
  ApplyPatches(r, file.Patches);
  w.Append(r);
}

// recordRank[k]: the name (its rank) that record k + 1 holds; and the tree over the ranks.
struct GeneratedOrder {
  std::vector<std::int64_t> RecordRank;
  TreeLayout Layout;
};

// Works with ranks, a rank being a name's place in sorted order from 0, and turns them into record
// numbers at the end. No names are needed for this.
GeneratedOrder OrderOfGenerated(const DirectoryTreeDescription& description, std::int64_t count) {
  GeneratedOrder order;
  std::vector<std::int64_t>& recordRank = order.RecordRank;
  recordRank.resize(static_cast<std::size_t>(count));
  // Without the shuffle record k + 1 holds rank k, so the records lie in name order.
  std::iota(recordRank.begin(), recordRank.end(), 0);
  const bool upload = description.Order == RecordOrder::Upload;
  if (upload)
    std::shuffle(recordRank.begin(), recordRank.end(), std::mt19937(description.Tree.Seed));
  // In upload order a random tree is the one that grows by inserting the ranks as the records
  // come. Other shapes come from the description alone and do not depend on the record order.
  TreeShape inserted;
  inserted.Kind = Shape::Inserted;
  writer::RankTree t = upload && description.Tree.Kind == Shape::Random
                           ? writer::BuildRankTree(count, inserted, recordRank)
                           : writer::BuildRankTree(count, description.Tree, {});
  // The inverse of recordRank, with records counted from 1. If recordRank is {2, 0, 1}, record 1
  // holds rank 2 and rankToRecord becomes {2, 3, 1}.
  std::vector<std::int32_t> rankToRecord(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < recordRank.size(); ++k)
    rankToRecord[static_cast<std::size_t>(recordRank[k])] = static_cast<std::int32_t>(k + 1);
  order.Layout = writer::LayoutOf(t, rankToRecord, description.Tree);
  return order;
}

}  // namespace

FileEntryDescription File(std::string fileName, std::string description, std::int32_t size,
                          std::array<std::uint8_t, 3> date, std::int32_t downloads) {
  FileEntryDescription f;
  f.FileName = std::move(fileName);
  f.Description = std::move(description);
  f.Size = size;
  f.Date = date;
  f.Downloads = downloads;
  return f;
}

ByteVector FileEntryBytes(const FileEntryDescription& file, std::uint16_t recordSize) {
  // Built at full entry size so that every field fits, then cut or kept at recordSize after the
  // patches.
  ByteVector r(std::max<std::size_t>(recordSize, kFileEntrySize), 0);
  PutI32(r, entry_field::kLeft, file.Left.value_or(0));
  PutI32(r, entry_field::kRight, file.Right.value_or(0));
  PutText(r, entry_field::kFileName, entry_field::kFileNameRoom, file.FileName);
  PutText(r, entry_field::kDescription, entry_field::kDescriptionRoom, file.Description);
  PutI32(r, entry_field::kSize, file.Size);
  for (std::size_t i = 0; i < file.Date.size(); ++i)
    PutU8(r, entry_field::kFileDate + i, file.Date[i]);
  PutI32(r, entry_field::kDownloads, file.Downloads);
  ApplyPatches(r, file.Patches);
  r.resize(recordSize);
  return r;
}

TreeLayout WriteDirectoryTree(const std::string& path,
                              const DirectoryTreeDescription& description) {
  std::vector<std::string> names;
  for (const FileEntryDescription& f : description.Files) names.push_back(f.FileName);
  TreeLayout layout = LinkTree(names, description.Tree);
  writer::ApplyLinkOverrides(layout, description.Files);
  std::int32_t count =
      description.EntryCount.value_or(static_cast<std::int32_t>(description.Files.size()));
  RecordFileWriter w(path, DirectoryPrefix(description, layout.Root, count),
                     description.RecordSize);
  for (std::size_t i = 0; i < description.Files.size(); ++i)
    AppendEntry(w, description.Files[i], description.RecordSize, layout.Left[i], layout.Right[i]);
  w.Finish();
  return layout;
}

// fileAt is called once for each record, in record order, and is given the rank that record holds.
// Its names must rise with the rank, or the tree will not be in name order.
TreeLayout WriteGeneratedDirectoryTree(
    const std::string& path, const DirectoryTreeDescription& description, std::int64_t count,
    const std::function<void(std::int64_t, FileEntryDescription&)>& fileAt) {
  // Insertion order would have to come from a list of names, and there is none here.
  if (description.Tree.Kind == Shape::Inserted)
    throw std::runtime_error("fixture: generated trees have no insertion order");
  GeneratedOrder order = OrderOfGenerated(description, count);
  TreeLayout& layout = order.Layout;
  std::int32_t entries = description.EntryCount.value_or(static_cast<std::int32_t>(count));
  RecordFileWriter w(path, DirectoryPrefix(description, layout.Root, entries),
                     description.RecordSize);
  FileEntryDescription file;
  for (std::int64_t i = 0; i < count; ++i) {
    // A fresh entry each time, so that links or patches set for one record do not carry over to
    // the next.
    file = FileEntryDescription{};
    fileAt(order.RecordRank[static_cast<std::size_t>(i)], file);
    std::size_t k = static_cast<std::size_t>(i);
    // Links set by fileAt are stored in the layout too, so the returned layout matches the
    // records. The root is already in the header by now and stays as it was.
    if (file.Left) layout.Left[k] = *file.Left;
    if (file.Right) layout.Right[k] = *file.Right;
    AppendEntry(w, file, description.RecordSize, layout.Left[k], layout.Right[k]);
  }
  w.Finish();
  return layout;
}

void WriteDescriptionFile(const std::string& path) {
  FileHeaderDescription header;
  header.RecordSize = kDescriptionRecordSize;
  WriteRecordFile(path, header, ByteVector(kDescriptionHeaderArea, 0), {});
}

}  // namespace rostram::test
