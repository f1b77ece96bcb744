// Which multitasker the program runs under, and giving the rest of a time slice back to it.
#pragma once

#include <cstdint>

namespace rostram {

// The codes of Multitasker.
enum MultitaskerCode : std::uint8_t {
  kNoMultitasker = 0,
  kDoubleDos = 1,
  kDesqview = 2,
  kWindowsStandard = 3,  // Windows in real or standard mode
  kWindowsEnhanced = 4,
  kOs2 = 5,
};

// The multitasker found at start-up, a MultitaskerCode.
extern std::uint8_t Multitasker;
// Turns false for good the first time the multiplex release call is not supported.
extern bool SliceCallSupported;

// Start-up step 2: SliceCallSupported := true, TimingMode := 1, Multitasker by the probes.
void DetectMultitasker();
void ReleaseTimeSlice();

}  // namespace rostram
