#include "listfile/report_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/stop.h"

namespace rostram {

ReportWriter ReportFile;

namespace {

// Large enough that writing the list costs next to no system calls per line. The list goes to
// its file in whole chunks, so every write starts where a page of the host's cache does: a write
// that shares its first page with the one before costs the host a third more.
constexpr std::size_t kReportChunk = 256 * 1024;
constexpr std::size_t kLineEnd = 2;
constexpr std::size_t kBufferSize = kReportChunk + kLargestLineInPlace + kLineEnd;

void WritePending(const char* bytes, std::size_t count) {
  std::size_t put = 0;
  CheckIo(Files().Write(ReportFile.File, bytes, count, put), "write", kReportName);
}

// Writes the whole chunks pending and keeps what follows them for the next.
void FlushWholeChunks() {
  const std::size_t whole = ReportFile.Used / kReportChunk * kReportChunk;
  if (whole == 0) return;
  char* const buffer = ReportFile.Buffer.get();
  const std::size_t used = ReportFile.Used;
  ReportFile.Used = 0;
  WritePending(buffer, whole);
  std::memmove(buffer, buffer + whole, used - whole);
  ReportFile.Used = used - whole;
}

}  // namespace

void FlushReportFile() {
  if (ReportFile.Used == 0) return;
  const std::size_t used = ReportFile.Used;
  ReportFile.Used = 0;
  WritePending(ReportFile.Buffer.get(), used);
}

void CreateReportScratch(std::string_view name) {
  DropReportFile();
  ReportFile.File = DosFile{};
  ReportFile.OtherNames = 0;
  CheckIo(Files().CreateUnnamed(ReportFile.File, std::string(name), Naming::kScratch), "create",
          name);
}

std::int64_t ReportBytesWritten() {
  return ReportFile.File.Position + static_cast<std::int64_t>(ReportFile.Used);
}

void CreateReportFile() {
  DropReportFile();
  ReportFile.File = DosFile{};
  PublishTarget target;
  Files().LookAtPublishTarget(kReportName, Naming::kReplacesTarget, target);
  CheckIo(target.Verdict, "create", kReportName);
  ReportFile.OtherNames = target.Exists && target.Links > 1 ? target.Links - 1 : 0;
  CheckIo(Files().CreateUnnamed(ReportFile.File, kReportName, Naming::kReplacesTarget), "create",
          kReportName);
}

std::string OtherNamesWords(std::uint32_t otherNames) {
  const bool one = otherNames == 1;
  return std::string(kReportName) + " has " + std::to_string(otherNames) + " other name" +
         (one ? "" : "s") + " (hard link" + (one ? "" : "s") + "), which keep" + (one ? "s" : "") +
         " the old list; a symbolic link is the way to publish the list elsewhere";
}

// A line longer than the room of a line in place (names from the BBS data are short, so only a
// damaged one) passes through the buffer in pieces.
void WriteReportLine(std::string_view text) {
  while (text.size() > kLargestLineInPlace) {
    char* room = ReportLineRoom(kLargestLineInPlace);
    std::copy_n(text.begin(), kLargestLineInPlace, room);
    ReportFile.Used += kLargestLineInPlace;
    text.remove_prefix(kLargestLineInPlace);
    FlushWholeChunks();
  }
  char* room = ReportLineRoom(text.size());
  std::copy(text.begin(), text.end(), room);
  EndReportLineAt(room + text.size());
}

// Less than a chunk is pending between lines, so the room is there for any line in place.
char* ReportLineRoom(std::size_t bytes) {
  if (!ReportFile.Buffer) ReportFile.Buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  if (ReportFile.Used + bytes + kLineEnd > kBufferSize) FlushReportFile();
  return ReportFile.Buffer.get() + ReportFile.Used;
}

void EndReportLineAt(char* end) {
  *end++ = '\r';
  *end++ = '\n';
  ReportFile.Used = static_cast<std::size_t>(end - ReportFile.Buffer.get());
  if (ReportFile.Used >= kReportChunk) FlushWholeChunks();
}

void PublishReportFile() {
  FlushReportFile();
  CheckIo(Files().Commit(ReportFile.File), "commit", kReportName);
  CheckIo(Files().Publish(ReportFile.File, kReportName), "publish", kReportName);
  CheckIo(Files().Close(ReportFile.File), "close", kReportName);
}

void DropReportFile() {
  ReportFile.Used = 0;
  if (IsOpen(ReportFile.File)) Files().Close(ReportFile.File);
}

}  // namespace rostram
