/*
 * Turns code page 437 bytes into UTF-8 through a table built once, on first use. One walk splits
 * the text into escape sequences and bytes: it finds where a sequence stops, passes on the
 * parameters of colour sequences and drops control bytes. The two functions that convert whole
 * texts differ only in the callbacks they give that walk. One appends characters and ignores
 * colours; the other keeps a running colour state and starts a new run only when a character is
 * about to appear in other colours.
 */
#include "catalogue/code_page.h"

#include <cstdint>

namespace rostram {

namespace {

// Code page 437 from 0x80 up.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The graphics DOS shows for the control bytes, which the outputs never carry.
constexpr char16_t kLowGraphics[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

struct Utf8Table {
  // No character here needs more than three bytes, as they are all below 0x10000. The sizes are
  // kept beside the bytes, so a view needs no terminator.
  char Bytes[256][4] = {};
  unsigned char Sizes[256] = {};
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      const char16_t c = b < 32     ? kLowGraphics[b]
                         : b == 127 ? char16_t{0x2302}
                         : b < 128  ? static_cast<char16_t>(b)
                                    : kHighHalf[b - 128];
      Put(b, c);
    }
  }
  // Byte 0xE1 is 0x00DF and takes two bytes: 0xC0 | 3 = C3, then 0x80 | 0x1F = 9F. Byte 0xDB is
  // 0x2588 and takes three: E2 96 88.
  void Put(int b, char16_t c) {
    char* out = Bytes[b];
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      Sizes[b] = 1;
    } else if (c < 0x800) {
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      Sizes[b] = 2;
    } else {
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
      Sizes[b] = 3;
    }
  }
};

const Utf8Table& Table() {
  // Built at the first call and never changed after, so the views handed out stay valid while the
  // program runs.
  static const Utf8Table table;
  return table;
}

bool IsControl(unsigned char b) {
  return b < 32 || b == 127;
}

// An escape sequence from the ESC at `at`: its end, and whether it sets colours (ESC [ ... m).
// A CSI sequence runs to its final byte (0x40 to 0x7E); an ESC with no [ is the ESC alone.
std::size_t SequenceEnd(std::string_view text, std::size_t at, bool& colours) {
  colours = false;
  if (at + 1 >= text.size() || text[at + 1] != '[') return at + 1;
  std::size_t i = at + 2;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x40 && b <= 0x7E) {
      colours = b == 'm';
      return i + 1;
    }
    // The byte at i is not consumed: the walk meets it next as ordinary text, or as a new sequence
    // if it is an ESC.
    if (b < 0x20 || b > 0x3F) return i;  // not a sequence after all: it ends here
    ++i;
  }
  // The text ended inside the sequence: what there is of it is swallowed and sets no colours.
  return i;
}

struct Colours {
  int Foreground = -1, Background = -1;
  bool Bright = false;
  int ShownForeground() const {
    // Bright with no colour set has no number to add 8 to, so it shows as bright white, 15. With
    // blue set, as after ESC [ 1;34 m, it gives 4 + 8 = 12.
    if (Foreground < 0) return Bright ? 15 : -1;
    return Foreground + (Bright ? 8 : 0);
  }
};

// Applies the parameters of one ESC [ ... m sequence (between the [ and the m).
void SetColours(std::string_view parameters, Colours& c) {
  if (parameters.empty()) {
    c = Colours{};
    return;
  }
  std::size_t start = 0;
  // The test is <= so that an empty last parameter still counts, as 0: "31;" sets red and then
  // resets everything.
  while (start <= parameters.size()) {
    std::size_t end = parameters.find(';', start);
    if (end == std::string_view::npos) end = parameters.size();
    int n = 0;
    bool digits = true;
    // A parameter with any other character in it is ignored whole. n stops growing once it reaches
    // 1000, so it is at most 9999 and a long row of digits cannot overflow.
    for (std::size_t i = start; i < end; ++i) {
      const char d = parameters[i];
      if (d < '0' || d > '9')
        digits = false;
      else if (n < 1000)
        n = n * 10 + (d - '0');
    }
    if (digits) {
      if (n == 0)
        c = Colours{};
      else if (n == 1)
        c.Bright = true;
      else if (n == 22)
        c.Bright = false;
      else if (n >= 30 && n <= 37)
        c.Foreground = n - 30;
      else if (n == 39)
        c.Foreground = -1;
      else if (n >= 40 && n <= 47)
        c.Background = n - 40;
      else if (n == 49)
        c.Background = -1;
      else if (n >= 90 && n <= 97)
        c.Foreground = n - 90 + 8;
    }
    start = end + 1;
  }
}

template <typename Sequence, typename Byte>
void Walk(std::string_view text, Sequence sequence, Byte byte) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // ESC is itself a control byte, so it must be caught before the test below, which would drop
    // it alone and let the rest of its sequence through as text.
    if (b == 27) {
      bool colours = false;
      const std::size_t end = SequenceEnd(text, i, colours);
      // Cuts off the ESC [ in front and the m behind: for ESC [ 1 m at i = 0, end is 4 and the
      // parameters are one character from index 2.
      if (colours) sequence(text.substr(i + 2, end - i - 3));
      i = end;
      continue;
    }
    if (!IsControl(b)) byte(b);
    ++i;
  }
}

}  // namespace

std::string_view Cp437Character(unsigned char byte) {
  const Utf8Table& t = Table();
  return {t.Bytes[byte], t.Sizes[byte]};
}

std::string Utf8Text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  Walk(
      cp437, [](std::string_view) {}, [&](unsigned char b) { out += Cp437Character(b); });
  return out;
}

std::vector<ColouredRun> ColouredRuns(std::string_view cp437) {
  std::vector<ColouredRun> runs;
  Colours now;
  bool fresh = true;  // the colours changed since the last run began
  Walk(
      cp437,
      [&](std::string_view parameters) {
        SetColours(parameters, now);
        fresh = true;
      },
      [&](unsigned char b) {
        const int fg = now.ShownForeground();
        // Runs are started here and not at the sequence, so sequences with no character between
        // them leave no empty run. Colours that change and change back continue the old run: A in
        // red, a reset, red again and B give one run "AB".
        if (fresh || runs.empty()) {
          if (runs.empty() || runs.back().Foreground != fg ||
              runs.back().Background != now.Background) {
            runs.push_back(ColouredRun{{}, fg, now.Background});
          }
          fresh = false;
        }
        runs.back().Text += Cp437Character(b);
      });
  return runs;
}

}  // namespace rostram
