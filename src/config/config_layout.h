// The layouts of the BBS configuration: CONFIG.SL2 (one 6858-byte record), the node file
// NODES.SL2 (128-byte records) and the chat file CHAT.SL2 (512-byte records).
//
// ConfigRecord fields, little-endian, at these offsets; every other byte is reserved and is
// written back exactly as read:
//     0 BbsName text (up to 57 bytes)      811 DateStyle u8
//    57 Node i16                           816 Timing u8
//    59 Nodes i16                         5800 SubboardFilterName text[57]
//    61 Version i16                       5861 FileDirFilterName text[60]
//   155 DataPath text[45]
//   201 ChatPath text (first 85 characters used)
// Header-only, so that a tool that writes these files lays them out as the program reads them
// without linking the program.
#pragma once

#include <cstddef>

namespace rostram {

inline constexpr std::size_t kConfigSize = 6858;
inline constexpr std::size_t kNodeRecordSize = 128;
inline constexpr std::size_t kChatRecordSize = 512;

namespace config_field {
inline constexpr std::size_t kBbsName = 0;
inline constexpr std::size_t kBbsNameRoom = 56;
inline constexpr std::size_t kNode = 57;
inline constexpr std::size_t kNodes = 59;
inline constexpr std::size_t kVersion = 61;
inline constexpr std::size_t kDataPath = 155;
inline constexpr std::size_t kDataPathRoom = 45;
inline constexpr std::size_t kChatPath = 201;
inline constexpr std::size_t kChatPathUsed = 85;
inline constexpr std::size_t kDateStyle = 811;
inline constexpr std::size_t kTiming = 816;
inline constexpr std::size_t kSubboardFilterName = 5800;
inline constexpr std::size_t kSubboardFilterRoom = 57;
inline constexpr std::size_t kFileDirFilterName = 5861;
inline constexpr std::size_t kFileDirFilterRoom = 60;
}  // namespace config_field

}  // namespace rostram
