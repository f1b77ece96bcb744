#include "system/multitasker.h"

#include "platform/multitasker_service.h"
#include "system/delay.h"

namespace rostram {

std::uint8_t Multitasker = kNoMultitasker;
bool SliceCallSupported = true;

namespace {

// The codes are numbered independently of the order of the probes: DESQview answers a request
// that plain DOS refuses, so it is asked first, and DoubleDOS last.
MultitaskerCode ProbeMultitasker() {
  MultitaskerService& probes = Multitaskers();
  if (probes.DesqviewProbe() != 0xFF) return kDesqview;
  std::uint8_t enhanced = probes.WindowsEnhancedProbe();
  if (enhanced != 0x00 && enhanced != 0x80) return kWindowsEnhanced;
  if (probes.DosMajorVersion() == 20) return kOs2;
  if (probes.WindowsStandardProbe() == 0) return kWindowsStandard;
  if (probes.DoubleDosProbe() != 0) return kDoubleDos;
  return kNoMultitasker;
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
    case kDesqview:
      release.DesqviewRelease();
      break;
    case kDoubleDos:
      release.DoubleDosRelease();
      break;
    default:
      ReleaseThroughMultiplex(release);
      break;
  }
}

}  // namespace rostram
