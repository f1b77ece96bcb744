// An expanded-memory manager for tests, behaving as a real one does behind INT 67h:
//
//   TestEmsManager ems(8);          // 8 free logical pages; installed until it goes away
//   ems.RefusePageFrame = true;     // function 41h answers an error
//   ... StartEms(); ...
//   EXPECT_EQ(ems.Calls(0x45), 2);  // two deallocations
//
// A page frame of four 16 KB physical pages at segment FrameSegment; handles from 1, each with
// its logical pages; the status in AH (0 for success, the EMS error codes otherwise). Mapping
// a logical page into a physical page shows its bytes in the frame and keeps the bytes of the
// page it replaces, as bank switching does.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/ems_manager.h"

namespace rostram::test {

class TestEmsManager : public EmsManager {
 public:
  static constexpr std::uint16_t kDefaultFrameSegment = 0xD000;
  static constexpr std::size_t kPhysicalPages = 4;
  static constexpr std::size_t kPageBytes = 16384;

  // EMS status codes (AH).
  static constexpr std::uint8_t kOk = 0x00;
  static constexpr std::uint8_t kInternalError = 0x80;
  static constexpr std::uint8_t kInvalidHandle = 0x83;
  static constexpr std::uint8_t kUndefinedFunction = 0x84;
  static constexpr std::uint8_t kNoMoreHandles = 0x85;
  static constexpr std::uint8_t kMoreThanTotal = 0x87;
  static constexpr std::uint8_t kMoreThanFree = 0x88;
  static constexpr std::uint8_t kZeroPages = 0x89;
  static constexpr std::uint8_t kLogicalPageOutOfRange = 0x8A;
  static constexpr std::uint8_t kPhysicalPageOutOfRange = 0x8B;

  explicit TestEmsManager(std::uint16_t totalPages = 8);
  ~TestEmsManager() override;
  TestEmsManager(const TestEmsManager&) = delete;
  TestEmsManager& operator=(const TestEmsManager&) = delete;

  // How detection finds the manager.
  bool NameAtVector = true;
  bool OpensAsFile = false;
  bool RefusePageFrame = false;
  std::uint16_t FrameSegment = kDefaultFrameSegment;

  // Pages that another program holds or gives back behind the driver's back.
  void SetTotalPages(std::uint16_t total);
  std::uint16_t FreePages() const;
  std::size_t HandlesInUse() const { return handles_.size(); }
  bool Allocated(std::uint16_t handle) const { return handles_.count(handle) != 0; }
  std::vector<std::uint16_t> AllocatedHandles() const;

  // The bytes of a logical page (from 0) of a handle, as the manager holds them.
  std::vector<std::uint8_t> PageBytes(std::uint16_t handle, std::uint16_t page);
  std::uint8_t* Frame() { return frame_.data(); }

  int Calls(std::uint8_t function) const;
  int DetectionOpens() const { return opens_; }
  // The registers as each call found them, in order.
  std::vector<EmsRegisters> Log;
  // Handles given back by successful deallocations, in order.
  std::vector<std::uint16_t> Released;

  bool DeviceNameAtVector() override { return NameAtVector; }
  bool OpensByName() override;
  void Interrupt(EmsRegisters& regs) override;
  std::uint8_t* FarAddress(std::uint16_t segment, std::uint16_t offset) override;

 private:
  struct Mapping {
    bool Mapped = false;
    std::uint16_t Handle = 0;
    std::uint16_t Page = 0;
  };
  using Page = std::vector<std::uint8_t>;

  std::uint8_t GetPageFrame(EmsRegisters& regs);
  std::uint8_t GetPageCounts(EmsRegisters& regs);
  std::uint8_t AllocatePages(EmsRegisters& regs);
  std::uint8_t MapPage(EmsRegisters& regs);
  std::uint8_t DeallocatePages(EmsRegisters& regs);
  std::uint16_t PagesInUse() const;
  // Writes the frame's bytes back to the pages mapped there.
  void SaveFrame();

  std::uint16_t total_;
  std::array<std::uint8_t, kPhysicalPages * kPageBytes> frame_{};
  std::array<Mapping, kPhysicalPages> mapped_{};
  std::map<std::uint16_t, std::vector<Page>> handles_;
  std::map<std::uint8_t, int> calls_;
  int opens_ = 0;
};

}  // namespace rostram::test
