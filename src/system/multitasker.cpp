#include "system/multitasker.h"

#include "platform/multitasker_service.h"
#include "system/delay.h"

namespace rostram {

std::uint8_t Multitasker = 0;
bool SliceCallSupported = true;

namespace {

// The codes are numbered independently of the order of the probes: DESQview answers a request
// that plain DOS refuses, so it is asked first, and DoubleDOS last.
std::uint8_t ProbeMultitasker() {
  MultitaskerService& probes = Multitaskers();
  if (probes.DesqviewProbe() != 0xFF) return 2;
  std::uint8_t enhanced = probes.WindowsEnhancedProbe();
  if (enhanced != 0x00 && enhanced != 0x80) return 4;
  if (probes.DosMajorVersion() == 20) return 5;
  if (probes.WindowsStandardProbe() == 0) return 3;
  if (probes.DoubleDosProbe() != 0) return 1;
  return 0;
}

void ReleaseThroughMultiplex(MultitaskerService& release) {
  if (SliceCallSupported) {
    if (release.MultiplexRelease() == 0x00) return;
    SliceCallSupported = false;
  }
  release.DosIdle();
}

}  // namespace

void DetectMultitasker() {
  SliceCallSupported = true;
  TimingMode = 1;
  Multitasker = ProbeMultitasker();
}

void ReleaseTimeSlice() {
  MultitaskerService& release = Multitaskers();
  switch (Multitasker) {
    case 2:
      release.DesqviewRelease();
      break;
    case 1:
      release.DoubleDosRelease();
      break;
    default:
      ReleaseThroughMultiplex(release);
      break;
  }
}

}  // namespace rostram
