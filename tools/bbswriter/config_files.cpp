/*
 * Builds the BBS's configuration record and its nodes file for the tests. ConfigBytes lays a
 * description out in memory, and WriteConfigFile puts those bytes on disk unchanged.
 */
#include <algorithm>

#include "bbswriter/bbs_writer.h"
#include "config/config_layout.h"
#include "writer_parts.h"

namespace rostram::test {

namespace {

// The chat path's room as the record leaves it; the program reads the first kChatPathUsed.
constexpr std::size_t kChatPathRoom = 255;

}  // namespace

ByteVector ConfigBytes(const ConfigDescription& description) {
  // Large enough for every field even when Size asks for less; the resize at the end then gives a
  // truncated file.
  ByteVector r(std::max(kConfigSize, description.Size), 0);
  // The filler goes in before the fields, or it would wipe them out.
  if (description.Filler) {
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = description.Filler(i);
  }
  PutText(r, config_field::kBbsName, config_field::kBbsNameRoom, description.BbsName);
  PutI16(r, config_field::kNode, description.Node);
  PutI16(r, config_field::kNodes, description.Nodes);
  PutI16(r, config_field::kVersion, description.Version);
  PutText(r, config_field::kDataPath, config_field::kDataPathRoom, description.DataPath);
  PutText(r, config_field::kChatPath, kChatPathRoom, description.ChatPath);
  PutU8(r, config_field::kDateStyle, description.DateStyle);
  PutU8(r, config_field::kTiming, description.Timing);
  PutText(r, config_field::kSubboardFilterName, config_field::kSubboardFilterRoom,
          description.SubboardFilterName);
  PutText(r, config_field::kFileDirFilterName, config_field::kFileDirFilterRoom,
          description.FileDirFilterName);
  // Patches follow the fields and so win over them. They precede the cut, so they may also lie
  // beyond Size.
  writer::ApplyPatches(r, description.Patches);
  r.resize(description.Size, 0);
  return r;
}

void WriteConfigFile(const std::string& path, const ConfigDescription& description) {
  WriteWholeFile(path, ConfigBytes(description));
}

// The records are all zero bytes. A negative number of records counts as 0 and gives an empty
// file.
void WriteNodesFile(const std::string& path, int records) {
  WriteWholeFile(path,
                 ByteVector(static_cast<std::size_t>(std::max(records, 0)) * kNodeRecordSize, 0));
}

}  // namespace rostram::test
