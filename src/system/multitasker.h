// Which multitasker the program runs under, and giving the rest of a time slice back to it.
#pragma once

#include <cstdint>

namespace rostram {

// 0 none, 1 DoubleDOS, 2 DESQview, 3 Windows real/standard, 4 Windows enhanced, 5 OS/2.
extern std::uint8_t Multitasker;
// Turns false for good the first time the multiplex release call is not supported.
extern bool SliceCallSupported;

// Start-up step 2: SliceCallSupported := true, TimingMode := 1, Multitasker by the probes.
void DetectMultitasker();
void ReleaseTimeSlice();

}  // namespace rostram
