// Fuzz target: the whole report over a damaged installation.
//
// The input mutates a small valid BBS: an option byte, then pieces
//   [u8 file] [u16 length, little-endian] [length bytes]
// each of which replaces one file of the installation (length FFFFh removes it). Files that no
// piece names keep their valid contents. The report then runs in this process over a fresh
// directory, and the run must:
//   - end (the reads are counted, and a run past a generous bound counts as endless);
//   - leave CONFIG.SL2 as it was and no file behind but the ones it may write (filelist.txt,
//     the cache, a description file), no swap file above all;
//   - leave the previous filelist.txt as it was, or replace it by a whole list in which no
//     directory lists more lines than its tree file holds records;
//   - leave no file of the installation open: every run of a campaign shares this process,
//     and descriptors a stopped run keeps would run out after some minutes.
// The option byte may also make one of the run's writes meet a full disk; the same holds then.
// Where it does not, the installation is listed a second time, afresh, through small pieces and
// in passes, and that run must hold to the same and show the same list, console and exit code.
// Any breach aborts, which libFuzzer records as a crash; the sanitizers do the rest.
//
// With ROSTRAM_FUZZ_SEED=path in the environment, the target writes the unmutated
// installation in this input format to that path and ends (the campaign's first seed). With
// ROSTRAM_FUZZ_KEEP=dir, each input's installation is laid down in dir and kept there, so a
// crash can be replayed by hand (run rostram GO in dir/run with ROSTRAM_DRIVE_C=dir/c).
//
// Each run takes place in its installation's run directory. Every path the target keeps is
// therefore absolute, and so must be the paths libFuzzer is given (-artifact_prefix above all):
// a crash, a timeout or an out-of-memory report is written while that directory is current.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "doubles/capture_console.h"
#include "doubles/fault_files.h"
#include "fixtures/report_text.h"
#include "lister/program.h"
#include "platform/clock.h"
#include "recfile/read_ahead.h"
#include "reliability/open_descriptors.h"

namespace fs = std::filesystem;
using rostram::test::ByteVector;

namespace {

// Reads of a valid run are a few dozen; a run that reads this much more has lost its way.
constexpr long kReadBound = 200000;

enum Option : std::uint8_t {
  kStaleCache = 1,    // the cache is an hour older than its list
  kPreviousList = 2,  // a filelist.txt of an earlier run stands in the run directory
  kMultiNode = 4,     // Nodes := 2 in CONFIG.SL2, so locking and the lock checks are on
  kPadConfig = 8,     // CONFIG.SL2 is cut or padded with zeros to its 6858 bytes
};
// The high four bits, when not 0, name the write (from 1) that meets a full disk.
constexpr int kFailedWriteShift = 4;
// The report reads nothing of CONFIG.SL2 beyond this offset; the seed carries only these bytes
// (with kPadConfig), so mutations land where they matter.
constexpr std::size_t kConfigBytesRead = 820;
constexpr std::size_t kConfigSize = 6858;

// The installation's files: where each lies under the temporary root.
const std::vector<std::string> kFiles = {
    "c/BBS/CONFIG.SL2", "c/BBS/NODES.SL2", "c/BBS/FILEDIR.SL2", "c/BBS/FILEDIR.SQX",
    "c/BBS/GAMES.SL2",  "c/BBS/UTILS.SL2", "c/BBS/GAMES.EDF",   "run/bypass.dir",
};
constexpr std::size_t kConfig = 0, kFileDirList = 2, kFileDirCache = 3;
// Files a run may add beside the installation's own.
const std::set<std::string> kMayAppear = {"run/filelist.txt", "c/BBS/FILEDIR.SQX",
                                          "c/BBS/GAMES.EDF", "c/BBS/UTILS.EDF"};
const std::string kPreviousListText = "the previous list\r\n";

std::map<std::string, ByteVector> BaseFiles;
std::string Scratch;  // parent of every run's temporary directory (absolute)
std::string KeepDir;  // ROSTRAM_FUZZ_KEEP, absolute; empty when not set

// A clock that moves on at every reading, so a wait for another node costs no real time.
class RushingClock : public rostram::ClockService {
 public:
  void ReadTimeOfDay(std::uint32_t& ticks, std::uint8_t& midnight) override {
    ticks = now_ += 5;
    midnight = 0;
  }
  std::uint32_t TickCounter() override { return now_ += 5; }
  std::uint8_t Hundredths() override { return hundredths_ = (hundredths_ + 25) % 100; }
  rostram::DosDate GetDate() override { return {2026, 12, 22}; }
  void SetDate(const rostram::DosDate&) override {}

 private:
  std::uint32_t now_ = 1000;
  std::uint8_t hundredths_ = 0;
};

[[noreturn]] void Breach(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

void BuildBaseInstallation() {
  using namespace rostram::test;
  std::string root = MakeTempDirectory(Scratch);
  InstallationDescription description;
  description.DriveC = root + "/c";
  description.HomeDir = "C:\\BBS\\";
  description.Config.DataPath = "C:\\BBS\\";
  description.Config.BbsName = "FUZZ BBS";
  description.ListShape.Kind = Shape::Inserted;
  for (const char* name : {"UTILS", "GAMES"}) {
    DirectoryInstall d;
    d.Area.Name = name;
    d.Area.Path = "C:\\BBS\\";
    d.Area.Description = std::string("All the ") + name;
    d.Tree.Tree.Kind = Shape::Random;
    for (int i = 0; i < 5; ++i) {
      FileEntryDescription f;
      f.FileName = std::string(name).substr(0, 3) + std::to_string(i) + ".ZIP";
      f.Description = "file " + std::to_string(i);
      f.Size = 100 * i + 3;
      f.Date = {98, 7, static_cast<std::uint8_t>(i + 1)};
      f.Downloads = i;
      d.Tree.Files.push_back(f);
    }
    d.WriteDesc = std::string(name) == "GAMES";
    description.Directories.push_back(d);
  }
  WriteInstallation(description);
  // The cache a run writes, so that the valid installation loads it.
  WriteIndexCache(root + "/c/BBS/FILEDIR.SQX", {{2, "GAMES", 0, {}}, {1, "UTILS", 0, {}}});
  fs::create_directories(root + "/run");
  WriteWholeFile(root + "/run/bypass.dir", {'N', 'O', 'N', 'E', '\r', '\n'});
  for (const std::string& f : kFiles) {
    if (FileExists(root + "/" + f)) BaseFiles[f] = ReadWholeFile<ByteVector>(root + "/" + f);
  }
  RemoveTree(root);
}

void WriteSeed(const char* path) {
  ByteVector seed{kPreviousList | kPadConfig};
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    ByteVector b = BaseFiles[kFiles[i]];
    if (i == kConfig) b.resize(kConfigBytesRead);
    seed.push_back(static_cast<std::uint8_t>(i));
    seed.push_back(static_cast<std::uint8_t>(b.size()));
    seed.push_back(static_cast<std::uint8_t>(b.size() >> 8));
    seed.insert(seed.end(), b.begin(), b.end());
  }
  rostram::test::WriteWholeFile(path, seed);
}

struct Installation {
  std::uint8_t Options = 0;
  std::map<std::string, ByteVector> Files;  // absent: removed
};

Installation Decode(const std::uint8_t* data, std::size_t size) {
  Installation inst;
  inst.Files = BaseFiles;
  if (size == 0) return inst;
  inst.Options = data[0];
  std::size_t at = 1;
  while (at + 3 <= size) {
    const std::string& name = kFiles[data[at] % kFiles.size()];
    std::size_t length = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    if (length == 0xFFFF) {
      inst.Files.erase(name);
      continue;
    }
    if (length > size - at) length = size - at;
    inst.Files[name] = ByteVector(data + at, data + at + length);
    at += length;
  }
  auto config = inst.Files.find(kFiles[kConfig]);
  if (config != inst.Files.end()) {
    if (inst.Options & kPadConfig) config->second.resize(kConfigSize);
    if ((inst.Options & kMultiNode) && config->second.size() > 60) config->second[59] = 2;
  }
  return inst;
}

void Lay(const std::string& root, const Installation& inst) {
  fs::create_directories(root + "/c/BBS");
  fs::create_directories(root + "/run");
  for (const auto& [name, bytes] : inst.Files)
    rostram::test::WriteWholeFile(root + "/" + name, bytes);
  if ((inst.Options & kStaleCache) && inst.Files.count(kFiles[kFileDirCache]) &&
      inst.Files.count(kFiles[kFileDirList])) {
    std::time_t t = rostram::test::ModTime(root + "/" + kFiles[kFileDirList]);
    rostram::test::SetModTime(root + "/" + kFiles[kFileDirCache], t - 3600);
  }
  if (inst.Options & kPreviousList)
    rostram::test::WriteWholeFile(root + "/run/filelist.txt", kPreviousListText);
}

std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) names.insert(fs::relative(e.path(), root).string());
  return names;
}

// The most distinct entries any tree file here could hold, whatever its RecordSize.
long MostRecords(const std::string& root) {
  long most = 0;
  for (const auto& e : fs::directory_iterator(root + "/c/BBS")) {
    if (e.path().extension() != ".SL2" || !e.is_regular_file()) continue;
    // A link lies at bytes 1 to 8 of a record, so an entry with links takes at least 5 bytes.
    long records = static_cast<long>(e.file_size() / 5) + 1;
    if (records > most) most = records;
  }
  return most;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A description file that a run made for a directory whose tree file is there (under a name
// a mutated area list may spell in any case).
bool IsDescriptionFile(const std::string& root, const std::string& name) {
  fs::path p(name);
  if (Upper(p.extension().string()) != ".EDF") return false;
  for (const auto& e : fs::directory_iterator(root + "/" + p.parent_path().string())) {
    if (Upper(e.path().stem().string()) == Upper(p.stem().string()) &&
        Upper(e.path().extension().string()) == ".SL2")
      return true;
  }
  return false;
}

void CheckRun(const std::string& root, const Installation& inst,
              const rostram::test::FaultInjectingFiles& files) {
  if (files.ReadBoundHit())
    Breach("the run did not end after " + std::to_string(kReadBound) + " reads");
  std::vector<std::string> open = rostram::test::OpenDescriptorsUnder(root);
  if (!open.empty()) Breach("the run left " + open.front() + " open");
  auto config = inst.Files.find(kFiles[kConfig]);
  if (config != inst.Files.end() &&
      rostram::test::ReadWholeFile<ByteVector>(root + "/" + kFiles[kConfig]) != config->second)
    Breach("CONFIG.SL2 changed");
  for (const std::string& name : FilesUnder(root)) {
    if (!inst.Files.count(name) && !kMayAppear.count(name) && !IsDescriptionFile(root, name))
      Breach("file left behind: " + name);
  }
  std::string list = root + "/run/filelist.txt";
  if (!rostram::test::FileExists(list)) {
    if (inst.Options & kPreviousList) Breach("the previous filelist.txt is gone");
    return;
  }
  const std::string text = rostram::test::ReadWholeFile(list);
  if ((inst.Options & kPreviousList) && text == kPreviousListText) return;
  if (!rostram::test::IsWholeReport(text)) Breach("filelist.txt is not whole");
  long most = MostRecords(root);
  for (const auto& s : rostram::test::ParseSections(text)) {
    if (static_cast<long>(s.Lines.size()) > most)
      Breach("directory " + s.Name + " lists " + std::to_string(s.Lines.size()) +
             " lines, more than its records");
  }
}

// What a run showed: its exit code, its console, and its list (empty when it has none).
struct Outcome {
  int ExitCode = 0;
  std::string Console;
  std::string List;
};

// Read-ahead that reads no file whole: pieces of four records, and files in no order listed in
// passes, with `lineBytes` (512 bytes to 4 KB) for their lines.
rostram::ReadAheadLimits SmallReadAhead(std::size_t lineBytes) {
  rostram::ReadAheadLimits limits;
  limits.WholeFileBytes = 0;
  limits.PieceBytes = 4 * 256;
  limits.PieceCacheBytes = 4 * 4 * 256;
  limits.PassRunBytes = 8 * 256;
  limits.PassLineBytes = lineBytes;
  return limits;
}

// The report over a fresh copy of the installation, with these read-ahead limits; every check
// of a run is made.
Outcome RunOnce(const Installation& inst, const rostram::ReadAheadLimits& limits) {
  const bool keep = !KeepDir.empty();
  std::string root = keep ? KeepDir : rostram::test::MakeTempDirectory(Scratch);
  if (keep) {
    fs::remove_all(root + "/c");
    fs::remove_all(root + "/run");
  }
  Lay(root, inst);
  std::string drive = root + "/c";
  setenv("ROSTRAM_DRIVE_C", drive.c_str(), 1);
  setenv("ZIVAV", "C:\\BBS\\", 1);
  std::string back = fs::current_path().string();
  fs::current_path(root + "/run");
  Outcome outcome;
  {
    const rostram::ReadAheadLimits saved = rostram::CurrentReadAheadLimits();
    rostram::SetReadAheadLimits(limits);
    rostram::test::CaptureConsole console;
    RushingClock clock;
    rostram::SetClockService(&clock);
    rostram::test::FaultInjectingFiles files;
    files.StopAfterReads(kReadBound);
    files.FillDiskAtWrite(static_cast<int>(inst.Options >> kFailedWriteShift));
    outcome.ExitCode = rostram::RunProgram({"GO"});
    rostram::SetClockService(nullptr);
    rostram::SetReadAheadLimits(saved);
    fs::current_path(back);
    CheckRun(root, inst, files);
    outcome.Console = console.Text();
  }
  const std::string list = root + "/run/filelist.txt";
  if (rostram::test::FileExists(list)) outcome.List = rostram::test::ReadWholeFile(list);
  if (!keep) rostram::test::RemoveTree(root);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  Scratch = fs::absolute(rostram::test::MakeTempDirectory(tmp ? tmp : "/tmp")).string();
  if (const char* keep = std::getenv("ROSTRAM_FUZZ_KEEP")) KeepDir = fs::absolute(keep).string();
  BuildBaseInstallation();
  if (const char* seed = std::getenv("ROSTRAM_FUZZ_SEED")) {
    WriteSeed(seed);
    rostram::test::RemoveTree(Scratch);
    std::exit(0);
  }
  std::atexit([] { rostram::test::RemoveTree(Scratch); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Installation inst = Decode(data, size);
  const Outcome asShipped = RunOnce(inst, rostram::ReadAheadLimits{});
  // The same installation listed through small pieces, and in passes over files in no order
  // (their lines sorted through the scratch file, or gathered range by range from the tree
  // file), must give the same list and console. A run that meets a full disk counts writes,
  // which the scratch file adds to, so it is not made again.
  if ((inst.Options >> kFailedWriteShift) == 0) {
    const Outcome inPieces = RunOnce(inst, SmallReadAhead(512 * (1 + size % 8)));
    if (inPieces.Console != asShipped.Console) Breach("read-ahead changed the console");
    if (inPieces.List != asShipped.List) Breach("read-ahead changed filelist.txt");
    if (inPieces.ExitCode != asShipped.ExitCode) Breach("read-ahead changed the exit code");
  }
  return 0;
}
