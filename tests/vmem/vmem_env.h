// What the virtual-memory tests share: a fresh current directory (the swap file lives there),
// an optional test expanded-memory manager, the services started as the program starts them,
// and readable copies of chains and of the free list.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "doubles/test_ems_manager.h"
#include "platform/exit_chain.h"
#include "platform/heap.h"
#include "platform/stop.h"
#include "support/temp_dir.h"
#include "vmem/ems.h"
#include "vmem/transfer.h"
#include "vmem/vblocks.h"

namespace rostram::test {

// An Extent without its link, for comparisons.
struct Piece {
  int Kind;
  int Page;
  int Offset;
  int Length;
  bool operator==(const Piece&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{kind " << p.Kind << ", page " << p.Page << ", offset " << p.Offset << ", length "
            << p.Length << "}";
}

inline std::vector<Piece> PiecesOf(const Extent* e) {
  std::vector<Piece> out;
  for (; e != nullptr; e = e->Next) out.push_back({e->Kind, e->Page, e->Offset, e->Length});
  return out;
}

inline std::vector<Piece> Chain(VArray h) {
  return PiecesOf(VArrayChain(h));
}
inline std::vector<Piece> FreeSpace() {
  return PiecesOf(FreeListHead());
}

inline std::uint8_t AH(const EmsRegisters& r) {
  return static_cast<std::uint8_t>(r.AX >> 8);
}
inline std::uint8_t AL(const EmsRegisters& r) {
  return static_cast<std::uint8_t>(r.AX & 0xFF);
}

inline constexpr int kSwap = kSwapStorage;
inline constexpr int kEms = kEmsStorage;

// Entries of a directory whose name, ignoring case, begins with "TEMPF".
inline std::vector<std::string> SwapLeftovers(const std::string& directory) {
  std::vector<std::string> found;
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return found;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("TEMPF", 0) == 0) found.push_back(name);
  }
  closedir(d);
  return found;
}

class VmemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartExitChain();
    SetLargestFreeBlock(-1);
  }

  void TearDown() override {
    RunExitChain(ProgramStop{});
    EXPECT_FALSE(SwapFileOpen);
    EXPECT_EQ(SwapLeftovers(dir_.Path()), std::vector<std::string>{});
    if (ems_ != nullptr) {
      EXPECT_EQ(ems_->HandlesInUse(), 0u) << "expanded memory still held after the run";
    }
    ems_.reset();
    SetLargestFreeBlock(-1);
  }

  // A test manager with `pages` free pages, installed before Start().
  TestEmsManager& UseEms(std::uint16_t pages) {
    ems_ = std::make_unique<TestEmsManager>(pages);
    return *ems_;
  }

  // Start-up steps 6 and 7.
  void Start() {
    StartEms();
    StartVirtualMemory();
  }

  // The swap file's size in bytes, -1 while it is not open.
  static long long SwapFileSize() {
    if (!SwapFileOpen) return -1;
    struct stat st;
    if (fstat(SwapFile.Handle, &st) != 0) return -1;
    return st.st_size;
  }

  // Runs `action`, expecting it to stop the program; gives the stop's exit code.
  template <typename Action>
  static int StopCode(Action action) {
    try {
      action();
    } catch (const ProgramStop& stop) {
      RunExitChain(stop);
      return stop.ExitCode;
    }
    ADD_FAILURE() << "the action did not stop the program";
    return 0;
  }

  TempDir dir_;
  ScopedChdir cd_{dir_};
  std::unique_ptr<TestEmsManager> ems_;
};

}  // namespace rostram::test
