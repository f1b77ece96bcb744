// DOS file services on the host.
//
// Every file the program touches is named by a DOS name (backslashes, an optional drive letter,
// any case) and reached through the current FileService. The POSIX service maps the name to a
// host path (dos_names.h) when a file is opened, created, searched for or deleted, and keeps
// the DOS results and codes the callers rely on:
//
//   0 success; 2 file not found; 3 path not found; 4 no handle free; 5 access denied;
//   6 invalid handle; 33 region locked through another open file; 36 lock table full (ENOLCK);
//   100 short read; 101 short write (disk full); codes above 150 for host failures of our own
//   (listed in errno_codes.cpp).
//
// Region locks are open-file-description locks, so two opens of one file in one process
// exclude each other exactly as two processes do. While the foreign-lock check is on, a read or
// write whose range overlaps a region locked through another open file answers 33.
//
// The current service is chosen once: main uses the POSIX one, a test may install a forwarding
// double (tests/doubles) that fails chosen calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rostram {

using DosCode = int;

inline constexpr DosCode kDosOk = 0;
inline constexpr DosCode kFileNotFound = 2;
inline constexpr DosCode kPathNotFound = 3;
inline constexpr DosCode kTooManyOpenFiles = 4;
inline constexpr DosCode kAccessDenied = 5;
inline constexpr DosCode kInvalidHandle = 6;
inline constexpr DosCode kNoMoreFiles = 18;
inline constexpr DosCode kFileExists = 80;  // a name that had to be new is taken
inline constexpr DosCode kLockViolation = 33;
inline constexpr DosCode kShareBufferOverflow = 36;
inline constexpr DosCode kShortRead = 100;
inline constexpr DosCode kShortWrite = 101;
inline constexpr DosCode kFileNotOpen = 103;

// DOS open modes (function 3Dh, AL).
inline constexpr std::uint8_t kOpenReadOnly = 0;     // text files read line by line
inline constexpr std::uint8_t kOpenSharedRW = 0x42;  // read/write, deny none

// Attribute mask of the searches: read-only and archive files match as well as normal ones.
inline constexpr std::uint8_t kFindPlainFiles = 0x21;

// Where a name came from decides how it becomes a host path (dos_names.h). The sysop's names
// (the program's own, ZIVAV, the current directory) may be host paths. A name composed from
// what the BBS's data files hold (a data path, an area's Path and Name) is always a DOS name:
// whoever can change those files must not reach a file outside the BBS's drives.
enum class NameOrigin : std::uint8_t { kSysop, kData };

// A name as the services take it: the text and where it came from; plain text is the sysop's.
// It only views the text, so it lives no longer than the call it is passed to.
struct DosName {
  DosName(const char* text) : Text(text) {}
  DosName(const std::string& text) : Text(text) {}
  DosName(std::string_view text, NameOrigin origin = NameOrigin::kSysop)
      : Text(text), Origin(origin) {}
  std::string_view Text;
  NameOrigin Origin = NameOrigin::kSysop;
};

// How a file made by CreateUnnamed is given its name by Publish.
enum class Naming : std::uint8_t {
  // Replaces the file the name leads to, through symbolic links (the list, which a sysop may
  // link to a web server's directory).
  kReplacesTarget,
  // Replaces the directory entry itself: a symbolic link of that name gives way to the new
  // file and the file it pointed to is left as it was (the caches).
  kReplacesEntry,
  // Takes the name only while no file has it; a file made meanwhile is never replaced (a new
  // record file, which a node may make at the same moment).
  kFreshName,
  // Never published: made in the directory of the name as given, a link of that name not
  // followed (the swap file).
  kScratch,
};

// The host's mark of a file's last change, which every write, truncation or extension moves.
// Settled: when the mark was taken, it lay so far behind the host's clock (more than the two
// seconds of the coarsest file system's stamps) that any later write is sure to move it, so a
// read between that look and a later one that finds the same mark saw no write. A file written
// a moment ago is not settled: a write within the same step of its file system's clock could
// leave the mark as it was.
struct ChangeMark {
  std::int64_t Nanoseconds = 0;
  bool Known = false;
  bool Settled = false;
};

// An open (or closed) file. It keeps the DOS name it was assigned, which is the name error
// lines show, where that name came from, and the position where the next transfer starts.
struct DosFile {
  std::string Name;
  NameOrigin Origin = NameOrigin::kSysop;
  int Handle = -1;  // host descriptor; -1 while closed
  std::int64_t Position = 0;
  // The file's size as its open found it; -1 where the service does not tell.
  std::int64_t OpenedSize = -1;
  // The change mark as last looked at: by the open, or by the latest read that looked.
  ChangeMark Change{};
};

inline DosName NameOf(const DosFile& f) {
  return DosName(f.Name, f.Origin);
}

inline void AssignName(DosFile& f, DosName name) {
  f.Name = std::string(name.Text);
  f.Origin = name.Origin;
}

inline bool IsOpen(const DosFile& f) {
  return f.Handle >= 0;
}

// What a file made by CreateUnnamed and published under a name would meet there, as found
// without making or changing anything.
struct PublishTarget {
  // What CreateUnnamed would answer for that name before it makes anything: 0, or why the
  // file could not be made or never published there (3 a directory on the way is missing, 5 a
  // directory or other entry that may not be replaced, a directory this user cannot write).
  DosCode Verdict = kDosOk;
  bool Exists = false;      // something stands under the name (after the links followed)
  std::uint32_t Links = 0;  // the hard links of what stands there
  std::string HostPath;     // where the file would go, after the links the naming follows
  std::string Why;          // the verdict in words, when it is not 0 ("is a directory")
};

// What a directory search found.
struct FoundFile {
  std::uint32_t Size = 0;
  std::uint32_t Stamp = 0;  // DOS packed date (upper 16 bits) and time (lower 16 bits)
};

class FileService {
 public:
  virtual ~FileService() = default;

  // Names are mapped to host paths by their origin (f.Origin for a file's own name).
  // 3Dh: opens the existing file f.Name. mode kOpenSharedRW or kOpenReadOnly.
  virtual DosCode Open(DosFile& f, std::uint8_t mode) = 0;
  // 3Ch: creates f.Name empty (an existing file is cut to length 0), opened read/write. An
  // existing entry that matches the name ignoring case is reused.
  virtual DosCode Create(DosFile& f) = 0;
  // 3Eh. Whatever it answers (6 when f was not open), f.Handle is -1 afterwards and the
  // descriptor is given back: callers never reset the handle themselves, and a handle that
  // failed to close is never closed a second time (the number may belong to another open by
  // then).
  virtual DosCode Close(DosFile& f) = 0;
  // 42h from the start: the next transfer starts at offset.
  virtual DosCode Seek(DosFile& f, std::int64_t offset) = 0;
  // 42h from the end: the size as this handle sees it; the position moves to the end.
  virtual DosCode SeekEnd(DosFile& f, std::int64_t& size) = 0;
  // 3Fh: reads count bytes at the position; got is what arrived. Fewer than count gives 100.
  virtual DosCode Read(DosFile& f, void* buffer, std::size_t count, std::size_t& got) = 0;
  // 40h: writes count bytes at the position. Fewer than count (disk full) gives 101.
  virtual DosCode Write(DosFile& f, const void* buffer, std::size_t count, std::size_t& put) = 0;
  // 5Ch: exclusive region lock and its release. 33 when the region is held elsewhere.
  virtual DosCode Lock(DosFile& f, std::uint32_t offset, std::uint32_t length) = 0;
  virtual DosCode Unlock(DosFile& f, std::uint32_t offset, std::uint32_t length) = 0;
  // 68h: the file's data, size and time stamp reach the disk.
  virtual DosCode Commit(DosFile& f) = 0;
  // 45h: a second handle on the same open file (for the commit of old DOS versions).
  virtual DosCode Duplicate(DosFile& f, DosFile& copy) = 0;
  // 5700h / 5701h: the modification time packed as a DOS date and time, local time.
  virtual DosCode GetStamp(DosFile& f, std::uint32_t& stamp) = 0;
  virtual DosCode SetStamp(DosFile& f, std::uint32_t stamp) = 0;
  // 4Eh: finds a plain file (after following links) of that name; 2 or 18 when there is none.
  virtual DosCode FindFirst(DosName name, std::uint8_t attributes, FoundFile& found) = 0;
  // 41h.
  virtual DosCode Delete(DosName name) = 0;

  // Host additions, for files that must never be seen half written or outlive the process.
  // CreateUnnamed makes an empty file with no name in the directory where `name` will be
  // published (see Naming); f.Name := name (and its origin), for messages. It disappears when
  // closed unless published first. A name that may not be written (see write_targets.h) is 5 here
  // already; with kFreshName, a file of that name that exists already is 80.
  virtual DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) = 0;
  // Gives an unnamed file the name `target`, as its Naming says. With kFreshName, 80 when a
  // file of that name appeared meanwhile: it is left as it was, and f stays open and unnamed.
  virtual DosCode Publish(DosFile& f, DosName target) = 0;
  // What CreateUnnamed and Publish with this naming would meet under `name`; looks only.
  virtual void LookAtPublishTarget(DosName name, Naming naming, PublishTarget& target) = 0;
  // f takes the owner and group of the open file `model`, as far as the host allows (a run
  // that is not root's may give at most a group of its own); the answer is for tests only.
  virtual DosCode TakeOwnerOf(DosFile& f, const DosFile& model) = 0;

  // While on, reads and writes check for regions locked through other open files (33).
  virtual void SetForeignLockCheck(bool on) = 0;
  // Looks only: the file's change mark now (ChangeMark).
  virtual DosCode LookAtChange(DosFile& f, ChangeMark& mark) = 0;
  // Looks only, whatever the foreign-lock check: one region that another open file holds
  // locked over part of [offset, offset + count), as [start, start + length) cut to that range;
  // length 0 when there is none.
  virtual DosCode FindForeignLock(DosFile& f, std::int64_t offset, std::size_t count,
                                  std::int64_t& start, std::int64_t& length) = 0;
};

// The current service (the POSIX one unless a test installed another; current_service.h).
FileService& Files();
// nullptr puts the POSIX service back.
void SetFileService(FileService* service);
// The POSIX service, whose calls are stop points of a signal that ends the run
// (signal_stop_files.h).
FileService& PosixFiles();

// The bytes that files may still take on the file system of the open file f, as far as the
// host tells (what a user who is not root may take); -1 where it does not tell.
std::int64_t FreeBytesBeside(const DosFile& f);
// Tells the host that the open file f is about to be read front to back, so that it may read
// further ahead what it does not hold; changes nothing, and fails silently.
void WillReadFrontToBack(const DosFile& f);

// The DOS code of a host failure (errno), the one place where that mapping is made.
DosCode DosCodeFromErrno(int err);
// What a DOS code or run-time error number means, in words for standard error ("no space left
// on device ...", "broken pipe ..."); "unknown error" for a number no service answers.
std::string_view DosCodeText(DosCode code);

// Where a file system lacks what the POSIX service prefers, it takes the next way, and tests
// take each of them on any file system: named temporaries where O_TMPFILE is refused (or an
// unnamed file could not be linked later), then link() where renameat2 has no
// RENAME_NOREPLACE, then a new record file made in place with O_EXCL where there are no hard
// links either. Each level implies the ones before it.
enum class HostFallback : std::uint8_t {
  kNone,
  kNamedTemporaries,
  kNoNoReplaceRename,
  kNoHardLinks,
};
void UseHostFallback(HostFallback level);
// On: kNamedTemporaries; off: kNone.
void UseNamedTemporaryFiles(bool on);

// Forwards every call to another service; a test double overrides only what it needs.
class ForwardingFileService : public FileService {
 public:
  explicit ForwardingFileService(FileService& inner) : inner_(inner) {}
  DosCode Open(DosFile& f, std::uint8_t mode) override { return inner_.Open(f, mode); }
  DosCode Create(DosFile& f) override { return inner_.Create(f); }
  DosCode Close(DosFile& f) override { return inner_.Close(f); }
  DosCode Seek(DosFile& f, std::int64_t offset) override { return inner_.Seek(f, offset); }
  DosCode SeekEnd(DosFile& f, std::int64_t& size) override { return inner_.SeekEnd(f, size); }
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    return inner_.Read(f, b, n, got);
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    return inner_.Write(f, b, n, put);
  }
  DosCode Lock(DosFile& f, std::uint32_t o, std::uint32_t n) override {
    return inner_.Lock(f, o, n);
  }
  DosCode Unlock(DosFile& f, std::uint32_t o, std::uint32_t n) override {
    return inner_.Unlock(f, o, n);
  }
  DosCode Commit(DosFile& f) override { return inner_.Commit(f); }
  DosCode Duplicate(DosFile& f, DosFile& copy) override { return inner_.Duplicate(f, copy); }
  DosCode GetStamp(DosFile& f, std::uint32_t& s) override { return inner_.GetStamp(f, s); }
  DosCode SetStamp(DosFile& f, std::uint32_t s) override { return inner_.SetStamp(f, s); }
  DosCode FindFirst(DosName name, std::uint8_t a, FoundFile& found) override {
    return inner_.FindFirst(name, a, found);
  }
  DosCode Delete(DosName name) override { return inner_.Delete(name); }
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override {
    return inner_.CreateUnnamed(f, name, naming);
  }
  DosCode Publish(DosFile& f, DosName target) override { return inner_.Publish(f, target); }
  void LookAtPublishTarget(DosName name, Naming naming, PublishTarget& target) override {
    inner_.LookAtPublishTarget(name, naming, target);
  }
  DosCode TakeOwnerOf(DosFile& f, const DosFile& model) override {
    return inner_.TakeOwnerOf(f, model);
  }
  void SetForeignLockCheck(bool on) override { inner_.SetForeignLockCheck(on); }
  DosCode LookAtChange(DosFile& f, ChangeMark& mark) override {
    return inner_.LookAtChange(f, mark);
  }
  DosCode FindForeignLock(DosFile& f, std::int64_t offset, std::size_t count, std::int64_t& start,
                          std::int64_t& length) override {
    return inner_.FindForeignLock(f, offset, count, start, length);
  }

 protected:
  FileService& inner_;
};

}  // namespace rostram
