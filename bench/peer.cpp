// Read-it-whole peer of bench/run; not part of rostram.
//
//   peer OUT HOME DRIVE_C
//
// Writes the list rostram writes for the installation whose CONFIG.SL2 lies in the host
// directory HOME (DOS names on drive C: are taken from DRIVE_C), the simplest way there is:
// each tree file is read whole with one read into memory of its own size and walked there. It
// formats the lines as rostram does (by hand, no printf) and writes, syncs and renames its list
// as rostram does, so the two differ in how they read. For each directory it does what any
// lister of this BBS must: it looks for bypass.dir afresh (under any case of its name, in the
// current directory), opens the directory's description file and reads its header, and writes
// the console's lines. It keeps no budget (one directory of a million files takes 256 MB),
// takes no locks and checks for none, and trusts the data: it is a yardstick, not a lister.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "page_aligned.h"

namespace {

using Bytes = std::vector<std::uint8_t, PageAligned<std::uint8_t>>;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "peer: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

Bytes ReadWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + path);
  struct stat st {};
  if (fstat(fd, &st) != 0) Fail("size of " + path);
  Bytes bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) Fail("read " + path);
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return bytes;
}

std::int32_t I32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::string_view Text(const std::uint8_t* record, std::size_t at, std::size_t room) {
  std::size_t n = std::min<std::size_t>(record[at], room);
  return {reinterpret_cast<const char*>(record + at + 1), n};
}

// DOS name on drive C: to host path.
std::string HostPath(const std::string& driveC, std::string_view dos) {
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  std::string path = driveC;
  for (char c : dos) path += c == '\\' ? '/' : c;
  return path;
}

// A record file in memory: its records and the in-order walk of its tree.
struct TreeFile {
  Bytes Data;
  std::size_t RecordSize = 0;
  std::size_t DataOffset = 0;

  explicit TreeFile(const std::string& path) : Data(ReadWhole(path)) {
    RecordSize = U16(Data, 2);
    DataOffset = static_cast<std::size_t>(I32(Data, 4));
  }
  std::size_t Records() const { return (Data.size() - DataOffset) / RecordSize; }
  const std::uint8_t* Record(std::int32_t n) const {
    return Data.data() + DataOffset + static_cast<std::size_t>(n - 1) * RecordSize;
  }
  template <typename Visit>
  void InOrder(Visit visit) const {
    std::vector<std::int32_t> stack;
    std::vector<bool> met(Records() + 1);
    std::int32_t n = I32(Data, 12);
    auto follow = [&](std::int32_t link) {
      if (link <= 0 || static_cast<std::size_t>(link) > Records() || met[link]) return 0;
      met[link] = true;
      return link;
    };
    n = follow(n);
    while (n != 0 || !stack.empty()) {
      while (n != 0) {
        stack.push_back(n);
        n = follow(I32Of(n, 1));
      }
      n = stack.back();
      stack.pop_back();
      visit(Record(n));
      n = follow(I32Of(n, 5));
    }
  }
  std::int32_t I32Of(std::int32_t n, std::size_t at) const {
    const std::uint8_t* r = Record(n) + at;
    return static_cast<std::int32_t>(r[0] | (r[1] << 8) | (r[2] << 16) |
                                     (static_cast<std::uint32_t>(r[3]) << 24));
  }
};

bool SameIgnoringCase(const char* a, std::string_view b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if ((a[i] & 0xDF) != (b[i] & 0xDF)) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// Whether bypass.dir is there, as the report looks for it before every directory.
bool BypassThere() {
  struct stat st {};
  if (stat("bypass.dir", &st) == 0) return true;
  DIR* d = opendir(".");
  if (d == nullptr) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) found = found || SameIgnoringCase(e->d_name, "bypass.dir");
  closedir(d);
  return found;
}

// The description file is opened and its header read, as the report does for each directory.
void OpenDescriptions(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  std::uint8_t header[12];
  if (pread(fd, header, sizeof header, 0) < 0) Fail("read " + path);
  close(fd);
}

void Console(std::string_view text) {
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) Fail("console");
}

struct Out {
  std::string Pending;
  int Fd = -1;
  void Flush() {
    for (std::size_t at = 0; at < Pending.size();) {
      ssize_t n = write(Fd, Pending.data() + at, Pending.size() - at);
      if (n <= 0) Fail("write");
      at += static_cast<std::size_t>(n);
    }
    Pending.clear();
  }
  void Line(std::string_view text) {
    Pending += text;
    Pending += "\r\n";
    if (Pending.size() >= 65536) Flush();
  }
};

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* TwoPlaces(char* p, unsigned v, char fill) {
  if (v < 10) {
    *p++ = fill;
    *p++ = static_cast<char>('0' + v);
    return p;
  }
  return std::to_chars(p, p + 3, v).ptr;
}

char* FileLine(char* p, const std::uint8_t* e, bool dash) {
  std::string_view name = Text(e, 17, 12);
  p = Put(p, name);
  p = std::fill_n(p, 13 - name.size(), ' ');
  const std::int32_t size = static_cast<std::int32_t>(e[194] | (e[195] << 8) | (e[196] << 16) |
                                                      (static_cast<std::uint32_t>(e[197]) << 24));
  char digits[12];
  char* end = std::to_chars(digits, digits + 12, size / 8).ptr;
  if (end - digits < 4) p = std::fill_n(p, 4 - (end - digits), ' ');
  p = Put(p, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  *p++ = '.';
  p = std::to_chars(p, p + 3, size % 8).ptr;
  p = Put(p, "k  ");
  const unsigned year = e[204], second = e[205], third = e[206];
  p = TwoPlaces(p, dash ? second : third, ' ');
  *p++ = dash ? '-' : '/';
  p = TwoPlaces(p, dash ? third : second, '0');
  *p++ = dash ? '-' : '/';
  p = TwoPlaces(p, year, '0');
  p = Put(p, "   ");
  const std::int32_t downloads = static_cast<std::int32_t>(
      e[207] | (e[208] << 8) | (e[209] << 16) | (static_cast<std::uint32_t>(e[210]) << 24));
  p = std::to_chars(p, p + 12, downloads).ptr;
  p = Put(p, "   ");
  return Put(p, Text(e, 30, 163));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peer OUT HOME DRIVE_C\n");
    return 2;
  }
  const std::string out = argv[1], driveC = argv[3];
  const Bytes config = ReadWhole(std::string(argv[2]) + "/CONFIG.SL2");
  const std::string bbs(Text(config.data(), 0, 56));
  const bool dash = config[811] == 0;
  const TreeFile list(HostPath(driveC, Text(config.data(), 155, 45)) + "FILEDIR.SL2");

  const std::string temporary = out + ".peer-tmp";
  Out o;
  o.Fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (o.Fd < 0) Fail("create " + temporary);
  const std::string stars = std::string(69, '*') + " ";
  const std::string rule = std::string(69, '\xC4') + " ";
  std::string columnRule;
  for (int i = 0; i < 35; ++i) columnRule += "- ";
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  o.Line("");
  o.Line(stars);
  o.Line("              Files on " + bbs + " as of " + std::to_string(tm.tm_mon + 1) + "/" +
         std::to_string(tm.tm_mday) + "/" + std::to_string(tm.tm_year + 1900));
  o.Line("            Searchlight  Catalogger By  Quillmoor");
  o.Line(stars);
  o.Line("");

  long long total = 0;
  list.InOrder([&](const std::uint8_t* area) {
    const std::string name(Text(area, 17, 8));
    const std::string path = HostPath(driveC, Text(area, 26, 40)) + name;
    const TreeFile tree(path + ".SL2");
    OpenDescriptions(path + ".EDF");
    const std::int32_t count = I32(tree.Data, 20);
    std::string label = name;
    label.resize(12, ' ');
    Console("\nStand By processing directories\n");
    if (BypassThere()) Fail("bypass.dir is there; the peer lists every directory");
    Console("Bypass.dir not found - All directories will be processed.\n");
    Console("Processing " + label + " Directory");
    o.Line("");
    o.Line(rule);
    o.Line("    Directory Name -> " + label + " File Count " + std::to_string(count));
    o.Line("    Discription    -> " + std::string(Text(area, 67, 40)));
    o.Line(rule);
    o.Line("   File         Size    Date    Dl   Discription");
    o.Line(columnRule);
    total += count;
    tree.InOrder([&](const std::uint8_t* e) {
      const std::size_t at = o.Pending.size();
      o.Pending.resize(at + 256);
      char* end = FileLine(o.Pending.data() + at, e, dash);
      o.Pending.resize(static_cast<std::size_t>(end - o.Pending.data()));
      o.Pending += "\r\n";
      if (o.Pending.size() >= 65536) o.Flush();
    });
  });
  o.Line("");
  o.Line(std::string(69, '-'));
  o.Line("           Total files on " + bbs + " = " + std::to_string(total));
  o.Line(std::string(69, '-'));
  o.Flush();
  if (fsync(o.Fd) != 0) Fail("sync " + temporary);
  close(o.Fd);
  if (rename(temporary.c_str(), out.c_str()) != 0) Fail("rename to " + out);
  return 0;
}
