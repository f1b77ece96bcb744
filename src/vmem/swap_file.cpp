#include "vmem/swap_file.h"

#include <array>
#include <cstring>
#include <memory>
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

// A page kept in memory, and when it was last looked at.
struct KeptPage {
  std::uint16_t Page = 0;  // 0: none
  std::uint64_t LastUse = 0;
  std::unique_ptr<std::uint8_t[]> Bytes;
};

// Four pages hold the levels of a search that every search passes through, and the few it
// ends in.
std::array<KeptPage, 4> KeptPages;
std::uint64_t PageUses = 0;

void ForgetKeptPages() {
  for (KeptPage& k : KeptPages) k.Page = 0;
}

KeptPage* FindKeptPage(std::uint16_t page) {
  for (KeptPage& k : KeptPages) {
    if (k.Page == page) return &k;
  }
  return nullptr;
}

std::int64_t PageStart(std::uint16_t page) {
  return static_cast<std::int64_t>(page - 1) * kSwapPageSize;
}

// The page, read whole into the place of the one looked at longest ago.
KeptPage& KeepPage(std::uint16_t page) {
  KeptPage* oldest = &KeptPages[0];
  for (KeptPage& k : KeptPages) {
    if (k.LastUse < oldest->LastUse) oldest = &k;
  }
  if (!oldest->Bytes) oldest->Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kSwapPageSize);
  oldest->Page = 0;
  CheckIo(Files().Seek(SwapFile, PageStart(page)), "read swap file", kSwapFileName);
  std::size_t got = 0;
  CheckIo(Files().Read(SwapFile, oldest->Bytes.get(), kSwapPageSize, got), "read swap file",
          kSwapFileName);
  oldest->Page = page;
  return *oldest;
}

}  // namespace

void ReadSwapBytes(std::uint16_t page, std::uint32_t inPage, std::uint8_t* bytes,
                   std::uint16_t count) {
  KeptPage* kept = FindKeptPage(page);
  if (kept == nullptr) kept = &KeepPage(page);
  kept->LastUse = ++PageUses;
  std::memcpy(bytes, kept->Bytes.get() + inPage, count);
}

void WriteSwapBytes(std::uint16_t page, std::uint32_t inPage, const std::uint8_t* bytes,
                    std::uint16_t count) {
  CheckIo(Files().Seek(SwapFile, PageStart(page) + inPage), "write swap file", kSwapFileName);
  std::size_t put = 0;
  CheckIo(Files().Write(SwapFile, bytes, count, put), "write swap file", kSwapFileName);
  if (KeptPage* kept = FindKeptPage(page)) std::memcpy(kept->Bytes.get() + inPage, bytes, count);
}

void OpenSwapFile() {
  if (SwapFileOpen) return;
  ForgetKeptPages();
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
  ForgetKeptPages();
  CheckIo(Files().Close(SwapFile), "close swap file", kSwapFileName);
}

void ResetSwapFile() {
  if (SwapFileOpen) Files().Close(SwapFile);
  SwapFileOpen = false;
  SwapFile = DosFile{};
  SwapCreateResult = kDosOk;
  ForgetKeptPages();
}

}  // namespace rostram
