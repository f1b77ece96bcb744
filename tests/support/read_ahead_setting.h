// How the walk reads, set for one test: read-ahead off (every record read alone), or small
// pieces, so that a few records make a file of many pieces. The program's own limits come back
// at the end.
#pragma once

#include <cstddef>

#include "recfile/read_ahead.h"

namespace rostram::test {

class ScopedReadAhead {
 public:
  explicit ScopedReadAhead(const ReadAheadLimits& limits) : saved_(CurrentReadAheadLimits()) {
    SetReadAheadLimits(limits);
  }
  ~ScopedReadAhead() { SetReadAheadLimits(saved_); }
  ScopedReadAhead(const ScopedReadAhead&) = delete;
  ScopedReadAhead& operator=(const ScopedReadAhead&) = delete;

  static ReadAheadLimits Off() {
    ReadAheadLimits limits;
    limits.On = false;
    return limits;
  }
  // No file is read whole: pieces of pieceBytes, cacheBytes of them kept; never in passes.
  static ReadAheadLimits Pieces(std::size_t pieceBytes, std::size_t cacheBytes) {
    ReadAheadLimits limits;
    limits.WholeFileBytes = 0;
    limits.PieceBytes = pieceBytes;
    limits.PieceCacheBytes = cacheBytes;
    limits.PassLinkBytes = 0;
    return limits;
  }
  // No file is read whole, and one met in no order is listed in passes: runs of runBytes, the
  // lines of a pass in lineBytes, pieces of pieceBytes.
  static ReadAheadLimits Passes(std::size_t runBytes, std::size_t lineBytes,
                                std::size_t pieceBytes = 4 * 256) {
    ReadAheadLimits limits = Pieces(pieceBytes, 2 * pieceBytes);
    limits.PassLinkBytes = std::size_t{8} << 20;
    limits.PassRunBytes = runBytes;
    limits.PassLineBytes = lineBytes;
    return limits;
  }

 private:
  ReadAheadLimits saved_;
};

}  // namespace rostram::test
