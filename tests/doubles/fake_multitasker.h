// A multitasker whose probes answer as a test says and whose release calls are counted and
// return at once.
//
// It installs itself on construction and puts back the service it displaced on destruction
// (so fakes nest: declare an inner one after an outer one). Its
// default answers are the host's: no environment found, and the multiplex release supported.
// OnRelease, when set, runs on every release call (FakeClock uses it to let time pass while
// the program gives its time slice away).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/multitasker_service.h"

namespace rostram::test {

class FakeMultitasker final : public MultitaskerService {
 public:
  FakeMultitasker();
  ~FakeMultitasker() override;
  FakeMultitasker(const FakeMultitasker&) = delete;
  FakeMultitasker& operator=(const FakeMultitasker&) = delete;

  // Probe answers, as the registers would hold them on return.
  std::uint8_t DesqviewAnswer = 0xFF;
  std::uint8_t WindowsEnhancedAnswer = 0x00;
  std::uint8_t DosMajorAnswer = 6;
  std::uint16_t WindowsStandardAnswer = 0x4680;
  std::uint8_t DoubleDosAnswer = 0x00;
  // AL after INT 2Fh AX 1680h: 00h supported, anything else not.
  std::uint8_t MultiplexAnswer = 0x00;

  // How often each probe ran.
  int DesqviewProbes = 0;
  int WindowsEnhancedProbes = 0;
  int DosMajorProbes = 0;
  int WindowsStandardProbes = 0;
  int DoubleDosProbes = 0;

  // How often each release call ran.
  int DesqviewReleases = 0;
  int DoubleDosReleases = 0;
  int MultiplexReleases = 0;
  int DosIdles = 0;
  // Every release call of any kind (one ReleaseTimeSlice may make two).
  int ReleaseCalls() const {
    return DesqviewReleases + DoubleDosReleases + MultiplexReleases + DosIdles;
  }

  std::function<void()> OnRelease;

  std::uint8_t DesqviewProbe() override;
  std::uint8_t WindowsEnhancedProbe() override;
  std::uint8_t DosMajorVersion() override;
  std::uint16_t WindowsStandardProbe() override;
  std::uint8_t DoubleDosProbe() override;
  void DesqviewRelease() override;
  void DoubleDosRelease() override;
  std::uint8_t MultiplexRelease() override;
  void DosIdle() override;

 private:
  void Released();
  MultitaskerService* displaced_;
};

}  // namespace rostram::test
