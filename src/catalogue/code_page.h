// Text from the BBS in outputs that are UTF-8 (a web page, JSON). The BBS stores code page 437:
// each byte is mapped to its character (box drawing, accents, ½). Descriptions may carry ANSI
// colour sequences (ESC [ ... m) for callers' terminals: they become colours where a page shows
// colours and vanish everywhere else; any other escape sequence vanishes whole, and every other
// control byte (0 to 31 and 127) is dropped. Nothing of the BBS's text can reach an output as a
// control byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rostram {

// The UTF-8 of one byte of code page 437 (a control byte gives its graphic, for tests).
std::string_view Cp437Character(unsigned char byte);

// The text in UTF-8, colour sequences and control bytes gone.
std::string Utf8Text(std::string_view cp437);

// A stretch of text in one colour: colours 0 to 7 (black, red, green, yellow, blue, magenta,
// cyan, white), plus 8 when bright; -1 where the terminal's own is kept.
struct ColouredRun {
  std::string Text;  // UTF-8
  int Foreground = -1;
  int Background = -1;
};
// The text in runs of one colour each, as a terminal would show it; empty runs are left out.
std::vector<ColouredRun> ColouredRuns(std::string_view cp437);

}  // namespace rostram
