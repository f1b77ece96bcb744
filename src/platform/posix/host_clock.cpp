#include "platform/posix/host_clock.h"

#include <cstdint>

#include "platform/posix/current_service.h"

namespace rostram {

namespace {

timespec Monotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

void HostClock::ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnightFlag) {
  ticks = TickCounter();
  // The host keeps its own date; nothing here needs to move it on.
  midnightFlag = 0;
}

std::uint32_t HostClock::TickCounter() {
  const timespec now = Monotonic();
  const std::uint64_t seconds = static_cast<std::uint64_t>(now.tv_sec) * speed_;
  const std::uint64_t fraction =
      static_cast<std::uint64_t>(now.tv_nsec) * speed_ * 182 / 1'000'000'000;
  return static_cast<std::uint32_t>((seconds * 182 + fraction) / 10);
}

std::uint8_t HostClock::Hundredths() {
  const timespec now = Monotonic();
  const std::uint64_t hundredths = static_cast<std::uint64_t>(now.tv_sec) * speed_ * 100 +
                                   static_cast<std::uint64_t>(now.tv_nsec) * speed_ / 10'000'000;
  return static_cast<std::uint8_t>(hundredths % 100);
}

DosDate HostClock::GetDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// A tick lasts 55 ms: spinning until it turns would burn the processor for half a tick on every
// pause of a waiting run. A signal cuts the sleep short, as it does the time slice's.
void HostClock::AwaitEdge() {
  timespec pause{0, static_cast<long>(1'000'000 / speed_)};
  nanosleep(&pause, nullptr);
}

namespace {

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
