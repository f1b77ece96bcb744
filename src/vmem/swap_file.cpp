#include "vmem/swap_file.h"

#include <array>
#include <string>

#include "platform/stop.h"

namespace rostram {

bool SwapFileOpen = false;
DosFile SwapFile;

namespace {

// Page numbers are 16-bit, so the swap file never grows past this many pages.
constexpr std::int64_t kMaxSwapPages = 0xFFFF;

// The result of the last attempt to create the swap file, told when no page can be had.
DosCode SwapCreateResult = kDosOk;

// The file was made (or never tried), so a page that cannot be had is a full disk.
bool SwapFileMade() {
  return SwapFileOpen || SwapCreateResult == kDosOk;
}

}  // namespace

void OpenSwapFile() {
  if (SwapFileOpen) return;
  SwapFile = DosFile{};
  SwapCreateResult = Files().CreateUnnamed(SwapFile, kSwapFileName, Naming::kScratch);
  SwapFileOpen = SwapCreateResult == kDosOk;
}

std::uint16_t GrowSwapFile() {
  static const std::array<std::uint8_t, kSwapPageSize> filler{};
  if (!SwapFileOpen) return 0;
  std::int64_t size = 0;
  CheckIo(Files().SeekEnd(SwapFile, size), "grow swap file", kSwapFileName);
  if (size / kSwapPageSize >= kMaxSwapPages) return 0;
  std::size_t put = 0;
  CheckIo(Files().Write(SwapFile, filler.data(), filler.size(), put), "grow swap file",
          kSwapFileName);
  return static_cast<std::uint16_t>((size + kSwapPageSize) / kSwapPageSize);
}

DosCode SwapFileFailure() {
  return SwapFileMade() ? kShortWrite : SwapCreateResult;
}

void SwapSpaceExhausted() {
  RunTimeError(SwapFileFailure(),
               IoLocation(SwapFileMade() ? "grow swap file" : "create swap file", kSwapFileName));
}

void CloseSwapFile() {
  if (!SwapFileOpen) return;
  SwapFileOpen = false;
  CheckIo(Files().Close(SwapFile), "close swap file", kSwapFileName);
}

void ResetSwapFile() {
  if (SwapFileOpen) Files().Close(SwapFile);
  SwapFileOpen = false;
  SwapFile = DosFile{};
  SwapCreateResult = kDosOk;
}

}  // namespace rostram
