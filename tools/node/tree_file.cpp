#include "tree_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "datafiles/file_entry.h"
#include "platform/bytes.h"
#include "recfile/record_layout.h"
#include "text/text.h"

namespace node {

namespace {

using rostram::GetI32;
using rostram::GetText;
using rostram::PutI32;
using rostram::PutText;
using namespace rostram::entry_field;

constexpr std::int64_t kHeaderLockOffset = 0;
constexpr std::int64_t kHeaderLockLength = rostram::kFileHeaderSize;
constexpr std::int64_t kFreeHeadOffset = rostram::file_header_field::kFreeHead;
constexpr std::int64_t kRootOffset =
    rostram::kTreeHeaderOffset + rostram::tree_header_field::kRootRecord;
constexpr std::int64_t kCountOffset =
    rostram::kTreeHeaderOffset + rostram::tree_header_field::kEntryCount;
constexpr std::int64_t kFirstDataOffset = rostram::kTreeHeaderOffset + rostram::kTreeHeaderSize;
constexpr std::size_t kEntrySize = rostram::kFileEntrySize;
// A free record: this byte, a zero byte and the number of the next free record. The program
// never takes a record off the free chain, so this layout is the node's alone.
constexpr std::uint8_t kFreeMark = 255;
constexpr std::size_t kNextFree = 2;

struct Layout {
  std::uint16_t RecordSize = 0;
  std::int32_t DataOffset = 0;
};

Layout ReadLayout(NodeFile& f) {
  std::array<std::uint8_t, rostram::kFileHeaderSize> h{};
  ReadAt(f, h.data(), h.size(), 0);
  const rostram::FileHeader header = rostram::DecodeFileHeader(h);
  Layout l{header.RecordSize, header.DataOffset};
  if (l.RecordSize < kEntrySize || l.DataOffset < kFirstDataOffset)
    Fail(f.Path + " is not a tree file of 256-byte entries");
  f.DataOffset = l.DataOffset;
  f.RecordSize = l.RecordSize;
  return l;
}

// With data at 24 and records of 256 bytes, record 3 is at 24 + 2 * 256 = 536. The product is
// widened first, so large files do not overflow 32 bits. Record 0 has no address; callers test for
// it.
std::int64_t Address(const Layout& l, std::int32_t n) {
  return l.DataOffset + static_cast<std::int64_t>(n - 1) * l.RecordSize;
}

std::int32_t ReadI32(NodeFile& f, std::int64_t at) {
  std::array<std::uint8_t, 4> b{};
  ReadAt(f, b.data(), b.size(), at);
  return GetI32(b, 0);
}

void WriteI32(NodeFile& f, std::int64_t at, std::int32_t v) {
  std::array<std::uint8_t, 4> b{};
  PutI32(b, 0, v);
  WriteAt(f, b.data(), b.size(), at);
}

std::string ReadName(NodeFile& f, const Layout& l, std::int32_t n) {
  std::array<std::uint8_t, 1 + kFileNameRoom> b{};
  ReadAt(f, b.data(), b.size(), Address(l, n) + kFileName);
  return GetText(b, 0, kFileNameRoom);
}

std::vector<std::uint8_t> EntryBytes(const Layout& l, const NewFile& file) {
  std::vector<std::uint8_t> e(l.RecordSize, 0);
  PutText(e, kFileName, kFileNameRoom, file.Name);
  PutText(e, kDescription, kDescriptionRoom, file.Description);
  PutI32(e, kSize, file.Size);
  e[kFileDate] = 98;  // year, then the two bytes printed as month and day
  e[kFileDate + 1] = 7;
  e[kFileDate + 2] = 5;
  PutI32(e, kDownloads, file.Downloads);
  return e;
}

// The BBS's name order, as the program compares names.
bool OrdersBefore(const std::string& a, const std::string& b) {
  return rostram::CompareNames(a, b) == rostram::kOrdersBefore;
}

// The link field that must lead to a new entry of this name: the root, or the empty Left or
// Right of the entry it falls under.
std::int64_t FindLinkFor(NodeFile& f, const Layout& l, const std::string& name) {
  std::int64_t link = kRootOffset;
  std::int32_t n = ReadI32(f, link);
  std::set<std::int32_t> seen;
  while (n != 0) {
    if (!seen.insert(n).second)
      Fail(f.Path + ": the tree leads back to record " + std::to_string(n));
    std::int64_t at = Address(l, n);
    link = at + (OrdersBefore(name, ReadName(f, l, n)) ? kLeft : kRight);
    n = ReadI32(f, link);
  }
  return link;
}

// The link field that leads to the entry of this name, and its record; Fail when there is none.
std::int64_t FindLinkTo(NodeFile& f, const Layout& l, const std::string& name, std::int32_t& n) {
  std::int64_t link = kRootOffset;
  n = ReadI32(f, link);
  std::set<std::int32_t> seen;
  while (n != 0) {
    if (!seen.insert(n).second)
      Fail(f.Path + ": the tree leads back to record " + std::to_string(n));
    const std::uint8_t order = rostram::CompareNames(name, ReadName(f, l, n));
    if (order == rostram::kOrdersEqual) return link;
    link = Address(l, n) + (order == rostram::kOrdersBefore ? kLeft : kRight);
    n = ReadI32(f, link);
  }
  Fail(f.Path + " holds no file " + name);
}

// A node updates an entry under a lock of that entry's record, as the BBS does.
void WriteRecordBytes(NodeFile& f, const Layout& l, std::int64_t at, const void* bytes,
                      std::size_t count) {
  // Rounds down to the record's start: for the link at 537, with data at 24 and records of 256,
  // 513 / 256 is 2, giving 536.
  std::int64_t record = l.DataOffset + (at - l.DataOffset) / l.RecordSize * l.RecordSize;
  if (!LockRegion(f, record, l.RecordSize)) Fail("record lock refused on " + f.Path);
  WriteAt(f, bytes, count, at);
  UnlockRegion(f, record, l.RecordSize);
}

void SetLink(NodeFile& f, const Layout& l, std::int64_t link, std::int32_t n) {
  // The root lies outside the records, so it has no record lock; the caller's header lock covers
  // it.
  if (link == kRootOffset) {
    WriteI32(f, link, n);
    return;
  }
  std::array<std::uint8_t, 4> b{};
  PutI32(b, 0, n);
  WriteRecordBytes(f, l, link, b.data(), b.size());
}

// Takes the entry out of the tree and puts its record at the head of the free chain.
void FreeLeaf(NodeFile& f, const Layout& l, std::int64_t link, std::int32_t n) {
  if (ReadI32(f, Address(l, n) + kLeft) != 0 || ReadI32(f, Address(l, n) + kRight) != 0)
    Fail(f.Path + ": record " + std::to_string(n) + " is not a leaf");
  SetLink(f, l, link, 0);
  std::vector<std::uint8_t> free(l.RecordSize, 0);
  free[0] = kFreeMark;
  PutI32(free, kNextFree, ReadI32(f, kFreeHeadOffset));
  WriteRecordBytes(f, l, Address(l, n), free.data(), free.size());
  WriteI32(f, kFreeHeadOffset, n);
}

// The head of the free chain, taken off it.
std::int32_t TakeFreeRecord(NodeFile& f, const Layout& l) {
  std::int32_t n = ReadI32(f, kFreeHeadOffset);
  if (n <= 0) Fail(f.Path + " has no free record");
  WriteI32(f, kFreeHeadOffset, ReadI32(f, Address(l, n) + kNextFree));
  return n;
}

std::int64_t RecordsInFile(NodeFile& f, const Layout& l) {
  std::int64_t size = FileSize(f);
  return size <= l.DataOffset ? 0 : (size - l.DataOffset) / l.RecordSize;
}

// The records the tree reaches from its root, in name order, and their names. Stops at the
// first fault (a link out of the file's records, a record reached twice, names out of order)
// and says it; empty when there is none.
std::string WalkInOrder(NodeFile& tree, const Layout& l, std::int64_t records,
                        std::vector<std::int32_t>& numbers, std::vector<std::string>& names) {
  numbers.clear();
  names.clear();
  // An explicit stack, so a deep chain costs no recursion.
  std::vector<std::int32_t> stack;
  std::set<std::int32_t> seen;
  std::int32_t n = ReadI32(tree, kRootOffset);
  while (n != 0 || !stack.empty()) {
    while (n != 0) {
      if (n < 0 || n > records) return "link to record " + std::to_string(n) + " out of range";
      if (!seen.insert(n).second) return "record " + std::to_string(n) + " reached twice";
      stack.push_back(n);
      n = ReadI32(tree, Address(l, n) + kLeft);
    }
    n = stack.back();
    stack.pop_back();
    std::string name = ReadName(tree, l, n);
    if (!names.empty() && rostram::CompareNames(names.back(), name) == rostram::kOrdersAfter)
      return "names out of order at " + name;
    numbers.push_back(n);
    names.push_back(name);
    n = ReadI32(tree, Address(l, n) + kRight);
  }
  return {};
}

}  // namespace

// Appends without looking at the free chain. The lock comes before the size is read, or two nodes
// could choose the same record number.
void AddFile(NodeFile& tree, const NewFile& file) {
  if (!LockRegion(tree, kHeaderLockOffset, kHeaderLockLength))
    Fail("header lock refused on " + tree.Path);
  Layout l = ReadLayout(tree);
  std::int64_t size = FileSize(tree);
  std::int32_t n = 1;
  // Rounds up, so a partial record at the end is passed over: with data at 24 and records of 256,
  // a size of 536 gives record 3 and a size of 600 gives 4.
  if (size > l.DataOffset)
    n = static_cast<std::int32_t>((size - l.DataOffset + l.RecordSize - 1) / l.RecordSize) + 1;
  std::vector<std::uint8_t> e = EntryBytes(l, file);
  WriteAt(tree, e.data(), e.size(), Address(l, n));
  SetLink(tree, l, FindLinkFor(tree, l, file.Name), n);
  WriteI32(tree, kCountOffset, ReadI32(tree, kCountOffset) + 1);
  UnlockRegion(tree, kHeaderLockOffset, kHeaderLockLength);
}

std::int32_t ReplaceFile(NodeFile& tree, const std::string& oldName, const NewFile& file) {
  if (!LockRegion(tree, kHeaderLockOffset, kHeaderLockLength))
    Fail("header lock refused on " + tree.Path);
  Layout l = ReadLayout(tree);
  std::int32_t old = 0;
  const std::int64_t link = FindLinkTo(tree, l, oldName, old);
  FreeLeaf(tree, l, link, old);
  // FreeLeaf has just put `old` at the head and the lock is still held, so this gives back the
  // same record. One entry goes and one comes, so the count stays as it is.
  const std::int32_t n = TakeFreeRecord(tree, l);
  std::vector<std::uint8_t> e = EntryBytes(l, file);
  WriteRecordBytes(tree, l, Address(l, n), e.data(), e.size());
  // Searched afresh after the removal, as the new name may belong in another part of the tree.
  SetLink(tree, l, FindLinkFor(tree, l, file.Name), n);
  UnlockRegion(tree, kHeaderLockOffset, kHeaderLockLength);
  return n;
}

void RewriteHeader(NodeFile& file, int holdMs, const std::int32_t* freeHead) {
  if (!LockRegion(file, kHeaderLockOffset, kHeaderLockLength))
    Fail("header lock refused on " + file.Path);
  std::array<std::uint8_t, rostram::kFileHeaderSize> h{};
  ReadAt(file, h.data(), h.size(), 0);
  if (freeHead != nullptr) PutI32(h, rostram::file_header_field::kFreeHead, *freeHead);
  SleepMs(holdMs);
  WriteAt(file, h.data(), h.size(), 0);
  UnlockRegion(file, kHeaderLockOffset, kHeaderLockLength);
}

std::string CheckTree(NodeFile& tree, std::vector<std::string>& names) {
  Layout l = ReadLayout(tree);
  const std::int64_t records = RecordsInFile(tree, l);
  const std::int32_t count = ReadI32(tree, kCountOffset);
  std::vector<std::int32_t> numbers;
  if (std::string fault = WalkInOrder(tree, l, records, numbers, names); !fault.empty())
    return fault;
  if (static_cast<std::int64_t>(names.size()) != count)
    return "EntryCount " + std::to_string(count) + " but " + std::to_string(names.size()) +
           " entries reached";
  if (records != count)
    return "EntryCount " + std::to_string(count) + " but " + std::to_string(records) +
           " records in the file";
  return {};
}

Rewriter::Rewriter(NodeFile& tree, RewriteMode mode, std::int32_t firstRevision, int pauseMs)
    : tree_(tree), mode_(mode), revision_(firstRevision), pauseMs_(pauseMs) {
  const Layout l = ReadLayout(tree);
  recordSize_ = l.RecordSize;
  dataOffset_ = l.DataOffset;
  std::vector<std::string> names;
  if (std::string fault = WalkInOrder(tree, l, RecordsInFile(tree, l), records_, names);
      !fault.empty())
    Fail(tree.Path + ": " + fault);
  if (records_.empty()) Fail(tree.Path + " holds no file to rewrite");
  // Not the order of the names, nor that of the file: each rewrite lands far from the last.
  std::shuffle(records_.begin(), records_.end(),
               std::mt19937(static_cast<std::uint32_t>(firstRevision)));
  bytes_.resize(recordSize_);
}

void Rewriter::RewriteNext() {
  if (revision_ == std::numeric_limits<std::int32_t>::max())
    Fail(tree_.Path + ": no revision number is left");
  const std::int32_t revision = revision_++;
  const std::int32_t n = records_[next_];
  next_ = (next_ + 1) % records_.size();
  const std::int64_t at = dataOffset_ + static_cast<std::int64_t>(n - 1) * recordSize_;
  const bool locked = mode_ != RewriteMode::Unlocked;
  if (locked && !LockRegion(tree_, at, recordSize_)) Fail("record lock refused on " + tree_.Path);
  ReadAt(tree_, bytes_.data(), bytes_.size(), at);
  const std::string name(rostram::EntryFileName(rostram::EntryView(bytes_.data(), kEntrySize)));
  // The whole room, so that no byte of a longer description before it stays behind.
  std::fill_n(bytes_.begin() + kDescription, 1 + kDescriptionRoom, 0);
  PutText(bytes_, kDescription, kDescriptionRoom,
          "Revised " + std::to_string(revision) + " of " + name);
  PutI32(bytes_, kSize, revision);
  PutI32(bytes_, kDownloads, revision);
  if (mode_ == RewriteMode::TwoWrites) {
    // The numbers first: between the writes the record shows the new numbers beside the old
    // description, which only the lock keeps a reader from seeing.
    WriteAt(tree_, bytes_.data() + kSize, kDownloads + 4 - kSize, at + kSize);
    if (pauseMs_ > 0) SleepMs(pauseMs_);
    WriteAt(tree_, bytes_.data() + kDescription, 1 + kDescriptionRoom, at + kDescription);
  } else {
    WriteAt(tree_, bytes_.data(), bytes_.size(), at);
  }
  if (locked) UnlockRegion(tree_, at, recordSize_);
}

}  // namespace node
