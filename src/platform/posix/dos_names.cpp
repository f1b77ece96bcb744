#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/paths/foreign_links.h"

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

void ReportUnmappedDrive(char letter) {
  std::size_t bit = static_cast<std::size_t>(letter - 'A');
  if (reportedDrives.test(bit)) return;
  reportedDrives.set(bit);
  WriteDiagnostic(UnmappedDriveWords(letter));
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

struct {
  std::string Path;
  LastEntryLook Look = LastEntryLook::kNothingKnown;
} LastLook;

void NoteLook(const std::string& path, LastEntryLook look) {
  LastLook.Path = path;
  LastLook.Look = look;
}

// The final entry of a path is noted for the open that follows.
bool EntryExists(const std::string& path, bool final = false) {
  struct stat st;
  const bool exists = lstat(path.c_str(), &st) == 0;
  if (final && exists && S_ISREG(st.st_mode)) NoteLook(path, LastEntryLook::kRegularFile);
  return exists;
}

// The current directory is read through one stream kept for the run, rewound before each
// reading: the report looks for bypass.dir there before every directory, and opening it afresh
// each time would cost three calls more. A rewound stream shows the directory as it is now, as
// a new one would.
DIR* CurrentDirectory = nullptr;

DIR* OpenDirectoryStream(const std::string& dir) {
  if (dir != ".") return opendir(dir.c_str());
  if (CurrentDirectory == nullptr) {
    CurrentDirectory = opendir(".");
  } else {
    rewinddir(CurrentDirectory);
  }
  return CurrentDirectory;
}

void CloseDirectoryStream(DIR* d) {
  if (d != CurrentDirectory) closedir(d);
}

// The entry of `dir` named exactly `name`, else the one that equals it ignoring ASCII case;
// among several the first in byte order, so the same name always reaches the same file.
// `opened` tells whether `dir` could be read at all.
std::optional<std::string> MatchIgnoringCase(const std::string& dir, const std::string& name,
                                             bool& opened, unsigned char* exactType = nullptr) {
  DIR* d = OpenDirectoryStream(dir.empty() ? "." : dir);
  opened = d != nullptr;
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (struct dirent* e = readdir(d)) {
    if (!EqualIgnoringCase(e->d_name, name)) continue;
    if (name == e->d_name) {
      best = name;
      if (exactType != nullptr) *exactType = e->d_type;
      break;
    }
    if (!best || std::strcmp(e->d_name, best->c_str()) < 0) best = std::string(e->d_name);
  }
  CloseDirectoryStream(d);
  return best;
}

// A name in the current directory is looked for among its entries at once: such a name (the
// bypass.dir looked for before every directory) is most often not there at all. Found only in
// another case, it is looked up as given as well: a file system that ignores case finds it so,
// and the name keeps the case given, as an exact lookup first would have kept it. False when
// the directory cannot be read.
bool ResolveInCurrentDirectory(const std::string& name, std::string& resolved) {
  bool opened = false;
  unsigned char type = DT_UNKNOWN;
  const std::optional<std::string> match = MatchIgnoringCase(".", name, opened, &type);
  resolved = name;
  if (!match) {
    if (opened) NoteLook(name, LastEntryLook::kMissing);
    return opened;
  }
  if (*match == name) {
    if (type == DT_REG) NoteLook(name, LastEntryLook::kRegularFile);
  } else if (!EntryExists(name, true)) {
    resolved = *match;
  }
  return true;
}

// Resolves the case of each component of `path` after its first `fixed` characters (the
// drive's directory, which is a host path and taken as it stands). Once a component is
// missing, the rest cannot exist and keeps the case given.
std::string ResolveCase(const std::string& path, std::size_t fixed) {
  LastLook.Look = LastEntryLook::kNothingKnown;
  // A path that exists exactly as given keeps every component as given: one lookup of the
  // whole path spares one of each of its directories on every open.
  if (path.find('/', fixed) != std::string::npos && EntryExists(path, true)) return path;
  if (fixed == 0 && !path.empty() && path.find('/') == std::string::npos && path != "." &&
      path != "..") {
    std::string resolved;
    if (ResolveInCurrentDirectory(path, resolved)) return resolved;
  }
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
    const bool final = i == path.size();
    if (looking && component != "." && component != ".." && !EntryExists(out + component, final)) {
      std::string dir = out.empty() ? "." : out;
      bool opened = false;
      if (auto match = MatchIgnoringCase(dir, component, opened)) {
        component = *match;
      } else {
        looking = false;
        if (final && opened) NoteLook(out + component, LastEntryLook::kMissing);
      }
    }
    out += component;
  }
  return out;
}

}  // namespace

LastEntryLook TakeLastEntryLook(const std::string& hostPath) {
  const LastEntryLook look = LastLook.Look;
  LastLook.Look = LastEntryLook::kNothingKnown;
  return hostPath == LastLook.Path ? look : LastEntryLook::kNothingKnown;
}

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0]);
}

// The drive a name cannot be reached without (its letter in capitals), or 0. A data name from
// the root is on drive C:; a sysop's without a drive is a host path, which needs none.
char NeededDrive(std::string_view name, NameOrigin origin) {
  if (HasDrive(name)) return UpperLetter(name[0]);
  if (origin == NameOrigin::kData && !name.empty() && IsSeparator(name[0])) return 'C';
  return 0;
}

// The directory of a mapped drive, or nothing (told once per letter).
std::optional<std::string> MappedDrive(char letter) {
  auto dir = DriveDirectory(letter);
  if (!dir) ReportUnmappedDrive(letter);
  return dir;
}

// A drive's directory as the start of a host path: it ends in exactly one slash.
std::string DriveBase(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != "/") dir += '/';
  return dir;
}

DosCode SysopHostPath(std::string_view dosName, std::string& hostPath) {
  std::string name(dosName);
  bool leadingBackslash = !name.empty() && name[0] == '\\';
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::string base;
  std::string rest = name;
  if (HasDrive(name)) {
    auto dir = MappedDrive(UpperLetter(name[0]));
    if (!dir) return kPathNotFound;
    base = *dir;
    rest = name.substr(2);
  } else if (leadingBackslash) {
    if (auto dir = DriveDirectory('C')) base = *dir;
  }
  if (!base.empty()) {
    base = DriveBase(base);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  }
  hostPath = ResolveCase(base + rest, base.size());
  return kDosOk;
}

// The number of components of `path` below `root` (both absolute and without a trailing
// slash, as getcwd and realpath give them); -1 when `root` does not hold `path`.
int DepthBelow(const std::string& path, const std::string& root) {
  if (path == root) return 0;
  std::string prefix = root == "/" ? "" : root;
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() <= prefix.size() ||
      path[prefix.size()] != '/') {
    return -1;
  }
  return static_cast<int>(
      std::count(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(), '/'));
}

std::optional<std::string> RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

// How many levels a relative data name may climb above the current directory: up to the root
// of the innermost mapped drive whose directory holds it; none when it lies in no drive (or
// cannot be told).
int CurrentDirectoryHeadroom() {
  auto cwd = RealPath(".");
  if (!cwd) return 0;
  int best = -1;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto dir = DriveDirectory(letter);
    if (!dir) continue;
    auto root = RealPath(dir->c_str());
    if (!root) continue;
    int depth = DepthBelow(*cwd, *root);
    if (depth >= 0 && (best < 0 || depth < best)) best = depth;
  }
  return best < 0 ? 0 : best;
}

// A data name's components (after its drive): a backslash and a slash both separate, "." and
// empty components are dropped, and each ".." takes back the component before it. A ".." with
// nothing to take back is dropped, but for a name taken from the current directory it climbs
// above that directory as far as its headroom allows.
struct Components {
  std::vector<std::string_view> Kept;
  int Climbed = 0;  // levels above the current directory
};

Components WalkComponents(std::string_view name, bool fromCurrentDirectory) {
  Components c;
  std::optional<int> headroom;  // looked up only for a name that needs it
  for (std::size_t start = 0; start < name.size();) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      c.Kept.push_back(part);
    } else if (!c.Kept.empty()) {
      c.Kept.pop_back();
    } else if (fromCurrentDirectory) {
      if (!headroom) headroom = CurrentDirectoryHeadroom();
      if (c.Climbed < *headroom) ++c.Climbed;
    }
  }
  return c;
}

// The components joined by slashes; a name that ends in a separator names a directory, and
// keeps saying so.
std::string JoinComponents(const Components& c, bool directory) {
  std::string out;
  for (int i = 0; i < c.Climbed; ++i) out += "../";
  for (std::string_view part : c.Kept) {
    out += part;
    out += '/';
  }
  if (!out.empty() && !directory) out.pop_back();
  return out;
}

DosCode DataHostPath(std::string_view name, std::string& hostPath) {
  name = name.substr(0, name.find('\0'));
  std::string base;
  const char drive = NeededDrive(name, NameOrigin::kData);
  const bool rooted = drive != 0;
  if (rooted) {
    auto dir = MappedDrive(drive);
    if (!dir) return kPathNotFound;
    base = DriveBase(*dir);
    if (HasDrive(name)) name.remove_prefix(2);
  }
  const bool directory = !name.empty() && IsSeparator(name.back());
  std::string rest = JoinComponents(WalkComponents(name, !rooted), directory);
  // Nothing left of a relative name: the current directory itself.
  if (!rooted && rest.empty()) rest.push_back('.');
  hostPath = ResolveCase(base + rest, base.size());
  return kDosOk;
}

}  // namespace

DosCode HostPath(DosName dosName, std::string& hostPath) {
  hostPath.clear();
  return dosName.Origin == NameOrigin::kData ? DataHostPath(dosName.Text, hostPath)
                                             : SysopHostPath(dosName.Text, hostPath);
}

std::optional<char> UnmappedDrive(DosName dosName) {
  std::string_view name = dosName.Text;
  if (dosName.Origin == NameOrigin::kData) name = name.substr(0, name.find('\0'));
  const char letter = NeededDrive(name, dosName.Origin);
  if (letter == 0 || DriveDirectory(letter)) return std::nullopt;
  return letter;
}

std::string UnmappedDriveWords(char letter) {
  const std::string d(1, letter);
  return "drive " + d + ": is not mapped; set ROSTRAM_DRIVE_" + d + " to its directory";
}

std::string JoinDataName(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (std::string_view part : parts) name += part.substr(0, part.find('\0'));
  return name;
}

void StartDosNames() {
  reportedDrives.reset();
  StartForeignLinks();
  EndDosNames();
}

void EndDosNames() {
  if (CurrentDirectory != nullptr) closedir(CurrentDirectory);
  CurrentDirectory = nullptr;
}

}  // namespace rostram
