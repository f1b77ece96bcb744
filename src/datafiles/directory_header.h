// The header area of a directory's tree file, 256 bytes from offset 12: the tree header
// (recfile/record_layout.h), then the directory's attributes, which a run copies into the
// area's index entry.
//    12 RootRecord i32   20 EntryCount i32   24 Attr u8   25 AttrSet 4 bytes
// (offsets in the file; in the header area, 12 less). Header-only, for the tools that write
// tree files.
#pragma once

#include <cstddef>

namespace rostram {

inline constexpr std::size_t kDirHeaderOffset = 12;
inline constexpr std::size_t kDirHeaderSize = 256;

// Offsets in the header area.
namespace dir_header_field {
inline constexpr std::size_t kAttr = 12;
inline constexpr std::size_t kAttrSet = 13;
}  // namespace dir_header_field

}  // namespace rostram
