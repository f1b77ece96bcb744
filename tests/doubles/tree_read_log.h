// Notes every read of the records of a test's tree file, TREE.SL2 with its records from byte
// 268 on: where each began and how many bytes it asked for. A test can act just before a read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "doubles/fault_files.h"

namespace rostram::test {

class TreeReadLog : public FaultInjectingFiles {
 public:
  static constexpr std::int64_t kFirstRecord = 268;

  struct Span {
    std::int64_t At;
    std::size_t Count;
    bool operator==(const Span&) const = default;
  };
  std::vector<Span> Reads;
  std::function<void(const Span&)> Before;  // runs before the read, once it is noted

  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    if (f.Name.ends_with("TREE.SL2") && f.Position >= kFirstRecord) {
      Reads.push_back({f.Position, n});
      if (Before) Before(Reads.back());
    }
    return FaultInjectingFiles::Read(f, b, n, got);
  }
  int ReadsOf(std::size_t count) const {
    return static_cast<int>(
        std::count_if(Reads.begin(), Reads.end(), [&](const Span& r) { return r.Count == count; }));
  }
  int ReadsAt(std::int64_t at, std::size_t count) const {
    return static_cast<int>(std::count(Reads.begin(), Reads.end(), Span{at, count}));
  }
};

}  // namespace rostram::test
