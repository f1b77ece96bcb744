// A directory's tree file as a BBS node keeps it: FileEntry records appended at the end and
// linked into a binary search tree on their names, with the TreeHeader (root, entry count)
// rewritten under the 12-byte header lock.
//
// The headers and the records are laid out by the program's own codecs
// (recfile/record_layout.h, datafiles/file_entry.h); a free record is 255, 0 and the i32
// number of the next free record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node_io.h"

namespace node {

struct NewFile {
  std::string Name;
  std::string Description;
  std::int32_t Size = 0;
  std::int32_t Downloads = 0;
};

// Appends one record and links it into the tree. The new record is whole before any link
// leads to it, and each link is one 4-byte write under a lock of its record, so a reader that
// walks the tree meanwhile sees either the old tree or the new one.
void AddFile(NodeFile& tree, const NewFile& file);

// Deletes the file oldName, which must be a leaf of the tree, putting its record on the free
// chain, and adds `file` in the record it takes back off the chain (the one just freed): the
// record is unlinked, freed, rewritten whole, then linked at the new name's place, each write
// under a lock of its record and all under the header lock. Gives the record's number.
std::int32_t ReplaceFile(NodeFile& tree, const std::string& oldName, const NewFile& file);

// Rewrites the FileHeader under the header lock, holding the lock for holdMs first. With
// `freeHead` set, that field gets the new value; otherwise the bytes go back as they were.
void RewriteHeader(NodeFile& file, int holdMs, const std::int32_t* freeHead);

// How a rewrite puts a record's new revision in place.
enum class RewriteMode {
  Locked,     // under a lock of the record, the whole record in one write
  TwoWrites,  // under a lock of the record: Size and Downloads, a pause, then the description
  Unlocked,   // the whole record in one write, no lock: a BBS of one node
};

// Rewrites the records of a tree in place, one after another, each with the next revision R:
// its Size and Downloads become R and its description "Revised R of NAME", NAME its file name;
// the name, the links, the date and every other byte stay as they were. A reader that shows a
// line whose three disagree has mixed two revisions of one record. The records are those the
// tree reaches from its root, taken in a scattered order (drawn from the first revision, so two
// rewriters of one tree go different ways) and then again in that order, round after round.
class Rewriter {
 public:
  // Walks the tree; exits the tool with a message when it is not a sound tree of one record at
  // least. `pauseMs`: the pause between the two writes of RewriteMode::TwoWrites.
  Rewriter(NodeFile& tree, RewriteMode mode, std::int32_t firstRevision, int pauseMs);
  std::size_t Records() const { return records_.size(); }
  // Reads the next record of the cycle and rewrites it whole, with the next revision.
  void RewriteNext();

 private:
  NodeFile& tree_;
  RewriteMode mode_;
  std::int32_t revision_;
  int pauseMs_;
  std::uint16_t recordSize_ = 0;
  std::int32_t dataOffset_ = 0;
  std::vector<std::int32_t> records_;
  std::size_t next_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Walks the whole tree and says what is wrong with it: a link out of range, a record met twice,
// names out of search order, or an EntryCount that differs from the records reached or from the
// records in the file. Empty when the tree is sound. `names` gets the names in walk order.
std::string CheckTree(NodeFile& tree, std::vector<std::string>& names);

}  // namespace node
