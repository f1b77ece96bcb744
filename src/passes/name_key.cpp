#include "passes/name_key.h"

#include <algorithm>

namespace rostram {

std::uint64_t NameKey(EntryView e) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    bytes |= std::uint64_t{e[entry_field::kFileName + 1 + i]} << (8 * i);
  }
  const std::size_t length = std::min<std::size_t>(e[entry_field::kFileName], 8);
  const std::uint64_t held =
      length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
  bytes &= held;
  // A byte from 'a' to 'z' (below 128) has bit 5 cleared: adding 0x80 - 'a' to its low seven
  // bits sets their top bit from 'a' on, adding 0x80 - 'z' - 1 from beyond 'z' on.
  const std::uint64_t low = bytes & ~kHigh;
  const std::uint64_t fromA = (low + (0x80 - 'a') * kOnes) & kHigh;
  const std::uint64_t beyondZ = (low + (0x80 - 'z' - 1) * kOnes) & kHigh;
  bytes ^= (fromA & ~beyondZ & ~bytes) >> 2;
  // Codes from 128 before those below, and what lies beyond the name before both.
  bytes ^= kHigh & held;
  return __builtin_bswap64(bytes);
}

}  // namespace rostram
