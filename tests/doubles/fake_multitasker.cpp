/*
 * Answers each probe from a field the test can set, after counting it. The release calls share one
 * path: each counts itself and then goes through Released(), so a callback already sees the new
 * count.
 */
#include "doubles/fake_multitasker.h"

namespace rostram::test {

FakeMultitasker::FakeMultitasker() : displaced_(&Multitaskers()) {
  SetMultitaskerService(this);
}

FakeMultitasker::~FakeMultitasker() {
  SetMultitaskerService(displaced_);
}

std::uint8_t FakeMultitasker::DesqviewProbe() {
  ++DesqviewProbes;
  return DesqviewAnswer;
}

std::uint8_t FakeMultitasker::WindowsEnhancedProbe() {
  ++WindowsEnhancedProbes;
  return WindowsEnhancedAnswer;
}

std::uint8_t FakeMultitasker::DosMajorVersion() {
  ++DosMajorProbes;
  return DosMajorAnswer;
}

std::uint16_t FakeMultitasker::WindowsStandardProbe() {
  ++WindowsStandardProbes;
  return WindowsStandardAnswer;
}

std::uint8_t FakeMultitasker::DoubleDosProbe() {
  ++DoubleDosProbes;
  return DoubleDosAnswer;
}

void FakeMultitasker::DesqviewRelease() {
  ++DesqviewReleases;
  Released();
}

void FakeMultitasker::DoubleDosRelease() {
  ++DoubleDosReleases;
  Released();
}

std::uint8_t FakeMultitasker::MultiplexRelease() {
  ++MultiplexReleases;
  Released();
  // Read after the callback, so an OnRelease that changes MultiplexAnswer decides the answer of
  // this same call.
  return MultiplexAnswer;
}

void FakeMultitasker::DosIdle() {
  ++DosIdles;
  Released();
}

void FakeMultitasker::Released() {
  // Calling an empty std::function would throw std::bad_function_call.
  if (OnRelease) OnRelease();
}

}  // namespace rostram::test
