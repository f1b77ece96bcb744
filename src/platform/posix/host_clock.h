// The clock of the host: ticks of the PC timer (18.2 a second) and hundredths both from the
// monotonic clock, so a change of the host's wall time never makes a wait end early or run on.
// Only differences between readings matter; the origin is the host's. The date is the host's
// own, never set by this program.
#pragma once

#include <ctime>

#include "platform/clock.h"

namespace rostram {

class HostClock : public ClockService {
 public:
  // `speed` times as fast as the host's time: 1 for a run; a test of waits against other
  // processes runs them faster in real time with the same arithmetic.
  explicit HostClock(unsigned speed = 1) : speed_(speed) {}

  void ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnightFlag) override;
  std::uint32_t TickCounter() override;
  std::uint8_t Hundredths() override;
  DosDate GetDate() override;
  void SetDate(const DosDate&) override {}
  void AwaitEdge() override;

 private:
  unsigned speed_;
};

}  // namespace rostram
