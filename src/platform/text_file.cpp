#include "platform/text_file.h"

#include <cstring>

namespace rostram {

namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kLineRoom = 255;
constexpr char kCtrlZ = 26;

// Takes the next chunk of the file. The end of the file is no error: it ends the text, as a
// Ctrl-Z does.
DosCode FillBuffer(TextFile& t) {
  char chunk[kChunk];
  std::size_t got = 0;
  DosCode code = Files().Read(t.File, chunk, sizeof chunk, got);
  if (code == kShortRead) {
    t.SourceDone = true;
    code = kDosOk;
  }
  if (code != kDosOk) return code;
  t.Buffer.erase(0, t.Next);
  t.Next = 0;
  if (const void* z = std::memchr(chunk, kCtrlZ, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(z) - chunk);
    t.SawCtrlZ = true;
    t.SourceDone = true;
  }
  t.Buffer.append(chunk, got);
  return kDosOk;
}

// True while a character stands before the end of the text.
bool MoreText(TextFile& t, DosCode& code) {
  code = kDosOk;
  while (t.Next >= t.Buffer.size() && !t.SourceDone) {
    code = FillBuffer(t);
    if (code != kDosOk) return false;
  }
  return t.Next < t.Buffer.size();
}

}  // namespace

DosCode OpenTextFile(TextFile& t, std::string_view name) {
  t = TextFile{};
  t.File.Name = std::string(name);
  return Files().Open(t.File, kOpenReadOnly);
}

DosCode ReadTextLine(TextFile& t, std::string& line) {
  line.clear();
  if (!IsOpen(t.File)) return kFileNotOpen;
  DosCode code = kDosOk;
  while (MoreText(t, code)) {
    char c = t.Buffer[t.Next++];
    if (c == '\n') return kDosOk;
    if (c == '\r') {
      if (MoreText(t, code) && t.Buffer[t.Next] == '\n') ++t.Next;
      return code;
    }
    if (line.size() < kLineRoom) line += c;
  }
  return code;
}

bool TextEof(TextFile& t, DosCode& code) {
  code = kDosOk;
  if (!IsOpen(t.File)) {
    code = kFileNotOpen;
    return true;
  }
  return !MoreText(t, code);
}

DosCode CloseTextFile(TextFile& t) {
  DosCode code = IsOpen(t.File) ? Files().Close(t.File) : kFileNotOpen;
  t.Buffer.clear();
  t.Next = 0;
  t.SourceDone = false;
  t.SawCtrlZ = false;
  return code;
}

}  // namespace rostram
