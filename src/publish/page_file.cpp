#include "publish/page_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "publish/staging_dir.h"

namespace rostram {

namespace {

constexpr std::size_t kPiece = 128 * 1024;

[[noreturn]] void HostFailure(std::string_view operation, const std::string& name) {
  RunTimeError(DosCodeFromErrno(errno), IoLocation(operation, PagePath(name)));
}

}  // namespace

PageFile::PageFile(std::string name) : name_(std::move(name)) {
  TakeSignalStop();
  fd_ = openat(StagingDescriptor(), name_.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) HostFailure("create", name_);
}

PageFile::~PageFile() {
  if (fd_ >= 0) close(fd_);
}

void PageFile::Spill() {
  if (pending_.size() >= kPiece) WritePending();
}

void PageFile::WritePending() {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const ssize_t n = write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) HostFailure("write", name_);
    if (n == 0) RunTimeError(kShortWrite, IoLocation("write", PagePath(name_)));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
  TakeSignalStop();
}

void PageFile::Close() {
  WritePending();
  // The page's writeback starts now, beside the pages still being written, so that the sync
  // of the whole catalogue before its swap finds little left to put down. A hint only: the
  // sync before the swap is what makes the pages durable.
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) HostFailure("close", name_);
}

}  // namespace rostram
