#include "lister/report_file.h"

#include <string>

#include "platform/stop.h"

namespace rostram {

ReportWriter ReportFile;

namespace {

// Large enough that writing the list costs next to no system calls per line.
constexpr std::size_t kReportChunk = 64 * 1024;

void FlushReportFile() {
  if (ReportFile.Pending.empty()) return;
  std::size_t put = 0;
  DosCode code =
      Files().Write(ReportFile.File, ReportFile.Pending.data(), ReportFile.Pending.size(), put);
  ReportFile.Pending.clear();
  CheckIo(code, "write", kReportName);
}

}  // namespace

void CreateReportFile() {
  DropReportFile();
  ReportFile.File = DosFile{};
  PublishPlace place;
  Files().LookAtPublishPlace(kReportName, Naming::kReplacesTarget, place);
  CheckIo(place.Verdict, "create", kReportName);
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

void WriteReportLine(std::string_view text) {
  ReportFile.Pending += text;
  EndReportLine();
}

void EndReportLine() {
  ReportFile.Pending += "\r\n";
  if (ReportFile.Pending.size() >= kReportChunk) FlushReportFile();
}

void PublishReportFile() {
  FlushReportFile();
  CheckIo(Files().Commit(ReportFile.File), "commit", kReportName);
  CheckIo(Files().Publish(ReportFile.File, kReportName), "publish", kReportName);
  CheckIo(Files().Close(ReportFile.File), "close", kReportName);
}

void DropReportFile() {
  ReportFile.Pending.clear();
  if (IsOpen(ReportFile.File)) Files().Close(ReportFile.File);
}

}  // namespace rostram
