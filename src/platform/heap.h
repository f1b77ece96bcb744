// The heap's report of its largest free block. The host reports 655,360 bytes; tests may set
// another value to drive the paths that depend on it.
#pragma once

#include <cstdint>

namespace rostram {

inline constexpr std::int32_t kHostLargestFreeBlock = 655360;

std::int32_t LargestFreeBlock();
// A value below 0 puts the host's figure back.
void SetLargestFreeBlock(std::int32_t bytes);

}  // namespace rostram
