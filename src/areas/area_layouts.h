// The records of the area lists and of their indexes.
//
// AreaRecord, as read into a 160-byte buffer:
//     1 Left i32      67 Description text[40]
//     5 Right i32    108 Attr u8
//    17 Name text[8] 110 AttrSet 4 bytes
//    26 Path text[40]
//
// AreaIndexEntry, 16 bytes:
//     0 RecNo u16 (the area's record in the list; 0 once a filter has taken it)
//     2 Name text[8]
//    11 Attr u8
//    12 AttrSet 4 bytes
// Header-only, so that a tool that writes these files lays them out as the program reads them
// without linking the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rostram {

inline constexpr std::size_t kAreaRecordSize = 160;

namespace area_field {
inline constexpr std::size_t kLeft = 1;
inline constexpr std::size_t kRight = 5;
inline constexpr std::size_t kName = 17;
inline constexpr std::size_t kNameRoom = 8;
inline constexpr std::size_t kPath = 26;
inline constexpr std::size_t kPathRoom = 40;
inline constexpr std::size_t kDescription = 67;
inline constexpr std::size_t kDescriptionRoom = 40;
inline constexpr std::size_t kAttr = 108;
inline constexpr std::size_t kAttrSet = 110;
}  // namespace area_field

using AreaRecord = std::array<std::uint8_t, kAreaRecordSize>;

inline constexpr std::size_t kIndexEntrySize = 16;

namespace index_field {
inline constexpr std::size_t kRecNo = 0;
inline constexpr std::size_t kName = 2;
inline constexpr std::size_t kAttr = 11;
inline constexpr std::size_t kAttrSet = 12;
}  // namespace index_field

using AreaIndexEntry = std::array<std::uint8_t, kIndexEntrySize>;
using AreaFlagSet = std::array<std::uint8_t, 4>;

}  // namespace rostram
