// Little-endian fields at explicit offsets.
//
// Every BBS file is a row of little-endian integers and counted texts at fixed offsets. Records
// are read into byte buffers and their fields taken out with these helpers, never by casting a
// packed struct over the buffer. A field that lies (partly) outside the buffer reads as zero and
// is not written: damaged or short data never overruns a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rostram {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

inline bool FieldFits(Bytes b, std::size_t at, std::size_t width) {
  return at <= b.size() && width <= b.size() - at;
}

inline std::uint8_t GetU8(Bytes b, std::size_t at) {
  return FieldFits(b, at, 1) ? b[at] : 0;
}

inline std::uint16_t GetU16(Bytes b, std::size_t at) {
  if (!FieldFits(b, at, 2)) return 0;
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::int16_t GetI16(Bytes b, std::size_t at) {
  return static_cast<std::int16_t>(GetU16(b, at));
}

inline std::uint32_t GetU32(Bytes b, std::size_t at) {
  if (!FieldFits(b, at, 4)) return 0;
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int32_t GetI32(Bytes b, std::size_t at) {
  return static_cast<std::int32_t>(GetU32(b, at));
}

inline void PutU8(MutableBytes b, std::size_t at, std::uint8_t v) {
  if (FieldFits(b, at, 1)) b[at] = v;
}

inline void PutU16(MutableBytes b, std::size_t at, std::uint16_t v) {
  if (!FieldFits(b, at, 2)) return;
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutI16(MutableBytes b, std::size_t at, std::int16_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v));
}

inline void PutU32(MutableBytes b, std::size_t at, std::uint32_t v) {
  if (!FieldFits(b, at, 4)) return;
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutI32(MutableBytes b, std::size_t at, std::int32_t v) {
  PutU32(b, at, static_cast<std::uint32_t>(v));
}

// A counted text in a field of fixed room (room characters plus the length byte). A length
// byte larger than the room, or than what the buffer holds, is cut to what is there. The view
// lives as long as the buffer and holds what it holds.
inline std::string_view GetTextView(Bytes b, std::size_t at, std::size_t room) {
  if (!FieldFits(b, at, 1)) return {};
  std::size_t n = b[at];
  if (n > room) n = room;
  if (n > b.size() - at - 1) n = b.size() - at - 1;
  return std::string_view(reinterpret_cast<const char*>(b.data() + at + 1), n);
}

inline std::string GetText(Bytes b, std::size_t at, std::size_t room) {
  return std::string(GetTextView(b, at, room));
}

// Writes the text cut to the room; the bytes behind it are left as they were.
inline void PutText(MutableBytes b, std::size_t at, std::size_t room, std::string_view text) {
  if (!FieldFits(b, at, 1)) return;
  std::size_t n = text.size();
  if (n > room) n = room;
  if (n > 255) n = 255;
  if (n > b.size() - at - 1) n = b.size() - at - 1;
  b[at] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) b[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace rostram
