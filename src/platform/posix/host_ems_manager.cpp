#include <cstdint>

#include "platform/ems_manager.h"
#include "platform/posix/current_service.h"

namespace rostram {

namespace {

// No expanded-memory manager runs beside a POSIX process: detection answers absent, so the
// driver never issues a call. Should one reach it anyway, it answers "function not defined".
class AbsentEmsManager final : public EmsManager {
 public:
  bool DeviceNameAtVector() override { return false; }
  bool OpensByName() override { return false; }
  void Interrupt(EmsRegisters& regs) override {
    constexpr std::uint16_t kFunctionNotDefined = 0x84;
    regs.AX = static_cast<std::uint16_t>((kFunctionNotDefined << 8) | (regs.AX & 0xFF));
  }
  std::uint8_t* FarAddress(std::uint16_t, std::uint16_t) override { return nullptr; }
};

AbsentEmsManager absentManager;
CurrentService<EmsManager> currentManager(absentManager);

}  // namespace

EmsManager& EmsManagerService() {
  return currentManager.Get();
}

void SetEmsManager(EmsManager* manager) {
  currentManager.Set(manager);
}

}  // namespace rostram
