// A clock that moves only when it is read (or when the program gives its time slice away), so
// that no test waits in real time and every wait ends after a known number of readings.
//
// Installing: a FakeClock installs itself on construction, together with its own
// FakeMultitasker (the member Multitasker: every probe absent, releases instant and counted),
// and puts back what it displaced on destruction. A test that wants other probe answers sets
// them on clock.Multitasker, or declares its own FakeMultitasker after the clock.
//
// Time: the clock holds a tick count (NowTicks, shared by the time-of-day reading and the tick
// counter) and a hundredths value (NowHundredths, 0 to 99). Every reading returns the current
// value and then moves the time on by TickStep ticks and HundredthStep hundredths (hundredths
// wrap from 99 to 0). Every release call of the multitasker moves it on by ReleaseTickStep and
// ReleaseHundredthStep (0 by default). With the defaults, a wait of 9 ticks in the tick modes
// makes 11 readings, and in the hundredths mode 51.
//
// Scripts: while a script holds values, a reading of that clock takes the next scripted value
// as the current one, returns it and then steps on from it as above. So {97, 3} gives the
// readings 97 and 3, and then 4, 5, ... The midnight flag of a time-of-day reading comes from
// its scripted entry, else from MidnightFlag, which the reading clears (as the BIOS does).
//
// Counting: every reading is counted by kind. WaitTicks tells the clock of every wait before it
// reads anything (ClockService::WaitStarted); Waits holds the counts asked for, in order, so a
// test of the retries checks e.g. WaitsOf(9) == 121. A reading past ReadingLimit throws
// std::runtime_error, so a wait that would run on fails its test instead of hanging it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "doubles/fake_multitasker.h"
#include "platform/clock.h"

namespace rostram::test {

class FakeClock final : public ClockService {
 public:
  struct TimeOfDayReading {
    std::uint32_t Ticks = 0;
    std::uint8_t Midnight = 0;
  };

  FakeClock();
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  FakeMultitasker Multitasker;

  std::uint32_t NowTicks = 1000;
  std::uint8_t NowHundredths = 0;
  std::uint32_t TickStep = 1;
  std::uint8_t HundredthStep = 1;
  std::uint32_t ReleaseTickStep = 0;
  std::uint8_t ReleaseHundredthStep = 0;
  std::uint8_t MidnightFlag = 0;

  std::deque<TimeOfDayReading> TimeOfDayScript;
  std::deque<std::uint32_t> CounterScript;
  std::deque<std::uint8_t> HundredthScript;

  DosDate Date{2026, 12, 22};
  std::vector<DosDate> DatesSet;

  int TimeOfDayReadings = 0;
  int CounterReadings = 0;
  int HundredthReadings = 0;
  int Readings() const { return TimeOfDayReadings + CounterReadings + HundredthReadings; }
  long ReadingLimit = 10'000'000;

  std::vector<std::int16_t> Waits;
  int WaitsOf(std::int16_t count) const;

  // Moves the time on as one reading does.
  void Step(std::uint32_t ticks, std::uint8_t hundredths);

  void ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnightFlag) override;
  std::uint32_t TickCounter() override;
  std::uint8_t Hundredths() override;
  DosDate GetDate() override;
  void SetDate(const DosDate& date) override;
  void WaitStarted(std::int16_t count) override;

 private:
  void CountReading();
  ClockService* displaced_;
};

}  // namespace rostram::test
