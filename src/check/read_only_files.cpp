#include "check/read_only_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_names.h"
#include "platform/posix/host_opens.h"

namespace rostram {

DosCode ReadOnlyFiles::Refuse() {
  ++refused_;
  return kAccessDenied;
}

DosCode ReadOnlyFiles::Open(DosFile& f, std::uint8_t mode) {
  // A read-write open is first judged against the host file, so a file that a run could not write
  // gives the run's error here too, though it could be read.
  if (HostAccessOf(mode) != O_RDONLY) {
    std::string path;
    if (DosCode c = HostPath(NameOf(f), path); c != kDosOk) return c;
    if (DosCode c = ExistingOpenVerdict(path, HostAccessOf(mode)); c != kDosOk) return c;
  }
  // Clearing the two low bits turns the access into read-only and keeps the sharing bits: mode
  // 0x42 becomes 0x40.
  return inner_.Open(f, static_cast<std::uint8_t>(mode & ~0x03));
}

DosCode ReadOnlyFiles::Close(DosFile& f) {
  scratch_.erase(f.Handle);
  dropped_.erase(f.Handle);
  return inner_.Close(f);
}

DosCode ReadOnlyFiles::Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) {
  put = 0;
  if (IsDropped(f)) {
    put = n;
    f.Position += static_cast<std::int64_t>(n);
    return kDosOk;
  }
  if (!IsScratch(f)) return Refuse();
  return inner_.Write(f, b, n, put);
}

// Made where the run would make it, by the run's own check of that place; only then in memory.
// The list's descriptor holds nothing: it only tells its writes from those of any other file.
DosCode ReadOnlyFiles::CreateUnnamed(DosFile& f, DosName name, Naming naming) {
  AssignName(f, name);  // `name` may view f.Name: only the copy is used from here on
  f.Handle = -1;
  f.Position = 0;
  if (naming != Naming::kScratch && naming != Naming::kReplacesTarget) return Refuse();
  PublishTarget target;
  inner_.LookAtPublishTarget(NameOf(f), naming, target);
  if (target.Verdict != kDosOk) return target.Verdict;
  const int fd = memfd_create(f.Name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return DosCodeFromErrno(errno);
  f.Handle = fd;
  (naming == Naming::kScratch ? scratch_ : dropped_).insert(fd);
  return kDosOk;
}

DosCode ReadOnlyFiles::Create(DosFile&) {
  return Refuse();
}
DosCode ReadOnlyFiles::Lock(DosFile&, std::uint32_t, std::uint32_t) {
  return Refuse();
}
DosCode ReadOnlyFiles::Unlock(DosFile&, std::uint32_t, std::uint32_t) {
  return Refuse();
}
DosCode ReadOnlyFiles::Commit(DosFile&) {
  return Refuse();
}
DosCode ReadOnlyFiles::SetStamp(DosFile&, std::uint32_t) {
  return Refuse();
}
DosCode ReadOnlyFiles::Delete(DosName) {
  return Refuse();
}
DosCode ReadOnlyFiles::Publish(DosFile&, DosName) {
  return Refuse();
}
DosCode ReadOnlyFiles::TakeOwnerOf(DosFile&, const DosFile&) {
  return Refuse();
}

}  // namespace rostram
