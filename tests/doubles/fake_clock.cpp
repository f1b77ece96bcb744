/*
 * Serves time of day, tick counter and hundredths from one shared pair of values, so the step made
 * by one reading shows in the next reading of another kind. Each reading checks the limit, counts
 * itself, makes a scripted value current if one is queued, and steps on only after its answer is
 * fixed. The date stands apart: no step changes it.
 */
#include "doubles/fake_clock.h"

#include <algorithm>
#include <stdexcept>

namespace rostram::test {

FakeClock::FakeClock() : displaced_(&Clock()) {
  SetClockService(this);
  // The steps are looked up at each release, so a test may change them after construction.
  Multitasker.OnRelease = [this] { Step(ReleaseTickStep, ReleaseHundredthStep); };
}

FakeClock::~FakeClock() {
  SetClockService(displaced_);
}

int FakeClock::WaitsOf(std::int16_t count) const {
  return static_cast<int>(std::count(Waits.begin(), Waits.end(), count));
}

void FakeClock::Step(std::uint32_t ticks, std::uint8_t hundredths) {
  NowTicks += ticks;
  // The sum is made in int, so 99 + 255 gives 354 and then 54, without an 8-bit wrap.
  NowHundredths = static_cast<std::uint8_t>((NowHundredths + hundredths) % 100);
}

void FakeClock::CountReading() {
  // Tested before the count goes up: with a limit of 3 the fourth reading throws, uncounted and
  // with its script entry still queued.
  if (Readings() >= ReadingLimit) {
    throw std::runtime_error("fake clock read past its limit: the wait runs on");
  }
}

void FakeClock::ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnightFlag) {
  CountReading();
  ++TimeOfDayReadings;
  if (!TimeOfDayScript.empty()) {
    NowTicks = TimeOfDayScript.front().Ticks;
    midnightFlag = TimeOfDayScript.front().Midnight;
    TimeOfDayScript.pop_front();
  } else {
    midnightFlag = MidnightFlag;
    MidnightFlag = 0;
  }
  ticks = NowTicks;
  Step(TickStep, HundredthStep);
}

std::uint32_t FakeClock::TickCounter() {
  CountReading();
  ++CounterReadings;
  if (!CounterScript.empty()) {
    NowTicks = CounterScript.front();
    CounterScript.pop_front();
  }
  std::uint32_t ticks = NowTicks;
  Step(TickStep, HundredthStep);
  return ticks;
}

std::uint8_t FakeClock::Hundredths() {
  CountReading();
  ++HundredthReadings;
  if (!HundredthScript.empty()) {
    NowHundredths = HundredthScript.front();
    HundredthScript.pop_front();
  }
  std::uint8_t hundredths = NowHundredths;
  Step(TickStep, HundredthStep);
  return hundredths;
}

DosDate FakeClock::GetDate() {
  return Date;
}

void FakeClock::SetDate(const DosDate& date) {
  Date = date;
  DatesSet.push_back(date);
}

void FakeClock::WaitStarted(std::int16_t count) {
  Waits.push_back(count);
}

}  // namespace rostram::test
