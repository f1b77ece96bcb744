// rostram-node: a BBS node beside the lister, for tests and for trying the lister against a
// busy installation. It opens the BBS files as a node does (shared, region locks through its
// own open file description) and does one job:
//
//   rostram-node [--log FILE] JOB ARGUMENTS...
//       with --log, every region lock the job takes and lets go gives a line in FILE: the
//       region (the header, record N, or another), when it was taken and how long it was held
//       and waited for, in microseconds of the monotonic clock (node_io.h).
//   rostram-node hold FILE OFFSET LENGTH SECONDS
//       locks the region, writes "held" on standard output, keeps the lock SECONDS (a decimal
//       fraction is allowed), releases it and ends.
//   rostram-node header FILE [HOLD-MS [FREEHEAD]]
//       rewrites the 12-byte FileHeader under the header lock, keeping the lock HOLD-MS first;
//       FREEHEAD, when given, replaces that field.
//   rostram-node add TREEFILE [COUNT [PAUSE-MS [PREFIX]]]
//       adds files named PREFIX plus a number (default N) to a directory's tree file, one every
//       PAUSE-MS (default 2), COUNT of them (0, the default: until SIGTERM or SIGINT). Writes
//       "adding" when it starts and "added N" when it ends; a stop comes only between files.
//   rostram-node rewrite TREEFILE [SECONDS [MODE [FIRST [PAUSE-MS]]]]
//       rewrites the records the tree reaches, one after another with no pause, in a scattered
//       order and round again: each with the next revision R, from FIRST (default 1) on, which
//       becomes its Size and Downloads and its description "Revised R of NAME"; a line that
//       mixes two revisions shows itself. MODE: locked (the default: the whole record in one
//       write under a lock of the record), two-writes (under the lock, Size and Downloads, a
//       pause of PAUSE-MS, default 1, then the description; PAUSE-MS is for this mode alone) or
//       unlocked (one write, no lock, as a BBS of one node). Runs SECONDS (a decimal fraction is
//       allowed; 0, the default: until SIGTERM or SIGINT). Writes "rewriting" once the first record
//       is rewritten and "rewrote N" when it ends; a stop comes only between two records.
//   rostram-node replace TREEFILE OLDNAME NEWNAME
//       deletes the file OLDNAME (a leaf of the tree) and adds NEWNAME in the record it freed, as
//       a BBS reuses the record of a deleted file for the next upload; writes "replaced N", N
//       the record's number.
//   rostram-node check TREEFILE
//       checks that the tree file is a sound search tree whose EntryCount matches; writes the
//       names in order and ends with 0, or writes what is wrong and ends with 1.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "node_io.h"
#include "tree_file.h"

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void OnStop(int) {
  StopRequested = 1;
}

long Number(const char* text, const char* what) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') node::Fail(std::string("bad ") + what + ": " + text);
  return v;
}

double Seconds(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || v < 0) node::Fail("bad seconds: " + text);
  return v;
}

int Usage() {
  std::fputs(
      "usage: rostram-node [--log FILE] JOB ...\n"
      "  jobs: hold FILE OFFSET LENGTH SECONDS\n"
      "        header FILE [HOLD-MS [FREEHEAD]]\n"
      "        add TREEFILE [COUNT [PAUSE-MS [PREFIX]]]\n"
      "        rewrite TREEFILE [SECONDS [MODE [FIRST [PAUSE-MS]]]]\n"
      "            MODE: locked (default), two-writes, unlocked\n"
      "        replace TREEFILE OLDNAME NEWNAME\n"
      "        check TREEFILE\n"
      "  --log FILE: a line for every region lock held (region, when taken, how long)\n",
      stderr);
  return 64;
}

void Say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Hold(const std::vector<std::string>& a) {
  if (a.size() != 4) return Usage();
  node::NodeFile f = node::OpenShared(a[0]);
  long offset = Number(a[1].c_str(), "offset");
  long length = Number(a[2].c_str(), "length");
  double seconds = Seconds(a[3]);
  if (!node::LockRegion(f, offset, length)) node::Fail("region stays locked elsewhere");
  Say("held");
  node::SleepMs(static_cast<int>(seconds * 1000));
  node::UnlockRegion(f, offset, length);
  node::CloseShared(f);
  Say("released");
  return 0;
}

int Header(const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 3) return Usage();
  node::NodeFile f = node::OpenShared(a[0]);
  int holdMs = a.size() > 1 ? static_cast<int>(Number(a[1].c_str(), "hold")) : 0;
  std::int32_t freeHead = 0;
  if (a.size() > 2) freeHead = static_cast<std::int32_t>(Number(a[2].c_str(), "free head"));
  node::RewriteHeader(f, holdMs, a.size() > 2 ? &freeHead : nullptr);
  node::CloseShared(f);
  Say("rewritten");
  return 0;
}

int Add(const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 4) return Usage();
  node::NodeFile f = node::OpenShared(a[0]);
  long count = a.size() > 1 ? Number(a[1].c_str(), "count") : 0;
  int pauseMs = a.size() > 2 ? static_cast<int>(Number(a[2].c_str(), "pause")) : 2;
  std::string prefix = a.size() > 3 ? a[3] : "N";
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  Say("adding");
  long added = 0;
  while (!StopRequested && (count == 0 || added < count)) {
    // Numbers in an order that keeps the tree from becoming one long chain.
    unsigned long key = (static_cast<unsigned long>(added) * 7919UL) % 100000UL;
    char name[32];
    std::snprintf(name, sizeof name, "%s%05lu.ZIP", prefix.c_str(), key);
    node::NewFile file{
        name, std::string("Uploaded on this node, number ") + std::to_string(added + 1),
        static_cast<std::int32_t>(8 * (added % 500) + 3), static_cast<std::int32_t>(added % 17)};
    node::AddFile(f, file);
    ++added;
    if (pauseMs > 0) node::SleepMs(pauseMs);
  }
  node::CloseShared(f);
  std::printf("added %ld\n", added);
  return 0;
}

int Rewrite(const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 5) return Usage();
  const double seconds = a.size() > 1 ? Seconds(a[1]) : 0;
  node::RewriteMode mode = node::RewriteMode::Locked;
  if (a.size() > 2) {
    if (a[2] == "two-writes") {
      mode = node::RewriteMode::TwoWrites;
    } else if (a[2] == "unlocked") {
      mode = node::RewriteMode::Unlocked;
    } else if (a[2] != "locked") {
      return Usage();
    }
  }
  const long first = a.size() > 3 ? Number(a[3].c_str(), "first revision") : 1;
  if (first < 0 || first > 0x7fffffffL) node::Fail("bad first revision: " + a[3]);
  // Only two writes have a pause between them.
  if (a.size() > 4 && mode != node::RewriteMode::TwoWrites) return Usage();
  const int pauseMs = a.size() > 4 ? static_cast<int>(Number(a[4].c_str(), "pause")) : 1;
  node::NodeFile f = node::OpenShared(a[0]);
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  node::Rewriter rewriter(f, mode, static_cast<std::int32_t>(first), pauseMs);
  const std::int64_t endUs =
      seconds > 0 ? node::MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6) : 0;
  // The first rewrite is made before the word, so that whoever reads it knows the file already
  // holds a revision of this node's.
  rewriter.RewriteNext();
  long rewrote = 1;
  Say("rewriting");
  while (!StopRequested && (endUs == 0 || node::MonotonicUs() < endUs)) {
    rewriter.RewriteNext();
    ++rewrote;
  }
  node::CloseShared(f);
  std::printf("rewrote %ld\n", rewrote);
  return 0;
}

int Replace(const std::vector<std::string>& a) {
  if (a.size() != 3) return Usage();
  node::NodeFile f = node::OpenShared(a[0]);
  node::NewFile file{a[2], "Uploaded in place of " + a[1], 8 * 12 + 5, 0};
  std::int32_t n = node::ReplaceFile(f, a[1], file);
  node::CloseShared(f);
  std::printf("replaced %d\n", static_cast<int>(n));
  return 0;
}

int Check(const std::vector<std::string>& a) {
  if (a.size() != 1) return Usage();
  node::NodeFile f = node::OpenShared(a[0]);
  std::vector<std::string> names;
  std::string fault = node::CheckTree(f, names);
  node::CloseShared(f);
  for (const std::string& n : names) std::printf("%s\n", n.c_str());
  if (!fault.empty()) {
    std::printf("damaged: %s\n", fault.c_str());
    return 1;
  }
  return 0;
}

int Job(const std::string& command, const std::vector<std::string>& rest) {
  if (command == "hold") return Hold(rest);
  if (command == "header") return Header(rest);
  if (command == "add") return Add(rest);
  if (command == "rewrite") return Rewrite(rest);
  if (command == "replace") return Replace(rest);
  if (command == "check") return Check(rest);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string log;
  if (args.size() >= 2 && args[0] == "--log") {
    log = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  if (!log.empty()) node::StartHoldLog(log);
  const int status = Job(args[0], {args.begin() + 1, args.end()});
  node::StopHoldLog();
  return status;
}
