#include "system/delay.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/signals.h"
#include "system/multitasker.h"

namespace rostram {

std::uint8_t TimingMode = 1;
std::array<std::uint16_t, 12> MonthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// Every wait starts at a clock edge, then gives the time slice away before each reading, so
// even a count of 0 or less waits for one edge and releases once. The remaining counts are
// kept wider than the clocks' steps: a long step (the program was stopped for a while) ends
// the wait instead of wrapping the count round to a large positive number.
//
// A wait is a stop point of a signal that ends the run, at its start and after every sleep
// (which the signal cuts short): a run that waits for a node's lock ends at once when told to.

void NextPass() {
  ReleaseTimeSlice();
  TakeSignalStop();
}

void AwaitEdge() {
  Clock().AwaitEdge();
  TakeSignalStop();
}

std::uint16_t TimeOfDayLowWord() {
  std::uint32_t ticks = 0;
  std::uint8_t midnight = 0;
  Clock().ReadTimeOfDay(ticks, midnight);
  // The reading took the BIOS midnight flag away from DOS, so the date is ours to move on.
  if (midnight == 1) AdvanceDate();
  return static_cast<std::uint16_t>(ticks);
}

// A low word below the one before has wrapped: past 65535 about once an hour, or back to 0 at
// midnight. Readings are made a time slice apart, so that step is one tick; counting it so
// keeps the wait close to its length and never lets it run on.
std::int32_t TicksBetween(std::uint16_t previous, std::uint16_t now) {
  return now >= previous ? now - previous : 1;
}

std::int32_t WaitOnTimeOfDay(std::int16_t count) {
  const std::uint16_t reference = TimeOfDayLowWord();
  std::uint16_t previous = TimeOfDayLowWord();
  while (previous == reference) {
    AwaitEdge();
    previous = TimeOfDayLowWord();
  }
  std::int32_t remaining = count;
  do {
    NextPass();
    const std::uint16_t now = TimeOfDayLowWord();
    remaining -= TicksBetween(previous, now);
    previous = now;
  } while (remaining > 0);
  return count - remaining;
}

std::int32_t HundredthsBetween(std::uint8_t previous, std::uint8_t now) {
  return now >= previous ? now - previous : (100 - previous) + now;
}

// Hundredths to ticks of 1/18.2 s, to the nearest.
std::int32_t TicksOfHundredths(std::int32_t hundredths) {
  return (hundredths * 182 + 500) / 1000;
}

std::int32_t WaitOnHundredths(std::int16_t count) {
  // A tick is 5.49 hundredths: 9 ticks wait 49 hundredths, 4 ticks 22.
  const std::int32_t wanted = std::int32_t{count} * 5 + count / 2;
  std::int32_t remaining = wanted;
  const std::uint8_t reference = Clock().Hundredths();
  std::uint8_t previous = Clock().Hundredths();
  while (previous == reference) {
    AwaitEdge();
    previous = Clock().Hundredths();
  }
  do {
    NextPass();
    const std::uint8_t now = Clock().Hundredths();
    remaining -= HundredthsBetween(previous, now);
    previous = now;
  } while (remaining > 0);
  return TicksOfHundredths(wanted - remaining);
}

// The counter restarts at 0 at midnight; a reading below the one before counts as one tick,
// so a wait across midnight still ends about count ticks after it began. Without such a
// drop, the elapsed ticks are exactly now - start.
std::int32_t WaitOnTickCounter(std::int16_t count) {
  const std::uint32_t reference = Clock().TickCounter();
  std::uint32_t previous = Clock().TickCounter();
  while (previous == reference) {
    AwaitEdge();
    previous = Clock().TickCounter();
  }
  std::int64_t elapsed = 0;
  do {
    NextPass();
    const std::uint32_t now = Clock().TickCounter();
    elapsed += now >= previous ? now - previous : 1;
    previous = now;
  } while (elapsed < count);
  return static_cast<std::int32_t>(std::min<std::int64_t>(elapsed, INT32_MAX));
}

}  // namespace

std::int32_t WaitTicks(std::int16_t count) {
  TakeSignalStop();
  Clock().WaitStarted(count);
  switch (TimingMode) {
    case 0:
      return WaitOnTimeOfDay(count);
    case 1:
      return WaitOnHundredths(count);
    case 2:
      return WaitOnTickCounter(count);
    default:
      return 0;
  }
}

// Every year divisible by 4 is a leap year here, century years included.
void AdvanceDate() {
  DosDate date = Clock().GetDate();
  // DOS never reports such a month; there is no length to compare the day with.
  if (date.Month < 1 || date.Month > 12) return;
  MonthLengths[1] = date.Year % 4 == 0 ? 29 : 28;
  ++date.Day;
  if (date.Day > MonthLengths[date.Month - 1]) {
    date.Day = 1;
    ++date.Month;
  }
  if (date.Month > 12) {
    date.Month = 1;
    ++date.Year;
  }
  Clock().SetDate(date);
}

}  // namespace rostram
