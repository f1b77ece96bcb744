// Text files read line by line (bypass.dir, a filter file).
//
// Lines may end in CR LF, LF alone or CR alone; a Ctrl-Z (code 26) ends the text; the line end
// is not part of the line. A line is kept up to 255 characters and the rest of it is skipped.
// Reading at the end of the text gives an empty line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

struct TextFile {
  DosFile File;
  std::string Buffer;
  std::size_t Next = 0;  // first unread byte of Buffer
  bool SourceDone = false;
  bool SawCtrlZ = false;
};

// Opens the existing file read-only (quiet I/O: the caller decides about the code).
DosCode OpenTextFile(TextFile& t, std::string_view name);
// Reads the next line; the code is for the caller to check.
DosCode ReadTextLine(TextFile& t, std::string& line);
// True when no further character stands before the end of the text.
bool TextEof(TextFile& t, DosCode& code);
DosCode CloseTextFile(TextFile& t);

}  // namespace rostram
