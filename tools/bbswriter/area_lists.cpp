/*
 * Turns descriptions of area lists and index caches into files for the tests, and reads caches
 * back. An area list is a record file whose records form a tree by name: the names are linked
 * first, then the root and the count go into the header, and the records follow in the order of
 * the description. The resulting TreeLayout is returned, and ExpectedIndex walks it to tell which
 * cache entries belong to that list. Every field is written at the offset the program's own layout
 * constants give.
 */
#include <algorithm>

#include "areas/area_layouts.h"
#include "bbswriter/bbs_writer.h"
#include "writer_parts.h"

namespace rostram::test {

using writer::ApplyPatches;
using writer::GetFlags;
using writer::PutFlags;

// --- Area lists ------------------------------------------------------------------------------

AreaRecordDescription Area(std::string name, std::string path, std::string description,
                           std::uint8_t attr, FlagSet attrSet) {
  AreaRecordDescription a;
  a.Name = std::move(name);
  a.Path = std::move(path);
  a.Description = std::move(description);
  a.Attr = attr;
  a.AttrSet = attrSet;
  return a;
}

AreaListDescription AreaList(const std::vector<std::string>& names, Shape shape) {
  AreaListDescription description;
  description.Tree.Kind = shape;
  for (const std::string& n : names)
    description.Areas.push_back(Area(n, "C:\\FILES\\" + n + "\\", "The " + n));
  return description;
}

ByteVector AreaRecordBytes(const AreaRecordDescription& area, std::uint16_t recordSize) {
  // The buffer holds at least a whole record, so every field has its place even when recordSize is
  // smaller. The cut to recordSize comes last, which also lets a patch touch bytes that are then
  // cut off.
  ByteVector r(std::max<std::size_t>(recordSize, kAreaRecordSize), 0);
  PutI32(r, area_field::kLeft, area.Left.value_or(0));
  PutI32(r, area_field::kRight, area.Right.value_or(0));
  PutText(r, area_field::kName, area_field::kNameRoom, area.Name);
  PutText(r, area_field::kPath, area_field::kPathRoom, area.Path);
  PutText(r, area_field::kDescription, area_field::kDescriptionRoom, area.Description);
  PutU8(r, area_field::kAttr, area.Attr);
  PutFlags(r, area_field::kAttrSet, area.AttrSet);
  ApplyPatches(r, area.Patches);
  r.resize(recordSize);
  return r;
}

TreeLayout WriteAreaList(const std::string& path, const AreaListDescription& description) {
  std::vector<std::string> names;
  for (const AreaRecordDescription& a : description.Areas) names.push_back(a.Name);
  TreeLayout layout = LinkTree(names, description.Tree);
  // Must run before the header and the records are made from the layout, so that what it changes
  // reaches the file and the returned layout alike.
  writer::ApplyLinkOverrides(layout, description.Areas);
  // A description may state a count that differs from the number of records, for a header that
  // disagrees with its file.
  std::int32_t count =
      description.EntryCount.value_or(static_cast<std::int32_t>(description.Areas.size()));
  FileHeaderDescription header;
  header.RecordSize = description.RecordSize;
  RecordFileWriter w(path, header,
                     writer::TreeHeaderArea(description.HeaderAreaSize, layout.Root, count));
  // Index i is record i + 1, because the tree counts records from 1. A RecordSize below 9 still
  // gives a 9-byte buffer here, so PutLinks never works on a shorter one. It replaces the links
  // AreaRecordBytes has put in.
  for (std::size_t i = 0; i < description.Areas.size(); ++i) {
    ByteVector r =
        AreaRecordBytes(description.Areas[i], std::max<std::uint16_t>(description.RecordSize, 9));
    writer::PutLinks(r, layout.Left[i], layout.Right[i]);
    // Patches win over the links too, so a damaged link can be written byte by byte.
    ApplyPatches(r, description.Areas[i].Patches);
    w.Append(r);
  }
  w.Finish();
  return layout;
}

// --- Index caches ----------------------------------------------------------------------------

void WriteIndexCache(const std::string& path, const std::vector<IndexEntryDescription>& entries,
                     const ByteVector& trailing) {
  // The cache has no header: entries stand back to back, entry i at i * kIndexEntrySize. The
  // trailing bytes follow as they are, so a test can end the file in the middle of an entry.
  ByteVector bytes(entries.size() * kIndexEntrySize, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    MutableBytes e(bytes.data() + i * kIndexEntrySize, kIndexEntrySize);
    PutU16(e, index_field::kRecNo, entries[i].RecNo);
    PutText(e, index_field::kName, area_field::kNameRoom, entries[i].Name);
    PutU8(e, index_field::kAttr, entries[i].Attr);
    PutFlags(e, index_field::kAttrSet, entries[i].AttrSet);
  }
  bytes.insert(bytes.end(), trailing.begin(), trailing.end());
  WriteWholeFile(path, bytes);
}

std::vector<IndexEntryDescription> ReadIndexCache(const std::string& path) {
  ByteVector bytes = ReadWholeFile<ByteVector>(path);
  std::vector<IndexEntryDescription> entries;
  // Only whole entries are read. A file of two entries and five more bytes gives two entries, and
  // the rest is ignored without an error.
  for (std::size_t at = 0; at + kIndexEntrySize <= bytes.size(); at += kIndexEntrySize) {
    Bytes e(bytes.data() + at, kIndexEntrySize);
    entries.push_back({GetU16(e, index_field::kRecNo),
                       GetText(e, index_field::kName, area_field::kNameRoom),
                       GetU8(e, index_field::kAttr), GetFlags(e, index_field::kAttrSet)});
  }
  return entries;
}

std::vector<IndexEntryDescription> ExpectedIndex(const AreaListDescription& description,
                                                 const TreeLayout& layout) {
  std::vector<IndexEntryDescription> entries;
  // InOrder holds record numbers from 1 in the tree's order, hence rec - 1 as the index into
  // Areas. Names are cut to the room a cache entry has, so that they compare equal to what
  // ReadIndexCache gives back.
  for (std::int32_t rec : layout.InOrder) {
    const AreaRecordDescription& a = description.Areas[static_cast<std::size_t>(rec - 1)];
    entries.push_back({static_cast<std::uint16_t>(rec), a.Name.substr(0, area_field::kNameRoom),
                       a.Attr, a.AttrSet});
  }
  return entries;
}

}  // namespace rostram::test
