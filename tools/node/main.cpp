// rostram-node: a BBS node beside the lister, for tests and for trying the lister against a
// busy installation. It opens the BBS files as a node does (shared, region locks through its
// own open file description) and does one job:
//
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

int Usage() {
  std::fputs(
      "usage: rostram-node hold FILE OFFSET LENGTH SECONDS\n"
      "       rostram-node header FILE [HOLD-MS [FREEHEAD]]\n"
      "       rostram-node add TREEFILE [COUNT [PAUSE-MS [PREFIX]]]\n"
      "       rostram-node replace TREEFILE OLDNAME NEWNAME\n"
      "       rostram-node check TREEFILE\n",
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
  double seconds = std::strtod(a[3].c_str(), nullptr);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (command == "hold") return Hold(rest);
  if (command == "header") return Header(rest);
  if (command == "add") return Add(rest);
  if (command == "replace") return Replace(rest);
  if (command == "check") return Check(rest);
  return Usage();
}
