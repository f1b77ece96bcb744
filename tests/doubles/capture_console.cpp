/*
 * Takes the console's writes into a string while the object is the sink; a failing write leaves
 * text and count untouched.
 */
#include "doubles/capture_console.h"

namespace rostram::test {

CaptureConsole::CaptureConsole(bool terminal) : terminal_(terminal) {
  SetConsoleSink(this);
  StartConsole();
}

CaptureConsole::~CaptureConsole() {
  SetConsoleSink(nullptr);
  StartConsole();
}

bool CaptureConsole::Write(std::string_view bytes) {
  if (failCode_ != 0) return false;
  text_.append(bytes);
  ++writes_;
  return true;
}

}  // namespace rostram::test
