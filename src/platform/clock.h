// The clocks the delay service counts on, and the date.
//
// The host gives ticks of 1/18.2 s and hundredths of a second from its own clock and keeps its
// own date, so a reading never reports midnight; the date is never set by this program. Tests
// install a fake clock (tests/doubles) so no test waits in real time.
#pragma once

#include <cstdint>

namespace rostram {

struct DosDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

class ClockService {
 public:
  virtual ~ClockService() = default;
  // INT 1Ah function 00h: ticks since midnight and the midnight flag (cleared by the reading).
  virtual void ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnightFlag) = 0;
  // The 32-bit tick counter at 0040h:006Ch.
  virtual std::uint32_t TickCounter() = 0;
  // DOS function 2Ch, the hundredths field (0 to 99).
  virtual std::uint8_t Hundredths() = 0;
  // DOS functions 2Ah and 2Bh.
  virtual DosDate GetDate() = 0;
  virtual void SetDate(const DosDate& date) = 0;

  // Told by WaitTicks at the start of every wait, before any reading, with the count asked
  // for. The host ignores it; a fake clock records it, so a test can tell how many pauses of
  // what length a run made without counting clock edges.
  virtual void WaitStarted(std::int16_t /*count*/) {}
  // Called by a wait between readings that found the clock where it stood, while it waits for
  // the clock's first edge. The host sleeps briefly, so that even that part of a wait costs
  // next to no processor time; a fake clock, which moves only when read, does nothing.
  virtual void AwaitEdge() {}
};

ClockService& Clock();
// nullptr puts the host clock back.
void SetClockService(ClockService* clock);

}  // namespace rostram
