// The program's one pause, counted in timer ticks of 1/18.2 s on the clock TimingMode chooses.
#pragma once

#include <array>
#include <cstdint>

namespace rostram {

// 0 BIOS time of day, 1 DOS hundredths, 2 BIOS tick counter, other values: no waiting.
extern std::uint8_t TimingMode;
extern std::array<std::uint16_t, 12> MonthLengths;

// Waits count ticks and answers how many passed on its clock, as the wait counted them (count
// or a little more; 0 in a mode that does not wait), so a caller can tell how long it has
// waited in all on the clock that drives the waits, the fake one of a test included.
std::int32_t WaitTicks(std::int16_t count);
void AdvanceDate();

}  // namespace rostram
