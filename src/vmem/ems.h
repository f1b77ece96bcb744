// The expanded-memory driver: a thin layer over the manager (INT 67h) with a registry of every
// handle it allocated, so the shut-down handler can give all of them back. Window and page
// numbers are 1-based here; the manager counts from 0.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ems_manager.h"

namespace rostram {

inline constexpr std::uint32_t kEmsPageSize = 16384;

extern bool EmsPresent;
extern EmsRegisters EmsRegs;
extern std::uint16_t EmsStatus;
extern std::array<std::uint8_t*, 4> EmsWindow;

// Start-up step 6.
void StartEms();
bool DetectEms();
void EmsCall(std::uint8_t function);
std::uint16_t EmsFreePages();
std::uint16_t EmsAllocate(std::uint16_t pages);
void EmsMap(std::uint16_t window, std::uint16_t page, std::uint16_t handle);
void EmsRelease(std::uint16_t handle);
void EmsFree(std::uint16_t handle);
void RegisterEmsHandle(std::uint16_t handle);
void UnregisterEmsHandle(std::uint16_t handle);
void ReleaseAllEms();

}  // namespace rostram
