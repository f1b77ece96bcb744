// FileEntry, the record of one file in a directory's tree file, 256 bytes:
//     1 Left i32        30 FileDescription text (163 characters fit)   204 FileDate 3 bytes
//     5 Right i32      194 Size i32 (units of 128 bytes)               207 Downloads i32
//    17 FileName text[12]
// Header-only, so that a tool that writes these records, as a node does, lays them out as the
// program reads them without linking the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bytes.h"
#include "text/text.h"

namespace rostram {

inline constexpr std::size_t kFileEntrySize = 256;

namespace entry_field {
inline constexpr std::size_t kLeft = 1;
inline constexpr std::size_t kRight = 5;
inline constexpr std::size_t kFileName = 17;
inline constexpr std::size_t kFileNameRoom = 12;
inline constexpr std::size_t kDescription = 30;
inline constexpr std::size_t kDescriptionRoom = 163;
inline constexpr std::size_t kSize = 194;
inline constexpr std::size_t kFileDate = 204;
inline constexpr std::size_t kDownloads = 207;
}  // namespace entry_field

using FileEntry = std::array<std::uint8_t, kFileEntrySize>;
// The bytes of a FileEntry wherever they lie: a FileEntry, or a record read in place.
using EntryView = std::span<const std::uint8_t, kFileEntrySize>;

// The fields of an entry; inline, as the walk takes seven of them for every line it writes.
inline std::int32_t EntryLeft(EntryView e) {
  return GetI32(e, entry_field::kLeft);
}
inline std::int32_t EntryRight(EntryView e) {
  return GetI32(e, entry_field::kRight);
}
// Views into the entry: they hold what it holds while it stays as it is.
inline std::string_view EntryFileName(EntryView e) {
  return GetTextView(e, entry_field::kFileName, entry_field::kFileNameRoom);
}
inline std::string_view EntryDescription(EntryView e) {
  return GetTextView(e, entry_field::kDescription, entry_field::kDescriptionRoom);
}
inline std::int32_t EntrySize(EntryView e) {
  return GetI32(e, entry_field::kSize);
}
inline PackedDate EntryDate(EntryView e) {
  return PackedDate{GetU8(e, entry_field::kFileDate), GetU8(e, entry_field::kFileDate + 1),
                    GetU8(e, entry_field::kFileDate + 2)};
}
inline std::int32_t EntryDownloads(EntryView e) {
  return GetI32(e, entry_field::kDownloads);
}

}  // namespace rostram
