/*
 * Runs expanded memory from start-up to exit through one request path: a caller loads EmsRegs,
 * EmsCall issues the interrupt, and the manager's answer is read back from EmsRegs and EmsStatus.
 * StartEms must come first, since it finds the manager, fetches the page frame, sizes the registry
 * and hooks the exit handler. EmsAllocate records a handle, EmsFree strikes it out, and the exit
 * handler releases what is still recorded.
 */
#include "vmem/ems.h"

#include <algorithm>

#include "platform/exit_chain.h"

namespace rostram {

bool EmsPresent = false;
EmsRegisters EmsRegs;
std::uint16_t EmsStatus = 0;
std::array<std::uint8_t*, 4> EmsWindow{};
std::vector<std::uint16_t> EmsHandleRegistry;

namespace {

ExitHandler SavedExit = nullptr;

std::uint8_t HighByte(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}

// Keeps AL, so EmsMap can set its window number before EmsCall puts the function code in AH.
void SetAH(std::uint8_t value) {
  EmsRegs.AX = static_cast<std::uint16_t>((value << 8) | (EmsRegs.AX & 0x00FF));
}

void SetAL(std::uint8_t value) {
  EmsRegs.AX = static_cast<std::uint16_t>((EmsRegs.AX & 0xFF00) | value);
}

// Data may go to expanded memory only through a page frame the manager reported.
bool EmsUsableForData() {
  return EmsPresent && EmsWindow[0] != nullptr;
}

bool DetectEms() {
  EmsManager& manager = EmsManagerService();
  if (manager.DeviceNameAtVector() || manager.OpensByName()) EmsPresent = true;
  return EmsPresent;
}

void EmsCall(std::uint8_t function) {
  SetAH(function);
  EmsManagerService().Interrupt(EmsRegs);
  // The manager returns its status in AH, where 0 means success.
  EmsStatus = HighByte(EmsRegs.AX);
}

void GetPageFrame() {
  EmsCall(kEmsGetPageFrame);
  if (EmsStatus != 0) {
    // EmsPresent stays true here; the null windows alone make EmsFreePages and EmsAllocate refuse.
    EmsWindow.fill(nullptr);
    return;
  }
  const std::uint16_t segment = EmsRegs.BX;
  // Windows lie one page apart in the frame: index 2 starts at offset 32768.
  for (std::size_t i = 0; i < EmsWindow.size(); ++i) {
    EmsWindow[i] =
        EmsManagerService().FarAddress(segment, static_cast<std::uint16_t>(i * kEmsPageSize));
  }
}

void RegisterEmsHandle(std::uint16_t handle) {
  // Handle 0 can't be recorded, because 0 marks an empty slot.
  if (!EmsPresent || handle == 0) return;
  auto slot = std::find(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), 0);
  if (slot != EmsHandleRegistry.end()) {
    *slot = handle;
  } else {
    // Pages freed by others after start-up can outnumber the slots; an unrecorded handle
    // would stay allocated after the program ends.
    EmsHandleRegistry.push_back(handle);
  }
}

void UnregisterEmsHandle(std::uint16_t handle) {
  if (!EmsPresent || handle == 0) return;
  auto slot = std::find(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), handle);
  if (slot != EmsHandleRegistry.end()) *slot = 0;
}

void ReleaseAllEms() {
  if (!EmsPresent || EmsHandleRegistry.empty()) return;
  for (std::uint16_t handle : EmsHandleRegistry) {
    if (handle != 0) EmsRelease(handle);
  }
  EmsHandleRegistry.clear();
  EmsHandleRegistry.shrink_to_fit();
}

void EmsExit() {
  // The earlier handler goes back before the handles are released, so the chain no longer points
  // here.
  SetExitHandler(SavedExit);
  ReleaseAllEms();
}

}  // namespace

void StartEms() {
  EmsPresent = false;
  EmsRegs = EmsRegisters{};
  EmsStatus = 0;
  EmsWindow.fill(nullptr);
  EmsHandleRegistry.clear();
  EmsHandleRegistry.shrink_to_fit();
  DetectEms();
  if (EmsPresent) {
    // The frame must be known before EmsFreePages is asked, or it would answer 0 and the registry
    // would start without slots.
    GetPageFrame();
    EmsHandleRegistry.assign(EmsFreePages(), 0);
  }
  SavedExit = CurrentExitHandler();
  SetExitHandler(EmsExit);
}

std::uint16_t EmsFreePages() {
  if (!EmsUsableForData()) return 0;
  EmsCall(kEmsGetPageCounts);
  // A failed call also gives 0, the same answer as no free pages.
  return EmsStatus == 0 ? EmsRegs.BX : 0;
}

std::uint16_t EmsAllocate(std::uint16_t pages) {
  if (!EmsUsableForData()) return 0;
  EmsRegs.BX = pages;
  EmsCall(kEmsAllocatePages);
  if (EmsStatus != 0) return 0;
  const std::uint16_t handle = EmsRegs.DX;
  RegisterEmsHandle(handle);
  return handle;
}

void EmsMap(std::uint16_t window, std::uint16_t page, std::uint16_t handle) {
  if (!EmsPresent) return;
  // EmsMap(1, 1, h) sends AL = 0 and BX = 0; a failure shows only in EmsStatus.
  SetAL(static_cast<std::uint8_t>(window - 1));
  EmsRegs.BX = static_cast<std::uint16_t>(page - 1);
  EmsRegs.DX = handle;
  EmsCall(kEmsMapPage);
}

void EmsRelease(std::uint16_t handle) {
  if (!EmsPresent) return;
  EmsRegs.DX = handle;
  EmsCall(kEmsDeallocatePages);
}

void EmsFree(std::uint16_t handle) {
  if (!EmsPresent) return;
  EmsRelease(handle);
  UnregisterEmsHandle(handle);
}

}  // namespace rostram
