// Reads through other users' symbolic links.
//
// Reads follow links anywhere (a sysop links a CD-ROM's directory into drive C:), but never
// lend the program's rights to the link's owner. A BBS lets its users put files into its
// directories; a run from root's crontab that followed a user's link to a file only root may
// read would copy that file into the console and the log (bypass.dir's lines are echoed) or
// into the list that callers download (descriptions are listed). So a link that belongs to
// neither the user the program runs as nor root is followed only to a file its owner could read
// himself:
//
//   - the file is readable by him, and
//   - every directory from the root of the file system down to the file's own is searchable
//     by him,
//
// each judged by the owner, group and other bits, as the kernel would judge them for him: his
// own bits where he owns the entry, else the group's where the entry's group is his primary
// group or one of the supplementary groups that getgrouplist gives for his account (none when
// he has no account), else the others'. Access control lists and security modules are not
// asked. Otherwise the open answers 5, as it would for him; so does a file missing behind
// such a link (2, 3) where he could not have looked for it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace rostram {

// A link met on the way to a file that belongs to another user, where the walk met it.
struct ForeignLink {
  uid_t Owner = 0;
  std::string Path;  // the link's path as walked
};
using ForeignLinks = std::vector<ForeignLink>;

// The program's own links and root's are trusted; anyone else's may have been planted.
bool TrustedLinkOwner(uid_t owner);

// Whether `user` may search every directory from the root of the file system down to
// `directory` (an open descriptor of it; O_PATH will do), that directory included.
bool UserCouldSearch(uid_t user, int directory);

// Whether `user` could open the file whose status is `file`, in `directory`, for reading.
bool UserCouldRead(uid_t user, int directory, const struct stat& file);

// The first of `links` whose owner could not read that file, or nullptr.
const ForeignLink* LinkThatMayNotRead(const ForeignLinks& links, int directory,
                                      const struct stat& file);
// The same for a search down to `directory`.
const ForeignLink* LinkThatMayNotSearch(const ForeignLinks& links, int directory);

// "the symbolic link /srv/dos/c/FILES/GAMES on its way belongs to user alice (1001), who may
// not read what it leads to"
std::string LinkRefusalWords(const ForeignLink& link);

// Forgets the users' groups looked up so far (start of a run, or of a test).
void StartForeignLinks();

}  // namespace rostram
