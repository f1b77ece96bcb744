// Multitasker probes and release calls, as the interrupts would answer them.
//
// On the host every probe answers absent and the release calls give the processor away by
// sleeping about a millisecond, so a waiting run costs almost no processor time. Tests install
// probes that answer as a given environment would.
#pragma once

#include <cstdint>

namespace rostram {

class MultitaskerService {
 public:
  virtual ~MultitaskerService() = default;
  // DOS 2Bh with AL 01h, CX 4445h, DX 5351h: AL on return (FFh: no DESQview).
  virtual std::uint8_t DesqviewProbe() = 0;
  // INT 2Fh AX 1600h: AL on return (00h or 80h: no Windows in enhanced mode).
  virtual std::uint8_t WindowsEnhancedProbe() = 0;
  // DOS 30h: the major version (20 under OS/2 2.x).
  virtual std::uint8_t DosMajorVersion() = 0;
  // INT 2Fh AX 4680h: AX on return (0: Windows in real or standard mode).
  virtual std::uint16_t WindowsStandardProbe() = 0;
  // DOS E4h: AL on return (non-zero: DoubleDOS).
  virtual std::uint8_t DoubleDosProbe() = 0;

  // INT 15h AX 1000h.
  virtual void DesqviewRelease() = 0;
  // INT 21h AX EE01h.
  virtual void DoubleDosRelease() = 0;
  // INT 2Fh AX 1680h: AL on return (00h: supported and released).
  virtual std::uint8_t MultiplexRelease() = 0;
  // INT 28h.
  virtual void DosIdle() = 0;
};

MultitaskerService& Multitaskers();
// nullptr puts the host service back.
void SetMultitaskerService(MultitaskerService* service);

}  // namespace rostram
