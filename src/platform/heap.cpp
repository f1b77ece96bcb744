/*
 * Hands out one stored figure; no heap is measured.
 */
#include "platform/heap.h"

namespace rostram {

namespace {
std::int32_t largestFreeBlock = kHostLargestFreeBlock;
}

std::int32_t LargestFreeBlock() {
  return largestFreeBlock;
}

void SetLargestFreeBlock(std::int32_t bytes) {
  // Zero is stored as given.
  largestFreeBlock = bytes < 0 ? kHostLargestFreeBlock : bytes;
}

}  // namespace rostram
