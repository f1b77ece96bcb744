/*
 * Finds the last captured line that holds text by searching back past trailing newlines; without
 * one it is empty.
 */
#include "check/captured_text.h"

namespace rostram {

std::string CapturedText::LastLine() const {
  std::size_t end = text_.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  std::size_t start = text_.rfind('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  return text_.substr(start, end + 1 - start);
}

}  // namespace rostram
