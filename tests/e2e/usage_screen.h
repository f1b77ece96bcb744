// The usage screen as the program writes it where the console is no terminal.
#pragma once

#include <cstddef>
#include <string>

namespace rostram::test {

inline const std::string kUsage =
    "'ROSTRAM GO'  will start program\n"
    "\n"
    "You can bypass certain Directories by making a text\n"
    "file called bypass.dir (it must be in the same directory\n"
    "that you run Rostram) just place Searchlight directories\n"
    "in that file, one directory per line.\n"
    "\n"
    "This Program is guaranteed to do nothing but take up hard drive\n"
    "space. If you find this file of use then drop a note to\n"
    "the ROSTRAM maintainers (rostram " ROSTRAM_VERSION "; see man rostram).\n";

// The same on a terminal: the screen cleared, and each row erased to its end as it is written.
inline std::string UsageOnATerminal() {
  std::string screen = "\x1b[2J\x1b[H";
  for (std::size_t at = 0; at < kUsage.size();) {
    std::size_t end = kUsage.find('\n', at) + 1;
    screen += "\x1b[K" + kUsage.substr(at, end - at);
    at = end;
  }
  return screen;
}

}  // namespace rostram::test
