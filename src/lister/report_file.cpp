#include "lister/report_file.h"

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
  CheckIo(Files().CreateUnnamed(ReportFile.File, kReportName, Naming::kReplacesTarget), "create",
          kReportName);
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
