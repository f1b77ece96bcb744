// The file list report: filelist.txt from the header to the totals, a section for each file
// directory that bypass.dir does not name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace rostram {

// The line of bypass.dir read last, upper-cased.
extern std::string BypassLine;
// EntryCount of the directory being written, in full.
extern std::int32_t DirFileCount;
// Sum of DirFileCount over the directories written, in full.
extern std::int64_t TotalFiles;

// The change mark of CurrentDirectory's tree file now; unknown where it cannot be looked at.
ChangeMark TreeChangeMark();
// The mark its open took, before anything of the tree was read: no look of its own.
ChangeMark TreeChangeMarkAtOpen();
// Lists CurrentDirectory's tree, as the report lists every directory it writes, into the report
// file. DirFileCount holds the tree's EntryCount, read after the tree file's change mark
// `before`; a tree whose walk finds another number of entries is named as a damaged file,
// unless a node wrote it meanwhile.
void ListCountedTree(const ChangeMark& before);

// Opens the list of file directories (its catalogue). One that is not there is a BBS without
// file directories, told at the end; one that cannot be opened stops the run with exit code 2.
void OpenFileDirectories();
// What the end of the run says of its walk: areas the list's damage left out, the damaged files
// met, the lines of bypass.dir that name none of the areas `visited`, the list's other names.
void NoteWalkFindings(const std::vector<std::string>& visited);

// Puts the report's state back as at program start; an unpublished report file is dropped.
void StartReport();
void RunReport();

}  // namespace rostram
