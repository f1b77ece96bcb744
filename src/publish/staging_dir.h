// The directory the pages are built in, and its swap with the catalogue it replaces.
//
// The pages are made in a fresh directory beside DIR (same parent, so one rename moves it; a
// unique name made as mkdtemp makes one, never world-writable) and, when all of them are
// written and on the disk, exchanged with DIR in one rename (renameat2 RENAME_EXCHANGE; a plain
// rename that replaces nothing where DIR does not exist). A web server or a reader that holds
// a page open thus sees the old catalogue whole or the new one whole, never a mix and never a
// missing page. The old tree, now under the temporary name, is removed afterwards, without
// following any symbolic link inside it.
//
// DIR is the sysop's path and follows the rules of every place the program writes
// (write_targets.h): the walk to it follows the sysop's links, and another user's link on the
// way is refused, since a run from root's crontab would otherwise replace (and delete) a tree
// that user chose. An existing DIR must be a directory, and one that holds anything must hold
// a catalogue made by this program (its mark file): a mistyped DIR never deletes a sysop's
// own files. The new directory keeps the owner, group and permission bits of the one it
// replaces, as far as the host allows.
#pragma once

#include <string>

namespace rostram {

// The mark a catalogue directory carries, so that a later run may replace it.
inline constexpr const char* kCatalogueMark = ".rostram-catalogue";

// Makes the directory beside `dir`; a place that cannot take it is a run-time error.
void CreateStagingDir(const std::string& dir);
// An open descriptor of the directory the pages go to; -1 when none is made.
int StagingDescriptor();
// The path of a page in DIR, for messages.
std::string PagePath(const std::string& name);
// Makes every page durable and swaps the directory in for DIR; what DIR held is removed behind,
// by helper threads, while the run goes on to publish its other outputs.
void PublishStagingDir();
// Waits for the old catalogue's removal, and tells when it could not be removed whole.
void FinishStagingDir();
// Removes what CreateStagingDir made and was not published; quiet.
void DropStagingDir();

}  // namespace rostram
