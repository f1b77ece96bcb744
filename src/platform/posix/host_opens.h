// Opening the host files behind DOS opens and creates.
//
// Everything the program opens is a data file or a text file: a regular file. A directory, a
// device, a FIFO or a socket under such a name is refused with 5 and never opened for writing
// (a FIFO or /dev/zero as bypass.dir would hang the run, a device node as filelist.txt would be
// replaced). Where a file may be written is settled by write_targets.h; what another user's link
// on the way lets a read have, by foreign_links.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace rostram {

// The host access of a DOS open mode (function 3Dh, AL): O_RDONLY, O_WRONLY or O_RDWR.
int HostAccessOf(std::uint8_t mode);

// Opens the existing regular file at `path`. `access` is O_RDONLY, O_WRONLY or O_RDWR. A file
// that may be read but not written (reached through another user's link that leads out of the
// drives) is opened for reading only, so a write to it answers 5 and leaves it as it was. One
// that another user's link on the way leads to and that he could not read himself is 5.
// `size` and `change`: the file's size and change mark as the open found them.
DosCode OpenExisting(const std::string& path, int access, int& fd, std::int64_t& size,
                     ChangeMark& change);

// The change mark of a file whose status is `st`, settled or not by the host's clock now.
ChangeMark ChangeMarkOf(const struct stat& st);

// What OpenExisting(path, access) would answer, found without opening anything: the same
// checks, and the kernel's check of the access (read and write, or read only where the file
// may not be written) in place of the open. A setup check opens only for reading, and must
// still meet what the run's open would meet.
DosCode ExistingOpenVerdict(const std::string& path, int access);

// What stat(2) answers for `path`, but 5 where another user's link on the way leads to a file
// he could not read, or to a missing one he could not have looked for.
DosCode StatusForReading(const std::string& path, struct stat& st);

// Why a read of `path` is refused for the sake of another user's link on its way, in words
// ("the symbolic link /srv/dos/c/FILES/GAMES on its way belongs to user alice (1001), who may
// not read what it leads to"); empty when no such link refuses it.
std::string LinkRefusalOf(const std::string& path);

// Creates the file at `path`, or empties the regular file there, opened read/write.
DosCode CreateEmpty(const std::string& path, int& fd);

}  // namespace rostram
