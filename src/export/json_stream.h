// The stream RapidJSON's writer writes the JSON into: the output file in pieces, or a piece of
// the document kept in memory, made on a helper thread.
#pragma once

#include <rapidjson/writer.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/output_file.h"

namespace rostram {

// RapidJSON's writer puts one character at a time: they gather here and go to the output file
// in pieces, so the document is never whole in memory; or, for a piece of the document made on a
// helper thread, they stay here until the piece is copied into the file. The writer reserves
// room before each value (PutReserve below), so that each character is then one store.
class JsonStream {
 public:
  using Ch = char;
  explicit JsonStream(OutputFile& out) : out_(&out), piece_(kPiece) {}
  explicit JsonStream(std::vector<char>& piece) : piece_(std::move(piece)) {}
  void Reserve(std::size_t count) {
    if (piece_.size() - used_ >= count) return;
    if (out_ == nullptr) {
      piece_.resize(std::max(piece_.size() * 2, used_ + count));
      return;
    }
    Flush();
    if (piece_.size() < count) piece_.resize(count);
  }
  void PutUnchecked(char c) { piece_[used_++] = c; }
  // `count` bytes at once, into room reserved before.
  void PutUnchecked(const char* bytes, std::size_t count) {
    std::memcpy(piece_.data() + used_, bytes, count);
    used_ += count;
  }
  void Put(char c) {
    Reserve(1);
    PutUnchecked(c);
  }
  // Bytes made elsewhere; a large piece goes to the file as it is, in slices, not through the
  // buffer.
  void PutPiece(std::string_view bytes) {
    if (piece_.size() - used_ >= bytes.size()) {
      PutUnchecked(bytes.data(), bytes.size());
      return;
    }
    Flush();
    for (std::size_t at = 0; at < bytes.size(); at += kPiece)
      WriteOutput(*out_, bytes.substr(at, kPiece));
  }
  // The writer's own call at the end of the document; a piece in memory stays where it is.
  void Flush() {
    if (out_ == nullptr) return;
    WriteOutput(*out_, std::string_view(piece_.data(), used_));
    used_ = 0;
  }
  // A piece made in memory, its bytes from the first; the stream is empty after.
  std::vector<char> TakePiece() {
    piece_.resize(used_);
    used_ = 0;
    return std::move(piece_);
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  OutputFile* out_ = nullptr;
  std::vector<char> piece_;
  std::size_t used_ = 0;
};

// Found by RapidJSON's writer for this stream in place of its own, which reserve nothing.
inline void PutReserve(JsonStream& stream, std::size_t count) {
  stream.Reserve(count);
}
inline void PutUnsafe(JsonStream& stream, char c) {
  stream.PutUnchecked(c);
}

}  // namespace rostram

// The writer's own hook for a stream that can take a run of bytes at once (RapidJSON has one for
// its string buffer): the bytes up to the next that needs escaping go out in one copy, not one
// by one. Room for the whole text is reserved before the hook is called.
template <>
inline bool rapidjson::Writer<rostram::JsonStream>::ScanWriteUnescapedString(StringStream& is,
                                                                             size_t length) {
  const char* p = is.src_;
  const char* end = is.head_ + length;
  const char* run = p;
  while (p != end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++p;
  }
  os_->PutUnchecked(run, static_cast<std::size_t>(p - run));
  is.src_ = p;
  return p != end;
}

namespace rostram {

using JsonWriter = rapidjson::Writer<JsonStream>;

}  // namespace rostram
