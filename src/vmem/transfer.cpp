#include "vmem/transfer.h"

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/stop.h"
#include "vmem/ems.h"
#include "vmem/swap_file.h"

namespace rostram {

namespace {

constexpr int kToBuffer = 0;
constexpr int kToVArray = 1;

// Window 1 shows one page at a time: the mapping and the copy through it form one step. On
// DOS hardware interrupts are off around both; the host has no interrupt handler that could
// map another page in between, so the step needs no guard here.
void MoveThroughWindow(const Extent& e, std::uint8_t* bytes, std::uint32_t inPage, std::uint16_t n,
                       int direction) {
  EmsMap(1, 1, e.Page);
  std::uint8_t* window = EmsWindow[0];
  if (window == nullptr) return;
  if (direction == kToVArray) {
    std::memcpy(window + inPage, bytes, n);
  } else {
    std::memcpy(bytes, window + inPage, n);
  }
}

void MoveThroughSwapFile(const Extent& e, std::uint8_t* bytes, std::uint32_t inPage,
                         std::uint16_t n, int direction) {
  if (direction == kToVArray) {
    WriteSwapBytes(e.Page, inPage, bytes, n);
  } else {
    ReadSwapBytes(e.Page, inPage, bytes, n);
  }
}

void TransferVArray(VArray h, void* buffer, std::int32_t start, std::uint16_t count,
                    int direction) {
  // Nothing lies before byte 1.
  if (start < 1) return;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t first = start;
  std::int64_t pos = 1;
  std::uint16_t done = 0;
  for (const Extent* e = VArrayChain(h); e != nullptr; e = e->Next) {
    if (count > 0 && pos + e->Length - 1 >= first) {
      const std::int64_t skip = first - pos;
      const std::int64_t left = e->Length - skip;
      const auto n = static_cast<std::uint16_t>(count < left ? count : left);
      const auto inPage = static_cast<std::uint32_t>(e->Offset - 1 + skip);
      if (e->Kind == kEmsStorage) {
        MoveThroughWindow(*e, bytes + done, inPage, n, direction);
      } else {
        MoveThroughSwapFile(*e, bytes + done, inPage, n, direction);
      }
      done = static_cast<std::uint16_t>(done + n);
      count = static_cast<std::uint16_t>(count - n);
      first = pos + e->Length;
    }
    pos += e->Length;
  }
}

}  // namespace

void ReadVArray(VArray h, void* buffer, std::int32_t start, std::uint16_t count) {
  TransferVArray(h, buffer, start, count, kToBuffer);
}

void WriteVArray(VArray h, const void* buffer, std::int32_t start, std::uint16_t count) {
  // A write only reads the caller's buffer.
  TransferVArray(h, const_cast<void*>(buffer), start, count, kToVArray);
}

void ReadVArrayRecord(VArray h, void* buffer, std::int32_t number, std::uint16_t size) {
  if (number < 1) return;
  const std::int64_t start = static_cast<std::int64_t>(number - 1) * size + 1;
  if (start > INT32_MAX) return;
  TransferVArray(h, buffer, static_cast<std::int32_t>(start), size, kToBuffer);
}

void WriteVArrayRecord(VArray h, const void* buffer, std::int32_t number, std::uint16_t size) {
  if (number < 1) return;
  const std::int64_t start = static_cast<std::int64_t>(number - 1) * size + 1;
  if (start > INT32_MAX) return;
  WriteVArray(h, buffer, static_cast<std::int32_t>(start), size);
}

}  // namespace rostram
