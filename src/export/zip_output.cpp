#include "export/zip_output.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <new>
#include <string>

#include "catalogue/list_texts.h"
#include "catalogue/output_file.h"
#include "platform/stop.h"

// libzip writes the archive through a source of our own whose write commands go to the output's
// unnamed file: the archive is published with the other outputs, never through libzip's own
// temporary file and rename. The texts it compresses are written to unnamed scratch files first
// and read back by sources of our own, so that no text is ever whole in memory.
//
// libzip is C: no exception may pass through it. A stop met inside a callback (a failed write, a
// signal that ends the run) is kept, the callback fails, and the stop is taken again once libzip
// has returned.

namespace rostram {

namespace {

// Names the program holds in the current directory while the zip is made; never published.
constexpr std::string_view kListScratch = "ZIPLIST.$$$";
constexpr std::string_view kNewScratch = "ZIPNEW.$$$";
// A failure inside libzip itself (not of a file service): "other host failure".
constexpr int kZipFailure = 199;
// Attributes of the entries as DOS keeps them: an archive bit, nothing else.
constexpr std::uint32_t kDosArchiveBit = 0x20;
// gzip's own default: the list shrinks about as far as level 9 takes it, in half the time.
constexpr zip_uint32_t kDeflateLevel = 6;

// A text for the archive, in its scratch file.
struct ZipText {
  OutputFile Scratch;
  std::uint64_t Read = 0;  // where the source reads next
  zip_error_t Error{};
};

struct ZipState {
  OutputFile Out;
  ZipText List, New;
  std::uint64_t WriteAt = 0, WriteEnd = 0;
  zip_error_t Error{};
  std::exception_ptr Stop;  // the first stop met inside a callback
};

ZipState Zip;

// Runs one callback's work; a stop or an exhausted heap is kept for later and fails the call.
zip_int64_t Guarded(zip_error_t& error, const std::function<zip_int64_t()>& work) {
  try {
    return work();
  } catch (...) {
    if (!Zip.Stop) Zip.Stop = std::current_exception();
    zip_error_set(&error, ZIP_ER_WRITE, EIO);
    return -1;
  }
}

zip_int64_t StatOf(void* data, zip_uint64_t length, zip_error_t& error, std::uint64_t size) {
  auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
  if (st == nullptr) return -1;
  zip_stat_init(st);
  st->valid = ZIP_STAT_SIZE;
  st->size = size;
  return sizeof(zip_stat_t);
}

// ---- the archive: an empty one to read, and the output's unnamed file to write ----

zip_int64_t WriteArchive(const void* data, zip_uint64_t length) {
  std::size_t put = 0;
  CheckIo(Files().Write(Zip.Out.File, data, length, put), "write", Zip.Out.Target);
  Zip.WriteAt += put;
  Zip.WriteEnd = std::max(Zip.WriteEnd, Zip.WriteAt);
  Zip.Out.Written = static_cast<std::int64_t>(Zip.WriteEnd);
  return static_cast<zip_int64_t>(put);
}

zip_int64_t SeekArchive(void* data, zip_uint64_t length) {
  const zip_int64_t at =
      zip_source_seek_compute_offset(Zip.WriteAt, Zip.WriteEnd, data, length, &Zip.Error);
  if (at < 0) return -1;
  CheckIo(Files().Seek(Zip.Out.File, at), "seek", Zip.Out.Target);
  Zip.WriteAt = static_cast<std::uint64_t>(at);
  return 0;
}

zip_int64_t ArchiveCommand(void*, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
      return StatOf(data, length, Zip.Error, 0);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&Zip.Error, data, length);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_SEEK:  // an empty archive: every place is its end
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:  // the output is published, or dropped, with the others
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      return Guarded(Zip.Error, [] {
        Zip.WriteAt = Zip.WriteEnd = 0;
        CheckIo(Files().Seek(Zip.Out.File, 0), "seek", Zip.Out.Target);
        return zip_int64_t{0};
      });
    case ZIP_SOURCE_WRITE:
      return Guarded(Zip.Error, [&] { return WriteArchive(data, length); });
    case ZIP_SOURCE_SEEK_WRITE:
      return Guarded(Zip.Error, [&] { return SeekArchive(data, length); });
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(Zip.WriteAt);
    default:
      zip_error_set(&Zip.Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// ---- a text, read back from its scratch file ----

zip_int64_t ReadText(ZipText& text, void* data, zip_uint64_t length) {
  const auto size = static_cast<std::uint64_t>(text.Scratch.Written);
  const std::uint64_t want = std::min<std::uint64_t>(length, size - text.Read);
  if (want == 0) return 0;
  std::size_t got = 0;
  CheckIo(Files().Seek(text.Scratch.File, static_cast<std::int64_t>(text.Read)), "seek",
          text.Scratch.Target);
  CheckIo(Files().Read(text.Scratch.File, data, want, got), "read", text.Scratch.Target);
  text.Read += got;
  return static_cast<zip_int64_t>(got);
}

zip_int64_t TextCommand(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  ZipText& text = *static_cast<ZipText*>(state);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    case ZIP_SOURCE_OPEN:
      text.Read = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return Guarded(text.Error, [&] { return ReadText(text, data, length); });
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT:
      return StatOf(data, length, text.Error, static_cast<std::uint64_t>(text.Scratch.Written));
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&text.Error, data, length);
    default:
      zip_error_set(&text.Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// ---- the archive as a whole ----

void CreateScratchText(ZipText& text, std::string_view name) {
  DropOutput(text.Scratch);
  zip_error_fini(&text.Error);
  text = ZipText{};
  text.Scratch.Target = std::string(name);
  CheckIo(Files().CreateUnnamed(text.Scratch.File, text.Scratch.Target, Naming::kScratch), "create",
          name);
}

// The time of the run as the host's local clock shows it, in DOS form, held within what DOS
// times can show (1980 to 2107).
void DosTimeNow(zip_uint16_t& time, zip_uint16_t& date) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  date =
      static_cast<zip_uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time =
      static_cast<zip_uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// libzip's failure, in words on standard error and as a run-time error; a stop met in a
// callback is taken instead.
[[noreturn]] void ZipFailed(zip_error_t* error) {
  if (Zip.Stop) {
    std::exception_ptr stop = Zip.Stop;
    Zip.Stop = nullptr;
    std::rethrow_exception(stop);
  }
  if (error != nullptr && zip_error_code_zip(error) == ZIP_ER_MEMORY) throw std::bad_alloc();
  RunTimeError(kZipFailure, IoLocation("zip", Zip.Out.Target) + ": " +
                                (error != nullptr ? zip_error_strerror(error) : "libzip failed"));
}

void AddText(zip_t* archive, const char* name, ZipText& text, zip_uint16_t time,
             zip_uint16_t date) {
  zip_source_t* source = zip_source_function_create(TextCommand, &text, nullptr);
  if (source == nullptr) ZipFailed(zip_get_error(archive));
  // Plain capitals: no name flag for UTF-8, which a DOS unzip does not know.
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_CP437);
  if (index < 0) {
    zip_source_free(source);
    ZipFailed(zip_get_error(archive));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
      zip_file_set_dostime(archive, at, time, date, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_DOS, kDosArchiveBit) != 0) {
    ZipFailed(zip_get_error(archive));
  }
}

// An archive libzip holds, discarded however the making ends.
struct ArchiveGuard {
  zip_t* Archive = nullptr;
  ~ArchiveGuard() {
    if (Archive != nullptr) zip_discard(Archive);
  }
};

void MakeArchive(bool withNewFiles) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(ArchiveCommand, nullptr, &error);
  if (source == nullptr) ZipFailed(&error);
  ArchiveGuard guard;
  guard.Archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (guard.Archive == nullptr) {
    zip_source_free(source);
    ZipFailed(&error);
  }
  zip_uint16_t time = 0, date = 0;
  DosTimeNow(time, date);
  AddText(guard.Archive, "FILELIST.TXT", Zip.List, time, date);
  if (withNewFiles) AddText(guard.Archive, "NEWFILES.TXT", Zip.New, time, date);
  if (zip_close(guard.Archive) != 0) ZipFailed(zip_get_error(guard.Archive));
  guard.Archive = nullptr;
  zip_error_fini(&error);
}

void DropScratchTexts() {
  DropOutput(Zip.List.Scratch);
  DropOutput(Zip.New.Scratch);
}

}  // namespace

void CreateZipOutput(const std::string& target) {
  DropZipOutput();
  CreateOutputFile(Zip.Out, target);
}

void WriteZipOutput(const std::vector<NewFile>* newFiles, const NewFilesWindow& window) {
  CreateScratchText(Zip.List, kListScratch);
  WriteListText(Zip.List.Scratch);
  FlushOutput(Zip.List.Scratch);
  if (newFiles != nullptr) {
    CreateScratchText(Zip.New, kNewScratch);
    WriteNewFilesText(Zip.New.Scratch, *newFiles, window);
    FlushOutput(Zip.New.Scratch);
  }
  MakeArchive(newFiles != nullptr);
  DropScratchTexts();
}

void PublishZipOutput() {
  PublishOutput(Zip.Out);
}

void DropZipOutput() {
  DropScratchTexts();
  DropOutput(Zip.Out);
  Zip.Out = OutputFile{};
  Zip.Stop = nullptr;
  zip_error_fini(&Zip.Error);
  zip_error_init(&Zip.Error);
}

}  // namespace rostram
