/*
 * Writes and reads back files made of a file header, a header area and records of one fixed size.
 * RecordFilePrefix builds all that stands before the first record; RecordFileWriter puts it in its
 * buffer, appends records behind it and writes the buffer out when the next piece would not fit.
 * Call Finish at the end: it flushes and closes, and reports errors that the destructor would
 * swallow. ReadRecordFile splits such a file into its parts again.
 */
#include <unistd.h>

#include <algorithm>

#include "bbswriter/bbs_writer.h"
#include "recfile/record_layout.h"
#include "writer_parts.h"

namespace rostram::test {

namespace {

constexpr std::size_t kWriteChunk = 4 << 20;

}  // namespace

namespace writer {

// Patches apply in order, so a later one wins where two overlap. One that runs past the end grows
// the buffer with zeros: 4 bytes at offset 10 make a 12-byte buffer 14 long.
void ApplyPatches(ByteVector& bytes, const std::vector<Patch>& patches) {
  for (const Patch& p : patches) {
    if (p.Offset + p.Bytes.size() > bytes.size()) bytes.resize(p.Offset + p.Bytes.size(), 0);
    std::copy(p.Bytes.begin(), p.Bytes.end(), bytes.begin() + static_cast<long>(p.Offset));
  }
}

void PutFlags(MutableBytes b, std::size_t at, const FlagSet& flags) {
  for (std::size_t i = 0; i < flags.size(); ++i) PutU8(b, at + i, flags[i]);
}

FlagSet GetFlags(Bytes b, std::size_t at) {
  FlagSet f{};
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = GetU8(b, at + i);
  return f;
}

ByteVector TreeHeaderArea(std::size_t size, std::int32_t root, std::int32_t count) {
  // A smaller size is raised to the tree header's own, so the encoded header fits.
  ByteVector area(std::max(size, kTreeHeaderSize), 0);
  TreeHeader header;
  header.RootRecord = root;
  header.EntryCount = count;
  EncodeTreeHeader(area, header);
  return area;
}

}  // namespace writer

ByteVector RecordFilePrefix(const FileHeaderDescription& header, const ByteVector& headerArea) {
  std::int32_t dataOffset =
      header.DataOffset.value_or(static_cast<std::int32_t>(kFileHeaderSize + headerArea.size()));
  // Sized once and filled in place: growing a 12-byte vector by insert() draws a false
  // array-bounds warning from GCC 12 at -O3.
  ByteVector prefix(kFileHeaderSize + headerArea.size(), 0);
  // The offset is stored as given. One that falls inside the file header leaves the prefix at full
  // length below, so the field can disagree with where the records really start.
  EncodeFileHeader(prefix,
                   FileHeader{header.HeaderMark, header.RecordSize, dataOffset, header.FreeHead});
  for (std::size_t i = 0; i < headerArea.size(); ++i) prefix[kFileHeaderSize + i] = headerArea[i];
  // Records begin at DataOffset, whatever the header area would have been.
  if (dataOffset >= static_cast<std::int32_t>(kFileHeaderSize))
    prefix.resize(static_cast<std::size_t>(dataOffset), 0);
  return prefix;
}

RecordFileWriter::RecordFileWriter(const std::string& path, const FileHeaderDescription& header,
                                   const ByteVector& headerArea)
    : RecordFileWriter(path, RecordFilePrefix(header, headerArea), header.RecordSize) {}

RecordFileWriter::RecordFileWriter(const std::string& path, const ByteVector& prefix,
                                   std::size_t recordSize)
    : path_(path), fd_(writer::OpenForWrite(path)), recordSize_(recordSize) {
  // Put flushes before the buffer would pass this size, so appending does not reallocate it.
  buffer_.reserve(kWriteChunk);
  Put(prefix.data(), prefix.size());
}

RecordFileWriter::~RecordFileWriter() {
  // An exception that left a destructor would end the program.
  try {
    Finish();
  } catch (...) {
  }
}

void RecordFileWriter::Append(const std::uint8_t* record, std::size_t size) {
  // Each record takes exactly recordSize_ bytes: a longer one is cut, a shorter one padded with
  // zeros. 10 bytes in a 300-byte record need 290 zeros, put as 256 and 34.
  std::size_t n = std::min(size, recordSize_);
  Put(record, n);
  static const std::uint8_t zeros[256] = {};
  for (std::size_t left = recordSize_ - n; left > 0;) {
    std::size_t k = std::min(left, sizeof zeros);
    Put(zeros, k);
    left -= k;
  }
}

void RecordFileWriter::Put(const std::uint8_t* bytes, std::size_t size) {
  // This also runs before the direct write below, which keeps the bytes in file order.
  if (buffer_.size() + size > kWriteChunk) Flush();
  if (size > kWriteChunk) {
    writer::WriteAll(fd_, bytes, size, path_);
    return;
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void RecordFileWriter::Flush() {
  if (fd_ < 0) return;
  writer::WriteAll(fd_, buffer_.data(), buffer_.size(), path_);
  buffer_.clear();
}

void RecordFileWriter::Finish() {
  if (fd_ < 0) return;
  Flush();
  int fd = fd_;
  // Cleared before the close, so a close that fails is not tried again by the destructor, and a
  // second Finish does nothing.
  fd_ = -1;
  if (::close(fd) != 0) writer::Fail("cannot close", path_);
}

void WriteRecordFile(const std::string& path, const FileHeaderDescription& header,
                     const ByteVector& headerArea, const std::vector<ByteVector>& records) {
  RecordFileWriter w(path, header, headerArea);
  for (const ByteVector& r : records) w.Append(r);
  w.Finish();
}

std::int32_t RecordFileImage::RootRecord() const {
  return GetI32(HeaderArea, tree_header_field::kRootRecord);
}
std::int32_t RecordFileImage::EntryCount() const {
  return GetI32(HeaderArea, tree_header_field::kEntryCount);
}

RecordFileImage ReadRecordFile(const std::string& path) {
  ByteVector bytes = ReadWholeFile<ByteVector>(path);
  RecordFileImage img;
  const FileHeader header = DecodeFileHeader(bytes);
  img.HeaderMark = header.HeaderMark;
  img.RecordSize = header.RecordSize;
  img.DataOffset = header.DataOffset;
  img.FreeHead = header.FreeHead;
  // A negative offset counts as 0 and one past the end as the file size, which keeps the iterators
  // below inside the buffer.
  std::size_t data =
      std::clamp<std::int64_t>(img.DataOffset, 0, static_cast<std::int64_t>(bytes.size()));
  if (data > kFileHeaderSize)
    img.HeaderArea.assign(bytes.begin() + kFileHeaderSize, bytes.begin() + data);
  // A record size of 0 would keep the loop below from advancing.
  if (img.RecordSize == 0) return img;
  // Bytes at the end that do not fill a record are left out.
  for (std::size_t at = data; at + img.RecordSize <= bytes.size(); at += img.RecordSize)
    img.Records.emplace_back(bytes.begin() + at, bytes.begin() + at + img.RecordSize);
  return img;
}

}  // namespace rostram::test
