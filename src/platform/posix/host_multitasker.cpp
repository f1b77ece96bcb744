#include <ctime>

#include "platform/dos_system.h"
#include "platform/multitasker_service.h"
#include "platform/posix/current_service.h"

namespace rostram {

namespace {

// The host is none of the environments the probes look for. Giving the processor away is a
// short sleep: a waiting run then costs almost no processor time, and the delay loops, which
// read their clock after every release, still end promptly.
class HostMultitasker final : public MultitaskerService {
 public:
  std::uint8_t DesqviewProbe() override { return 0xFF; }
  std::uint8_t WindowsEnhancedProbe() override { return 0x00; }
  std::uint8_t DosMajorVersion() override { return GetDosVersion().Major; }
  // No handler of INT 2Fh AX 4680h: AX comes back unchanged.
  std::uint16_t WindowsStandardProbe() override { return 0x4680; }
  std::uint8_t DoubleDosProbe() override { return 0x00; }

  void DesqviewRelease() override { Nap(); }
  void DoubleDosRelease() override { Nap(); }
  std::uint8_t MultiplexRelease() override {
    Nap();
    return 0x00;
  }
  void DosIdle() override { Nap(); }

 private:
  // A signal cuts the nap short on purpose (no rest of it is slept): the wait that called it
  // then takes the signal's stop.
  static void Nap() {
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
};

HostMultitasker hostMultitasker;
CurrentService<MultitaskerService> currentMultitasker(hostMultitasker);

}  // namespace

MultitaskerService& Multitaskers() {
  return currentMultitasker.Get();
}

void SetMultitaskerService(MultitaskerService* service) {
  currentMultitasker.Set(service);
}

}  // namespace rostram
