// The report beside nodes that rewrite records flat out while it reads them (rostram-node
// rewrite): every revision puts one number R in a record's size, its downloads and its
// description, so a line that shows two revisions of one record gives itself away. Whatever
// the nodes' timing, every line shows one revision, every file is listed once, and the counts
// are those of the files.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/posix/host_clock.h"
#include "reliability/harness.h"
#include "support/read_ahead_setting.h"

namespace rostram::test {
namespace {

// Revisions the installation starts with are the files' numbers, from 1; node k counts from
// (k + 1) * kNodeRevisions, so no two writers ever write the same R.
constexpr std::int32_t kNodeRevisions = 100'000'000;

std::string Revised(std::int64_t revision, const std::string& name) {
  return "Revised " + std::to_string(revision) + " of " + name;
}

test::FileEntryDescription RevisedFile(const std::string& stem, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%05d.ZIP", stem.c_str(), i);
  test::FileEntryDescription f;
  f.FileName = name;
  f.Description = Revised(i, name);
  f.Size = i;
  f.Downloads = i;
  f.Date = {98, static_cast<std::uint8_t>(1 + i % 12), static_cast<std::uint8_t>(1 + i % 28)};
  return f;
}

// A directory of `files` files, STEM00001.ZIP on, in upload order (records in a shuffled order,
// each linked where its name belongs) or in the order of their names, as a balanced tree.
test::DirectoryInstall RevisedDirectory(const std::string& name, int files, bool uploaded) {
  test::DirectoryInstall d =
      Directory(name, 0, uploaded ? test::Shape::Inserted : test::Shape::Balanced);
  for (int i = 1; i <= files; ++i) d.Tree.Files.push_back(RevisedFile(name.substr(0, 3), i));
  if (uploaded) {
    std::shuffle(d.Tree.Files.begin(), d.Tree.Files.end(),
                 std::mt19937(static_cast<std::uint32_t>(files)));
  }
  return d;
}

// The small limits below read each of these its own way: WHOLE with one read, PIECES (in
// name order, larger than the budget for a whole file) in pieces, PASSES (the same size in
// upload order) in passes. QUIET has no node beside it.
struct DirectoryPlan {
  const char* Name;
  int Files;
  bool Uploaded;
  int Rewriters;
};
constexpr DirectoryPlan kDirectories[] = {{"WHOLE", 600, true, 1},
                                          {"PIECES", 3000, false, 1},
                                          {"PASSES", 3000, true, 2},
                                          {"QUIET", 300, true, 0}};

constexpr std::size_t kPieceBytes = 16 * 1024;
constexpr std::size_t kRunBytes = 64 * 1024;

// WHOLE (150 KB) fits the budget for a whole file, the others (750 KB) do not.
ReadAheadLimits SmallLimits() {
  ReadAheadLimits limits;
  limits.WholeFileBytes = 256 * 1024;
  limits.PieceBytes = kPieceBytes;
  limits.PieceCacheBytes = 4 * kPieceBytes;
  limits.PassRunBytes = kRunBytes;
  limits.PassLineBytes = 32 * 1024;
  return limits;
}

struct Setting {
  const char* Name;
  ReadAheadLimits Limits;
};

// Off: every record read alone. The defaults read every one of these files whole.
std::vector<Setting> Settings() {
  return {{"read-ahead off", ScopedReadAhead::Off()},
          {"defaults", ReadAheadLimits{}},
          {"whole, pieces and passes", SmallLimits()}};
}

// The host's clock, ten times as fast: a run that meets a node's lock pauses 50 ms instead of
// half a second, and still waits as long as the lock is held, up to its retries' end (six
// seconds here, against holds of a millisecond). The date is the host's.
class QuickClock final : public HostClock {
 public:
  QuickClock() : HostClock(10) { SetClockService(this); }
  ~QuickClock() override { SetClockService(nullptr); }
  QuickClock(const QuickClock&) = delete;
  QuickClock& operator=(const QuickClock&) = delete;
};

// `rostram GO` in this process, so the read-ahead limits apply, with the quick clock.
RunResult RunBesideNodes(const Bbs& bbs, const ReadAheadLimits& limits,
                         FileService* files = nullptr) {
  ScopedReadAhead setting(limits);
  return RunInProcess<QuickClock>(bbs, files);
}

// A file line taken apart: name, size (in units of 128 bytes), downloads, description.
struct Line {
  std::string Name;
  std::int64_t Size = -1;
  std::int64_t Downloads = -1;
  std::string Description;
};

// Digits at `at`, moving `at` past them; false when there are none.
bool TakeNumber(const std::string& text, std::size_t& at, std::int64_t& value) {
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end == first) return false;
  at += static_cast<std::size_t>(end - first);
  return true;
}

bool TakeText(const std::string& text, std::size_t& at, std::string_view expected) {
  if (text.compare(at, expected.size(), expected) != 0) return false;
  at += expected.size();
  return true;
}

// NAME (12 columns) blanks KB "." EIGHTHS "k  " DATE (8) "   " DOWNLOADS "   " DESCRIPTION
bool ParseLine(const std::string& text, Line& line) {
  if (text.size() < 13) return false;
  line.Name = LineName(text);
  std::size_t at = 12;
  while (at < text.size() && text[at] == ' ') ++at;
  std::int64_t kilobytes = 0, eighths = 0;
  if (!TakeNumber(text, at, kilobytes) || !TakeText(text, at, ".") ||
      !TakeNumber(text, at, eighths) || eighths > 7 || !TakeText(text, at, "k  "))
    return false;
  line.Size = kilobytes * 8 + eighths;
  at += 8;
  if (at > text.size() || !TakeText(text, at, "   ") || !TakeNumber(text, at, line.Downloads) ||
      !TakeText(text, at, "   "))
    return false;
  line.Description = text.substr(at);
  return true;
}

// The revision a description names for this file, or -1.
std::int64_t RevisionNamed(const Line& line) {
  std::size_t at = 0;
  std::int64_t revision = -1;
  if (!TakeText(line.Description, at, "Revised ") || !TakeNumber(line.Description, at, revision) ||
      line.Description.substr(at) != " of " + line.Name)
    return -1;
  return revision;
}

// What one listing showed that it must not: lines that are not one revision of one file,
// files missing or listed twice, counts that are not the files'.
struct Findings {
  std::vector<std::string> Faults;
  int Torn = 0;
  std::map<std::string, int> NodeRevisionsSeen;  // by directory: the lines a node wrote

  void Fault(std::string text) {
    if (Faults.size() < 12) Faults.push_back(std::move(text));
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// `files`: each directory's file names, by the directory's name.
void CheckListing(const std::string& report,
                  const std::map<std::string, std::set<std::string>>& files, Findings& found) {
  if (!IsWholeReport(report)) {
    found.Fault("the list is not whole");
    return;
  }
  std::vector<Section> sections = ParseSections(report);
  std::set<std::string> listedSections;
  long long total = 0;
  for (const Section& s : sections) {
    listedSections.insert(s.Name);
    const auto expected = files.find(s.Name);
    if (expected == files.end()) {
      found.Fault("a section " + s.Name + " of no directory");
      continue;
    }
    std::map<std::string, int> times;
    for (const std::string& text : s.Lines) {
      Line line;
      if (!ParseLine(text, line)) {
        found.Fault(s.Name + ": not a file line: [" + text + "]");
        continue;
      }
      ++times[line.Name];
      const std::int64_t revision = RevisionNamed(line);
      if (revision < 0 || line.Size != revision || line.Downloads != revision) {
        ++found.Torn;
        found.Fault(s.Name + ": torn: [" + text + "]");
      } else if (revision >= kNodeRevisions) {
        ++found.NodeRevisionsSeen[s.Name];
      }
    }
    for (const std::string& name : expected->second) {
      if (times[name] != 1)
        found.Fault(s.Name + ": " + name + " listed " + std::to_string(times[name]) + " times");
    }
    if (times.size() != expected->second.size())
      found.Fault(s.Name + ": " + std::to_string(times.size()) + " names listed, " +
                  std::to_string(expected->second.size()) + " files");
    if (s.Count != static_cast<long long>(expected->second.size()))
      found.Fault(s.Name + ": File Count " + std::to_string(s.Count));
    total += s.Count;
  }
  if (listedSections.size() != files.size())
    found.Fault(std::to_string(sections.size()) + " sections for " + std::to_string(files.size()) +
                " directories");
  long long filesTotal = 0;
  for (const auto& [name, names] : files) filesTotal += static_cast<long long>(names.size());
  const std::string totals = "Total files on ";
  const std::size_t at = report.rfind(totals);
  const std::size_t equals = report.find(" = ", at);
  if (at == std::string::npos || equals == std::string::npos ||
      std::atoll(report.c_str() + equals + 3) != filesTotal || total != filesTotal)
    found.Fault("the totals are not " + std::to_string(filesTotal));
}

// Notes how large each read of a directory's tree file was, to show the limits read each file
// its own way.
class ReadSizes : public ForwardingFileService {
 public:
  ReadSizes() : ForwardingFileService(PosixFiles()) {}
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    const std::size_t slash = f.Name.rfind('\\');
    Sizes[f.Name.substr(slash + 1)].insert(n);
    return ForwardingFileService::Read(f, b, n, got);
  }
  std::map<std::string, std::set<std::size_t>> Sizes;
};

struct LiveCase {
  const char* Name;
  int Nodes;                     // the installation's Nodes
  std::vector<std::string> Job;  // how the nodes rewrite: MODE [PAUSE-MS] (FIRST is each node's)
  int Runs;                      // with each setting
};

void PrintTo(const LiveCase& c, std::ostream* os) {
  *os << c.Name;
}

class LiveRewrites : public ::testing::TestWithParam<LiveCase> {};

// Runs the report again and again, with read-ahead off, at its defaults and with limits that
// read the directories whole, in pieces and in passes, while nodes rewrite three of its four
// directories. Afterwards the trees are sound, and a run with the nodes gone lists every
// record as the file holds it.
TEST_P(LiveRewrites, EveryLineShowsOneRevisionAndEveryFileIsListedOnce) {
  const LiveCase& c = GetParam();
  Bbs bbs;
  bbs.Installation.DriveC = bbs.DriveC;
  bbs.Installation.Config.Nodes = static_cast<std::int16_t>(c.Nodes);
  bbs.Installation.ListShape.Kind = test::Shape::Inserted;
  std::map<std::string, std::set<std::string>> files;
  for (const DirectoryPlan& d : kDirectories) {
    bbs.Installation.Directories.push_back(RevisedDirectory(d.Name, d.Files, d.Uploaded));
    for (const auto& f : bbs.Installation.Directories.back().Tree.Files)
      files[d.Name].insert(f.FileName);
  }
  bbs.Write();
  auto tree = [&](const std::string& name) {
    return bbs.Host("C:\\FILES\\" + name + "\\" + name + ".SL2");
  };

  // Quiet first: the list is right, and the small limits read each directory its own way.
  {
    ReadSizes sizes;
    const RunResult quiet = RunBesideNodes(bbs, SmallLimits(), &sizes);
    ASSERT_EQ(quiet.ExitCode, 0) << Tail(quiet.Console);
    Findings found;
    CheckListing(test::ReadWholeFile(bbs.Report()), files, found);
    ASSERT_TRUE(found.Faults.empty()) << Joined(found.Faults);
    EXPECT_TRUE(sizes.Sizes["WHOLE.SL2"].count(600 * 256)) << "WHOLE not read whole";
    EXPECT_TRUE(sizes.Sizes["PIECES.SL2"].count(kPieceBytes)) << "PIECES not read in pieces";
    EXPECT_TRUE(sizes.Sizes["PASSES.SL2"].count(kRunBytes)) << "PASSES not read in passes";
  }

  std::vector<Child> nodes;
  for (const DirectoryPlan& d : kDirectories) {
    for (int k = 0; k < d.Rewriters; ++k) {
      const std::int64_t first = static_cast<std::int64_t>(nodes.size() + 1) * kNodeRevisions;
      // A node outlives no test: 300 seconds is the suite's timeout.
      std::vector<std::string> argv = {
          Tool("rostram-node"), "rewrite", tree(d.Name), "300", c.Job[0], std::to_string(first)};
      argv.insert(argv.end(), c.Job.begin() + 1, c.Job.end());
      nodes.push_back(StartBeside(bbs, argv));
      ASSERT_EQ(ReadLine(nodes.back()), "rewriting");
    }
  }

  for (const Setting& s : Settings()) {
    SCOPED_TRACE(s.Name);
    for (int run = 0; run < c.Runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      const RunResult r = RunBesideNodes(bbs, s.Limits);
      ASSERT_EQ(r.ExitCode, 0) << Tail(r.Console);
      Findings found;
      CheckListing(test::ReadWholeFile(bbs.Report()), files, found);
      EXPECT_TRUE(found.Faults.empty()) << found.Torn << " torn lines; the first faults:\n"
                                        << Joined(found.Faults);
      // Each node had rewritten a record before the runs began.
      for (const DirectoryPlan& d : kDirectories) {
        if (d.Rewriters > 0) {
          EXPECT_GT(found.NodeRevisionsSeen[d.Name], 0) << d.Name;
        }
      }
      if (!found.Faults.empty()) break;
    }
  }

  for (Child& node : nodes) {
    kill(node.Pid, SIGTERM);
    const ChildResult stopped = FinishChild(node);
    EXPECT_EQ(stopped.ExitCode, 0) << stopped.Output;
    EXPECT_NE(stopped.Output.find("rewrote "), std::string::npos) << stopped.Output;
  }
  for (const DirectoryPlan& d : kDirectories) {
    const ChildResult checked = RunChild({Tool("rostram-node"), "check", tree(d.Name)}, bbs.RunDir);
    EXPECT_EQ(checked.ExitCode, 0) << d.Name << ": " << Tail(checked.Output, 300);
    EXPECT_EQ(std::count(checked.Output.begin(), checked.Output.end(), '\n'), d.Files) << d.Name;
  }

  // Still: every line is its record as the file now holds it.
  const RunResult still = RunBesideNodes(bbs, SmallLimits());
  ASSERT_EQ(still.ExitCode, 0) << Tail(still.Console);
  std::map<std::string, std::map<std::string, std::string>> lines;
  for (const Section& s : ParseSections(test::ReadWholeFile(bbs.Report())))
    for (const std::string& text : s.Lines) lines[s.Name][LineName(text)] = text;
  for (const DirectoryPlan& d : kDirectories) {
    const test::RecordFileImage image = test::ReadRecordFile(tree(d.Name));
    for (const test::ByteVector& record : image.Records) {
      const std::string name = GetText(record, 17, 12);
      const std::int32_t revision = GetI32(record, 194);
      Line line;
      ASSERT_TRUE(ParseLine(lines[d.Name][name], line)) << d.Name << " " << name;
      EXPECT_EQ(line.Size, revision) << lines[d.Name][name];
      EXPECT_EQ(line.Downloads, GetI32(record, 207)) << lines[d.Name][name];
      EXPECT_EQ(line.Description, GetText(record, 30, 163)) << lines[d.Name][name];
      EXPECT_EQ(RevisionNamed(line), revision) << lines[d.Name][name];
    }
  }
}

// A BBS of one node locks nothing, and its runs meet no lock to wait for: they are cheap, and
// many. Two writes with no pause between them leave the lock free most often, so that a read
// that looks for locks only before it reads has the most chances to meet a half-made record.
INSTANTIATE_TEST_SUITE_P(
    Nodes, LiveRewrites,
    ::testing::Values(LiveCase{"OneNodeUnlocked", 1, {"unlocked"}, 60},
                      LiveCase{"TwoNodesLocked", 2, {"locked"}, 20},
                      LiveCase{"TwoNodesInTwoWrites", 2, {"two-writes", "0"}, 20}),
    [](const ::testing::TestParamInfo<LiveCase>& i) { return std::string(i.param.Name); });

}  // namespace
}  // namespace rostram::test
