// Region locking, the DOS version and the commit of a file.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace rostram {

// 10 × major + minor div 10 (6.22 gives 62).
extern std::uint16_t DosVersion;
// Region locking on multi-node systems only; set from the configuration.
extern bool LockingEnabled;

enum class RegionMode : std::uint8_t { Lock = 0, Unlock = 1 };

inline constexpr int kMaxLockAttempts = 46;

void ReadDosVersion();
// Turns locking on or off, and with it the host's check for regions locked elsewhere.
void SetLockingEnabled(bool on);
// 0 when done (or locking is off), else the code of the last attempt. May stop the program.
DosCode RegionLock(RegionMode mode, DosFile& file, std::int32_t offset, std::int32_t length);
void ReportShareError(DosCode code);
void CommitFile(DosFile& file);

}  // namespace rostram
