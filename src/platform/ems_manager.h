// The expanded-memory manager (INT 67h) as the driver sees it.
//
// On the host no manager is present: detection answers absent and nothing else is reached.
// Tests install a test manager that behaves like a real one (page frame, a pool of pages,
// handles, status codes).
#pragma once

#include <cstdint>

namespace rostram {

// The one register block through which every call passes.
struct EmsRegisters {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0;
  std::uint16_t Flags = 0;
};

class EmsManager {
 public:
  virtual ~EmsManager() = default;
  // The eight bytes at offset 000Ah of the INT 67h vector's segment equal "EMMXXXX0".
  virtual bool DeviceNameAtVector() = 0;
  // "EMMXXXX0" opens as an existing file (and was closed again).
  virtual bool OpensByName() = 0;
  // INT 67h with these registers; the manager sets AH and its results.
  virtual void Interrupt(EmsRegisters& regs) = 0;
  // The host address of a far address segment:offset inside the page frame.
  virtual std::uint8_t* FarAddress(std::uint16_t segment, std::uint16_t offset) = 0;
};

EmsManager& EmsManagerService();
// nullptr puts the host's (absent) manager back.
void SetEmsManager(EmsManager* manager);

}  // namespace rostram
