// The program's one pause, counted in timer ticks of 1/18.2 s on the clock TimingMode chooses.
#pragma once

#include <array>
#include <cstdint>

namespace rostram {

// 0 BIOS time of day, 1 DOS hundredths, 2 BIOS tick counter, other values: no waiting.
extern std::uint8_t TimingMode;
extern std::array<std::uint16_t, 12> MonthLengths;

void WaitTicks(std::int16_t count);
void AdvanceDate();

}  // namespace rostram
