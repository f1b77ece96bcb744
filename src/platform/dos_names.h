// DOS names to host paths.
//
// The sysop's names: a backslash becomes a slash; a drive "X:" is the directory in
// ROSTRAM_DRIVE_X ("X:\BBS\" and "X:BBS\" both mean $ROSTRAM_DRIVE_X/BBS/); a name that starts
// with a backslash and has no drive is on drive C: when ROSTRAM_DRIVE_C is set, else a host
// path from the root; any other name is a host path as it stands.
//
// Names composed from the BBS's data files are DOS names whatever they hold, since anyone who
// can change those files could otherwise reach any file of the host: "\" and "/" both
// separate, the name ends at its first NUL, and ".." never climbs above a drive's root (a drive
// has no parent). One with a drive stays inside that drive's directory; one that begins with a
// separator is on drive C: (unreachable while C: is not mapped); a relative one is taken from
// the current directory, and its ".." stops at the root of the drive whose directory holds the
// current directory (the innermost, when drives nest), or at the current directory itself
// when it lies in no mapped drive.
//
// Either way, each component is looked up as given and, when no entry of exactly that name
// exists, as the first entry (in byte order) whose name equals it ignoring ASCII case. A name
// in the current directory is looked for among its entries, read through one stream kept from
// StartDosNames to EndDosNames: the current directory stays the same for that time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

// The host path of a DOS name, by the rules of its origin, with the case of each existing
// component resolved. For a name on a drive without a mapping, the result is 3 (path not
// found) and, the first time in a run for that letter, one line goes to standard error.
DosCode HostPath(DosName dosName, std::string& hostPath);

// What resolving the case of a host path saw of the entry it ends in, for the open that follows
// at once, which then need not look at the same entry again: a regular file (not a link), or an
// entry missing from a directory that was there. Taken once; nothing for any other path.
enum class LastEntryLook : std::uint8_t { kNothingKnown, kRegularFile, kMissing };
LastEntryLook TakeLastEntryLook(const std::string& hostPath);

// The drive letter a DOS name is on when that drive is not mapped (its ROSTRAM_DRIVE_X unset or
// empty), by the rules of the name's origin; nothing when the name needs no drive or its drive
// is mapped. Nothing is told on standard error.
std::optional<char> UnmappedDrive(DosName dosName);
// "drive X: is not mapped; set ROSTRAM_DRIVE_X to its directory"
std::string UnmappedDriveWords(char letter);

// A file name built from parts read from the BBS's data files (a data path, an area's Path and
// Name) and the program's own suffixes, joined as they stand. Each part ends at its first NUL,
// as a DOS name does, so a NUL inside a Path cannot turn the name into that of another file.
std::string JoinDataName(std::initializer_list<std::string_view> parts);

// Forgets which unmapped drives were already reported, and the accounts of the users whose
// links were met (start of a run, or of a test).
void StartDosNames();
// Gives back the stream the current directory is read through (end of a run).
void EndDosNames();

}  // namespace rostram
