#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace rostram {

namespace {

std::bitset<26> reportedDrives;

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An empty variable maps nothing: it would otherwise turn "X:\BBS" into the host's /BBS.
std::optional<std::string> DriveDirectory(char letter) {
  std::string variable = std::string("ROSTRAM_DRIVE_") + letter;
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void WriteStandardError(const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(2, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to tell it
    done += static_cast<std::size_t>(n);
  }
}

void ReportUnmappedDrive(char letter) {
  std::size_t bit = static_cast<std::size_t>(letter - 'A');
  if (reportedDrives.test(bit)) return;
  reportedDrives.set(bit);
  std::string d(1, letter);
  WriteStandardError("rostram: drive " + d + ": is not mapped; set ROSTRAM_DRIVE_" + d +
                     " to its directory\n");
}

bool EqualIgnoringCase(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that equals `name` ignoring ASCII case; among several the first in byte
// order, so the same name always reaches the same file.
std::optional<std::string> MatchIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (struct dirent* e = readdir(d)) {
    if (!EqualIgnoringCase(e->d_name, name)) continue;
    if (!best || std::strcmp(e->d_name, best->c_str()) < 0) best = std::string(e->d_name);
  }
  closedir(d);
  return best;
}

// Resolves the case of each component of `path` after its first `fixed` characters (the
// drive's directory, which is a host path and taken as it stands). Once a component is
// missing, the rest cannot exist and keeps the case given.
std::string ResolveCase(const std::string& path, std::size_t fixed) {
  // A path that exists exactly as given keeps every component as given: one lookup of the
  // whole path spares one of each of its directories on every open.
  if (path.find('/', fixed) != std::string::npos && EntryExists(path)) return path;
  std::string out = path.substr(0, fixed);
  std::size_t i = fixed;
  bool looking = true;
  while (i < path.size()) {
    if (path[i] == '/') {
      out += '/';
      ++i;
      continue;
    }
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(i, end - i);
    i = end;
    if (looking && component != "." && component != ".." && !EntryExists(out + component)) {
      std::string dir = out.empty() ? "." : out;
      if (auto match = MatchIgnoringCase(dir, component)) {
        component = *match;
      } else {
        looking = false;
      }
    }
    out += component;
  }
  return out;
}

}  // namespace

DosCode HostPath(std::string_view dosName, std::string& hostPath) {
  hostPath.clear();
  std::string name(dosName);
  bool leadingBackslash = !name.empty() && name[0] == '\\';
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::string base;
  std::string rest = name;
  if (name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0])) {
    char letter = UpperLetter(name[0]);
    auto dir = DriveDirectory(letter);
    if (!dir) {
      ReportUnmappedDrive(letter);
      return kPathNotFound;
    }
    base = *dir;
    rest = name.substr(2);
  } else if (leadingBackslash) {
    if (auto dir = DriveDirectory('C')) base = *dir;
  }
  if (!base.empty()) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += '/';
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  }
  hostPath = ResolveCase(base + rest, base.size());
  return kDosOk;
}

void StartDosNames() {
  reportedDrives.reset();
}

}  // namespace rostram
