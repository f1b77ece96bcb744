// The bytes of a record file's headers: a 12-byte FileHeader at offset 0, a header area up to
// DataOffset, then records of RecordSize bytes numbered from 1. Tree files begin the header
// area with a TreeHeader.
//
//   offset 0  u16 HeaderMark (10)   offset 12 i32 RootRecord
//   offset 2  u16 RecordSize        offset 16 u32 (not interpreted)
//   offset 4  i32 DataOffset        offset 20 i32 EntryCount
//   offset 8  i32 FreeHead
// Header-only, so that a tool that writes these files, as a node does, lays them out as the
// program reads them without linking the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace rostram {

inline constexpr std::size_t kFileHeaderSize = 12;
inline constexpr std::size_t kTreeHeaderOffset = kFileHeaderSize;  // the start of the header area
inline constexpr std::size_t kTreeHeaderSize = 12;

// FileHeader field offsets.
namespace file_header_field {
inline constexpr std::size_t kHeaderMark = 0;
inline constexpr std::size_t kRecordSize = 2;
inline constexpr std::size_t kDataOffset = 4;
inline constexpr std::size_t kFreeHead = 8;
}  // namespace file_header_field

// TreeHeader field offsets, from the start of the tree header.
namespace tree_header_field {
inline constexpr std::size_t kRootRecord = 0;
inline constexpr std::size_t kUninterpreted = 4;
inline constexpr std::size_t kEntryCount = 8;
}  // namespace tree_header_field

struct FileHeader {
  std::uint16_t HeaderMark = 0;
  std::uint16_t RecordSize = 0;
  std::int32_t DataOffset = 0;
  std::int32_t FreeHead = 0;
};

struct TreeHeader {
  std::int32_t RootRecord = 0;
  std::uint32_t Uninterpreted = 0;
  std::int32_t EntryCount = 0;
};

inline FileHeader DecodeFileHeader(Bytes b) {
  return FileHeader{
      GetU16(b, file_header_field::kHeaderMark), GetU16(b, file_header_field::kRecordSize),
      GetI32(b, file_header_field::kDataOffset), GetI32(b, file_header_field::kFreeHead)};
}

inline void EncodeFileHeader(MutableBytes b, const FileHeader& h) {
  PutU16(b, file_header_field::kHeaderMark, h.HeaderMark);
  PutU16(b, file_header_field::kRecordSize, h.RecordSize);
  PutI32(b, file_header_field::kDataOffset, h.DataOffset);
  PutI32(b, file_header_field::kFreeHead, h.FreeHead);
}

// `b` holds the tree header from its first byte.
inline void EncodeTreeHeader(MutableBytes b, const TreeHeader& h) {
  PutI32(b, tree_header_field::kRootRecord, h.RootRecord);
  PutU32(b, tree_header_field::kUninterpreted, h.Uninterpreted);
  PutI32(b, tree_header_field::kEntryCount, h.EntryCount);
}

inline TreeHeader DecodeTreeHeader(Bytes b) {
  return TreeHeader{GetI32(b, tree_header_field::kRootRecord),
                    GetU32(b, tree_header_field::kUninterpreted),
                    GetI32(b, tree_header_field::kEntryCount)};
}

}  // namespace rostram
