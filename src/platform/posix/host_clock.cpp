#include <ctime>

#include "platform/clock.h"
#include "platform/posix/current_service.h"

namespace rostram {

namespace {

// Ticks of the PC timer (18.2 a second) and hundredths both come from the monotonic clock, so
// a change of the host's wall time never makes a wait end early or run on. Only differences
// between readings matter; the origin is the host's.
class HostClock final : public ClockService {
 public:
  void ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnightFlag) override {
    ticks = TickCounter();
    // The host keeps its own date; nothing here needs to move it on.
    midnightFlag = 0;
  }

  std::uint32_t TickCounter() override {
    timespec now = Monotonic();
    std::uint64_t seconds = static_cast<std::uint64_t>(now.tv_sec);
    std::uint64_t fraction = static_cast<std::uint64_t>(now.tv_nsec) * 182 / 1'000'000'000;
    return static_cast<std::uint32_t>((seconds * 182 + fraction) / 10);
  }

  std::uint8_t Hundredths() override {
    timespec now = Monotonic();
    return static_cast<std::uint8_t>(now.tv_nsec / 10'000'000);
  }

  DosDate GetDate() override {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  // The host's date is never set by this program.
  void SetDate(const DosDate&) override {}

  // A tick lasts 55 ms: spinning until it turns would burn the processor for half a tick on
  // every pause of a waiting run. A signal cuts the sleep short, as it does the time slice's.
  void AwaitEdge() override {
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }

 private:
  static timespec Monotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
  }
};

HostClock hostClock;
CurrentService<ClockService> currentClock(hostClock);

}  // namespace

ClockService& Clock() {
  return currentClock.Get();
}

void SetClockService(ClockService* clock) {
  currentClock.Set(clock);
}

}  // namespace rostram
