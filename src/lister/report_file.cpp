/*
 * Lines are laid straight into one buffer: ReportLineRoom lends the place, the caller fills it,
 * and EndReportLineAt adds CR LF and counts the bytes. Full chunks go to a file created without a
 * name, which PublishReportFile names at the end. All of it shares ReportFile, so one report is
 * written at a time, from CreateReportFile to publish or drop.
 */
#include "lister/report_file.h"

#include <algorithm>
#include <string>

#include "platform/stop.h"

namespace rostram {

ReportWriter ReportFile;

namespace {

// Large enough that writing the list costs next to no system calls per line.
constexpr std::size_t kReportChunk = 64 * 1024;
constexpr std::size_t kLineEnd = 2;
// After each line Used is below kReportChunk, so at 65,535 pending bytes the largest line in place
// and its CR LF still fit without a flush.
constexpr std::size_t kBufferSize = kReportChunk + kLargestLineInPlace + kLineEnd;

void WritePending(const char* bytes, std::size_t count) {
  std::size_t put = 0;
  CheckIo(Files().Write(ReportFile.File, bytes, count, put), "write", kReportName);
}

void FlushReportFile() {
  if (ReportFile.Used == 0) return;
  const std::size_t used = ReportFile.Used;
  // Cleared before the write, so a write that stops the run leaves no bytes to be handed over
  // twice.
  ReportFile.Used = 0;
  WritePending(ReportFile.Buffer.get(), used);
}

}  // namespace

void CreateReportFile() {
  DropReportFile();
  ReportFile.File = DosFile{};
  PublishPlace place;
  Files().LookAtPublishPlace(kReportName, Naming::kReplacesTarget, place);
  CheckIo(place.Verdict, "create", kReportName);
  // Links counts filelist.txt itself: 3 links mean 2 other names.
  ReportFile.OtherNames = place.Exists && place.Links > 1 ? place.Links - 1 : 0;
  CheckIo(Files().CreateUnnamed(ReportFile.File, kReportName, Naming::kReplacesTarget), "create",
          kReportName);
}

std::string OtherNamesWords(std::uint32_t otherNames) {
  const bool one = otherNames == 1;
  return std::string(kReportName) + " has " + std::to_string(otherNames) + " other name" +
         (one ? "" : "s") + " (hard link" + (one ? "" : "s") + "), which keep" + (one ? "s" : "") +
         " the old list; a symbolic link is the way to publish the list elsewhere";
}

// A line longer than the room of the buffer (names from the BBS data are short, so only a
// damaged one) goes to the file on its own.
void WriteReportLine(std::string_view text) {
  if (text.size() > kLargestLineInPlace) {
    FlushReportFile();
    WritePending(text.data(), text.size());
    // Left empty, so the steps below add only the line end.
    text = {};
  }
  char* room = ReportLineRoom(text.size());
  std::copy(text.begin(), text.end(), room);
  EndReportLineAt(room + text.size());
}

// Nothing counts as written until EndReportLineAt, so a caller may ask for more than it uses, but
// not for more than kBufferSize less the line end.
char* ReportLineRoom(std::size_t bytes) {
  if (!ReportFile.Buffer) ReportFile.Buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  if (ReportFile.Used + bytes + kLineEnd > kBufferSize) FlushReportFile();
  return ReportFile.Buffer.get() + ReportFile.Used;
}

void EndReportLineAt(char* end) {
  *end++ = '\r';
  *end++ = '\n';
  ReportFile.Used = static_cast<std::size_t>(end - ReportFile.Buffer.get());
  if (ReportFile.Used >= kReportChunk) FlushReportFile();
}

void PublishReportFile() {
  FlushReportFile();
  // Committed before it is named, so the name never replaces the old list with bytes not yet
  // durable.
  CheckIo(Files().Commit(ReportFile.File), "commit", kReportName);
  CheckIo(Files().Publish(ReportFile.File, kReportName), "publish", kReportName);
  CheckIo(Files().Close(ReportFile.File), "close", kReportName);
}

void DropReportFile() {
  ReportFile.Used = 0;
  if (IsOpen(ReportFile.File)) Files().Close(ReportFile.File);
}

}  // namespace rostram
