/*
 * Plays the expanded-memory driver in memory: Interrupt logs the registers, counts the call, hands
 * it to the method for its function number and puts the returned status in AH. Handles own their
 * logical pages, while a mapped page's newest bytes are in the frame, where the program writes
 * directly. SaveFrame therefore has to run before a page is read or a mapping changes. The
 * constructor installs the object as the manager and the destructor takes it out.
 */
#include "doubles/test_ems_manager.h"

#include <algorithm>
#include <cstring>

namespace rostram::test {

namespace {

constexpr std::uint16_t kHandleLimit = 255;
constexpr std::uint16_t kUnmap = 0xFFFF;

std::uint8_t HighByte(std::uint16_t w) {
  return static_cast<std::uint8_t>(w >> 8);
}
std::uint8_t LowByte(std::uint16_t w) {
  return static_cast<std::uint8_t>(w & 0xFF);
}

void SetStatus(EmsRegisters& regs, std::uint8_t status) {
  // Only AH changes; AL keeps what the caller put there.
  regs.AX = static_cast<std::uint16_t>((status << 8) | LowByte(regs.AX));
}

}  // namespace

TestEmsManager::TestEmsManager(std::uint16_t totalPages) : total_(totalPages) {
  SetEmsManager(this);
}

TestEmsManager::~TestEmsManager() {
  SetEmsManager(nullptr);
}

void TestEmsManager::SetTotalPages(std::uint16_t total) {
  total_ = total;
}

std::uint16_t TestEmsManager::PagesInUse() const {
  std::size_t n = 0;
  for (const auto& [handle, pages] : handles_) n += pages.size();
  return static_cast<std::uint16_t>(n);
}

std::uint16_t TestEmsManager::FreePages() const {
  const std::uint16_t used = PagesInUse();
  // SetTotalPages can lower the total below what is in use: with 5 pages used of 3, the
  // subtraction would wrap to 65534, so the answer is 0.
  return used >= total_ ? 0 : static_cast<std::uint16_t>(total_ - used);
}

std::vector<std::uint16_t> TestEmsManager::AllocatedHandles() const {
  std::vector<std::uint16_t> out;
  for (const auto& [handle, pages] : handles_) out.push_back(handle);
  return out;
}

std::vector<std::uint8_t> TestEmsManager::PageBytes(std::uint16_t handle, std::uint16_t page) {
  // Brings in what was written through the frame since the last mapping call.
  SaveFrame();
  auto it = handles_.find(handle);
  if (it == handles_.end() || page >= it->second.size()) return {};
  return it->second[page];
}

int TestEmsManager::Calls(std::uint8_t function) const {
  auto it = calls_.find(function);
  return it == calls_.end() ? 0 : it->second;
}

bool TestEmsManager::OpensByName() {
  ++opens_;
  return OpensAsFile;
}

void TestEmsManager::Interrupt(EmsRegisters& regs) {
  // Logged before the handlers overwrite the registers with their results.
  Log.push_back(regs);
  const std::uint8_t function = HighByte(regs.AX);
  ++calls_[function];
  std::uint8_t status = kUndefinedFunction;
  switch (function) {
    case 0x41:
      status = GetPageFrame(regs);
      break;
    case 0x42:
      status = GetPageCounts(regs);
      break;
    case 0x43:
      status = AllocatePages(regs);
      break;
    case 0x44:
      status = MapPage(regs);
      break;
    case 0x45:
      status = DeallocatePages(regs);
      break;
    default:
      break;
  }
  SetStatus(regs, status);
}

std::uint8_t* TestEmsManager::FarAddress(std::uint16_t segment, std::uint16_t offset) {
  if (segment != FrameSegment) return nullptr;
  // Every 16-bit offset fits, as the frame holds 4 * 16384 = 65536 bytes.
  return frame_.data() + offset;
}

std::uint8_t TestEmsManager::GetPageFrame(EmsRegisters& regs) {
  if (RefusePageFrame) return kInternalError;
  regs.BX = FrameSegment;
  return kOk;
}

std::uint8_t TestEmsManager::GetPageCounts(EmsRegisters& regs) {
  regs.BX = FreePages();
  regs.DX = total_;
  return kOk;
}

std::uint8_t TestEmsManager::AllocatePages(EmsRegisters& regs) {
  const std::uint16_t pages = regs.BX;
  if (pages == 0) return kZeroPages;
  // The total is tested first: with 8 pages and 5 in use, asking for 9 gives 87h and asking for 4
  // gives 88h.
  if (pages > total_) return kMoreThanTotal;
  if (pages > FreePages()) return kMoreThanFree;
  // The lowest unused number is taken, so a released handle is soon given out again.
  std::uint16_t handle = 1;
  while (handle <= kHandleLimit && handles_.count(handle) != 0) ++handle;
  if (handle > kHandleLimit) return kNoMoreHandles;
  // Fresh pages hold whatever was there before; a recognisable filler shows up stale reads.
  handles_[handle] = std::vector<Page>(pages, Page(kPageBytes, 0xE5));
  regs.DX = handle;
  return kOk;
}

std::uint8_t TestEmsManager::MapPage(EmsRegisters& regs) {
  const std::uint8_t physical = LowByte(regs.AX);
  if (physical >= kPhysicalPages) return kPhysicalPageOutOfRange;
  auto it = handles_.find(regs.DX);
  if (it == handles_.end()) return kInvalidHandle;
  const std::uint16_t logical = regs.BX;
  if (logical != kUnmap && logical >= it->second.size()) return kLogicalPageOutOfRange;
  // The frame still belongs to the old mappings here; saved any later, its bytes would go to the
  // wrong page or be lost.
  SaveFrame();
  Mapping& m = mapped_[physical];
  if (logical == kUnmap) {
    // Unmapping leaves the frame's bytes in place, but they are no longer written back.
    m = Mapping{};
    return kOk;
  }
  m = Mapping{true, regs.DX, logical};
  // Physical page 2, for example, starts at byte 32768 of the frame.
  std::memcpy(frame_.data() + physical * kPageBytes, it->second[logical].data(), kPageBytes);
  return kOk;
}

std::uint8_t TestEmsManager::DeallocatePages(EmsRegisters& regs) {
  auto it = handles_.find(regs.DX);
  if (it == handles_.end()) return kInvalidHandle;
  SaveFrame();
  for (Mapping& m : mapped_) {
    // A mapping left behind would write old frame bytes into a later allocation that got the same
    // handle number.
    if (m.Mapped && m.Handle == regs.DX) m = Mapping{};
  }
  handles_.erase(it);
  Released.push_back(regs.DX);
  return kOk;
}

void TestEmsManager::SaveFrame() {
  for (std::size_t p = 0; p < kPhysicalPages; ++p) {
    const Mapping& m = mapped_[p];
    if (!m.Mapped) continue;
    auto it = handles_.find(m.Handle);
    if (it == handles_.end() || m.Page >= it->second.size()) continue;
    std::memcpy(it->second[m.Page].data(), frame_.data() + p * kPageBytes, kPageBytes);
  }
}

}  // namespace rostram::test
