#include "export/program.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/list_texts.h"
#include "catalogue/new_files.h"
#include "catalogue/output_file.h"
#include "export/json_output.h"
#include "export/options.h"
#include "export/output_tasks.h"
#include "export/zip_output.h"
#include "lister/program.h"
#include "lister/run_summary.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "web/web_catalogue.h"

namespace rostram {

namespace {

OutputFile NewFilesOutput;

// What is not published by the end of the run goes, however the run ends.
struct OutputsGuard {
  ~OutputsGuard() {
    DropOutput(NewFilesOutput);
    DropJsonOutput();
    DropZipOutput();
    DropWebCatalogue();
    StartCatalogue();
  }
};

NewFilesWindow WindowOf(const ExportOptions& options, const CalendarDate& today) {
  return options.SinceGiven ? DaysSince(options.Since, today) : LastDays(today, options.Days);
}

// Every place is made before the BBS is read: one that cannot take its output fails the run
// before any directory is walked.
void CreateOutputs(const ExportOptions& options) {
  if (!options.NewFiles.empty()) CreateOutputFile(NewFilesOutput, options.NewFiles);
  if (!options.Json.empty()) CreateJsonOutput(options.Json);
  if (!options.Zip.empty()) CreateZipOutput(options.Zip);
  if (!options.Html.empty()) CreateWebCatalogue(options.Html);
}

// Helpers that make the JSON's pieces beside the one that writes it, of the run's helpers.
unsigned JsonPieceHelpers() {
  return OutputThreadCount() / 2;
}

// The JSON, the list of new files and the web catalogue's pages are written at the same time
// (output_tasks.h), the JSON first as the longest; the zip, which takes most of its time in
// the compressor, after them.
void WriteOutputs(const ExportOptions& options) {
  const CalendarDate today = FromDosDate(TheCatalogue.Made);
  const NewFilesWindow window = WindowOf(options, today);
  const bool wantNew = !options.NewFiles.empty() || !options.Html.empty();
  const std::vector<NewFile> newFiles = wantNew ? FindNewFiles(window) : std::vector<NewFile>{};
  const WebSettings web{options.Title, window, today};
  std::vector<OutputTask> tasks;
  if (!options.Json.empty()) AddJsonOutputTasks(JsonPieceHelpers(), tasks);
  if (!options.NewFiles.empty()) {
    tasks.emplace_back([&] { WriteNewFilesText(NewFilesOutput, newFiles, window); });
  }
  if (!options.Html.empty()) AddWebCatalogueTasks(web, newFiles, tasks);
  RunOutputTasks(tasks, OutputThreadCount());
  if (!options.Html.empty()) EndWebCatalogue();
  if (!options.Zip.empty()) WriteZipOutput(options.NewFiles.empty() ? nullptr : &newFiles, window);
}

// Only when every output is whole is any of them published. The web catalogue goes first: its
// sync of the file system also hands to the disk what the others have on it, and its old pages
// are removed behind while the others are given their names.
void PublishOutputs(const ExportOptions& options) {
  if (!options.Html.empty()) PublishWebCatalogue();
  if (!options.NewFiles.empty()) PublishOutput(NewFilesOutput);
  if (!options.Json.empty()) PublishJsonOutput();
  if (!options.Zip.empty()) PublishZipOutput();
  if (!options.Html.empty()) FinishWebCatalogue();
}

void Export(const ExportOptions& options) {
  OutputsGuard guard;
  CreateOutputs(options);
  ReadCatalogue();
  WriteOutputs(options);
  PublishOutputs(options);
  NoteListMade();
}

// The usage screen and the version, before any service is started.
void WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(descriptor, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A stop for a signal keeps its 128 + the signal's number; every other failure of the run is 2.
int ExportExitCode(int code) {
  if (code == 0 || code > kSignalExitBase) return code;
  return kExportFailed;
}

}  // namespace

int RunExport(const std::vector<std::string_view>& arguments) {
  ExportOptions options;
  std::string error;
  if (!ParseExportOptions(arguments, options, error)) {
    WriteDiagnostic(ShownText(error));
    WriteAll(2, ExportUsage());
    return kExportUsage;
  }
  if (options.Help || options.Version) {
    WriteAll(1, options.Help ? ExportUsage() : "rostram-export " ROSTRAM_VERSION "\n");
    return 0;
  }
  return ExportExitCode(RunAsARun([&] { Export(options); }));
}

}  // namespace rostram
