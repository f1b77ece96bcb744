/*
 * Gives the writers and the tests their access to the host's file system: whole files read and
 * written, directories made and removed, and DOS names turned into host paths. Apart from
 * RemoveTree and FileExists, a system call that fails for good ends in a runtime_error that names
 * the path. Both forms of WriteWholeFile run through OpenForWrite and WriteAll.
 */
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "bbswriter/bbs_writer.h"
#include "writer_parts.h"

namespace rostram::test {

namespace writer {

// Takes the reason from errno as it stands on entry. It always throws, which is why OpenForWrite
// can return its descriptor without a further check.
void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("fixture: " + what + " " + path + ": " + std::strerror(errno));
}

int OpenForWrite(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create", path);
  return fd;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
  // One write may take only part of the data: if 4 of 10 bytes go out, the next turn starts at the
  // fifth with 6 left. A call interrupted by a signal is simply repeated.
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path);
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

std::string WithSlash(std::string dir) {
  // An empty name stays empty and so means the current directory; a slash added to it would make
  // it the root.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace writer

using writer::Fail;

namespace {

std::string WithSlashes(std::string_view s) {
  std::string r(s);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

// An entry that cannot be removed (a test may leave a directory it cannot write to) stops
// nothing: the rest goes as far as it can.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  // Zero tells nftw to go on; any other value would end the walk.
  return 0;
}

}  // namespace

// With driveC as /tmp/c/, both C:\FILES\A and \FILES\A give /tmp/c/FILES/A, and C:A gives
// /tmp/c/A, as if the drive's current directory were its root. A name with neither drive nor
// leading backslash stays relative to the host's current directory.
std::string HostPathOf(std::string_view dosName, const std::string& driveC) {
  std::string root = driveC;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  bool onDrive = dosName.size() >= 2 && dosName[1] == ':';
  if (onDrive) {
    if (dosName[0] != 'C' && dosName[0] != 'c')
      throw std::runtime_error("fixture: only drive C: is mapped: " + std::string(dosName));
    std::string_view rest = dosName.substr(2);
    // With an empty root, C:\X would otherwise become /X, outside any test directory.
    if (root.empty()) throw std::runtime_error("fixture: drive C: has no host directory");
    if (!rest.empty() && rest[0] == '\\') return root + WithSlashes(rest);
    return root + "/" + WithSlashes(rest);
  }
  if (!dosName.empty() && dosName[0] == '\\' && !root.empty()) return root + WithSlashes(dosName);
  return WithSlashes(dosName);
}

void MakeDirectories(const std::string& path) {
  std::string at;
  std::size_t i = 0;
  // Makes each prefix in turn: a/b makes a, then a/b. The empty prefix before a leading slash is
  // skipped, and a directory that already exists is no error.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    at = path.substr(0, slash);
    if (!at.empty() && ::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
      Fail("cannot make directory", at);
    i = slash + 1;
  }
}

std::string MakeTempDirectory(const std::string& base) {
  std::string templ = writer::WithSlash(base) + "rostramXXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) Fail("cannot make a directory under", base);
  return std::string(buf.data());
}

// FTW_DEPTH visits a directory after its contents, since only an empty one can be removed.
// FTW_PHYS does not follow symbolic links, so a link goes but its target stays.
void RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

template <typename Bytes>
Bytes ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", path);
  Bytes bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      Fail("cannot read", path);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return bytes;
}

// The template's body is known only in this source file, so other files can link only against the
// types instantiated here.
template std::string ReadWholeFile<std::string>(const std::string& path);
template ByteVector ReadWholeFile<ByteVector>(const std::string& path);

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  int fd = writer::OpenForWrite(path);
  writer::WriteAll(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), path);
  // An error in writing may be reported only at close, so its result counts too.
  if (::close(fd) != 0) Fail("cannot close", path);
}

void WriteWholeFile(const std::string& path, const ByteVector& bytes) {
  WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone still counts as existing.
  // FileSize follows links and fails on such a one.
  return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail("cannot stat", path);
  return st.st_size;
}

}  // namespace rostram::test
