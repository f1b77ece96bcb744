/*
 * Turns text into what may stand in HTML or in a script string, and formats numbers. Code page 437
 * text without an escape byte is mapped through a table built once; text with one is decoded first
 * and then goes through the UTF-8 escapers. Both ways must treat the same characters alike, so a
 * change to HtmlEscape needs its match in AppendHtml, and one to ScriptEscape in
 * AppendScriptString.
 */
#include "web/markup.h"

#include <charconv>
#include <cstdio>

#include "catalogue/code_page.h"

namespace rostram {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned code) {
  // Six characters and the closing zero fit in 8 bytes as long as the code has at most four hex
  // digits; the largest passed here is 2029.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
  out += buffer;
}

// The length of the valid UTF-8 sequence at `at`, or 0 where the byte starts none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return 1;
  // Bytes 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start an
  // overlong one, so they give 0.
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (n == 0 || b > 0xF4 || at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  // At least two bytes are known to be there, as single bytes returned early and the length was
  // checked above.
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (b == 0xE0 && second < 0xA0) return 0;   // overlong
  if (b == 0xED && second >= 0xA0) return 0;  // a surrogate
  if (b == 0xF0 && second < 0x90) return 0;   // overlong
  if (b == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

// Expects one whole sequence as measured by Utf8SequenceLength, never an empty view, since the
// first byte is read at once.
bool IsControlCharacter(std::string_view character) {
  const auto b = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return b < 32 || b == 127;
  // C1 controls, U+0080 to U+009F.
  return character.size() == 2 && b == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

// What each byte of code page 437 outside an escape sequence becomes where it goes: nothing for a
// control byte, an escape for the few that need one, its UTF-8 for the rest. Plain bytes (those
// that stand for themselves) are copied in runs.
struct Cp437Table {
  // An entry may view a string in Escapes of the same object, so a copied table would still point
  // into the old one. Build tables in place and pass them by reference.
  std::string_view Shown[256];
  bool Plain[256] = {};
  std::string Escapes[256];
  template <typename Escape>
  explicit Cp437Table(Escape escape) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      Escapes[b] = escape(static_cast<char>(b));
      if (b < 32 || b == 127) {
        Shown[b] = {};
      } else if (!Escapes[b].empty()) {
        Shown[b] = Escapes[b];
      } else {
        Shown[b] = Cp437Character(byte);
        // Bytes from 128 up become several bytes of UTF-8, so they cannot be copied in a run.
        Plain[b] = b < 128;
      }
    }
  }
};

std::string HtmlEscape(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

// The UTF-8 of code page 437 holds neither U+2028 nor U+2029: only these need escaping.
std::string ScriptEscape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    // An HTML parser looks for the script's closing tag even inside a string. Written as an
    // escape, the mark cannot form one, yet the script reads the same character.
    case '<':
      return "\\u003c";
    case '>':
      return "\\u003e";
    case '&':
      return "\\u0026";
    default:
      return {};
  }
}

const Cp437Table& HtmlTable() {
  // Built at the first call; the language makes other threads wait until it is complete, and
  // afterwards it is only read.
  static const Cp437Table table(HtmlEscape);
  return table;
}

const Cp437Table& ScriptTable() {
  static const Cp437Table table(ScriptEscape);
  return table;
}

// A text without an escape sequence, byte by byte through `table`.
void AppendMapped(std::string& out, std::string_view cp437, const Cp437Table& table) {
  const char* p = cp437.data();
  const char* end = p + cp437.size();
  while (p != end) {
    // For a&b the run "a" is copied, the ampersand is replaced from Shown, and the next round
    // copies "b". A run may be empty when two mapped bytes meet.
    const char* run = p;
    while (p != end && table.Plain[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p != end) out += table.Shown[static_cast<unsigned char>(*p++)];
  }
}

bool HasEscape(std::string_view cp437) {
  return cp437.find('\x1b') != std::string_view::npos;
}

}  // namespace

void AppendCp437Html(std::string& out, std::string_view cp437) {
  // The table would drop the escape byte alone and leave the rest of its sequence standing as
  // text.
  if (HasEscape(cp437)) {
    AppendHtml(out, Utf8Text(cp437));
  } else {
    AppendMapped(out, cp437, HtmlTable());
  }
}

void AppendCp437ScriptString(std::string& out, std::string_view cp437) {
  if (HasEscape(cp437)) {
    AppendScriptString(out, Utf8Text(cp437));
    return;
  }
  // The quotes are added here because AppendMapped writes none; AppendScriptString, used above,
  // adds its own.
  out += '"';
  AppendMapped(out, cp437, ScriptTable());
  out += '"';
}

void AppendHtml(std::string& out, std::string_view utf8) {
  // Going byte by byte is enough: every byte of a longer UTF-8 sequence is 0x80 or more and never
  // equals one of these marks.
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string Html(std::string_view utf8) {
  std::string out;
  AppendHtml(out, utf8);
  return out;
}

void AppendDescriptionHtml(std::string& out, std::string_view cp437) {
  // Without an escape sequence there are no colours: one run, or none for an empty text.
  if (!HasEscape(cp437)) {
    AppendMapped(out, cp437, HtmlTable());
    return;
  }
  for (const ColouredRun& run : ColouredRuns(cp437)) {
    // A negative colour means none, while 0 is a colour. Foreground 1 on background 4 gives the
    // classes "f1 b4".
    const bool coloured = run.Foreground >= 0 || run.Background >= 0;
    if (coloured) {
      out += "<span class=\"";
      if (run.Foreground >= 0) {
        out += 'f';
        out += std::to_string(run.Foreground);
      }
      if (run.Foreground >= 0 && run.Background >= 0) out += ' ';
      if (run.Background >= 0) {
        out += 'b';
        out += std::to_string(run.Background);
      }
      out += "\">";
    }
    AppendHtml(out, run.Text);
    if (coloured) out += "</span>";
  }
}

void AppendScriptString(std::string& out, std::string_view utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass the
    // test for control characters.
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F || b == '<' || b == '>' || b == '&') {
      AppendUnicodeEscape(out, b);
    } else if (b == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
      AppendUnicodeEscape(out, utf8[i + 2] == '\xA8' ? 0x2028 : 0x2029);
      // Skips two of the three bytes; the loop's own step passes the last.
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
}

std::string CleanUtf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      // One replacement character stands for one bad byte, and reading resumes at the next: E2 82
      // 41 gives two of them and then "A".
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const std::string_view character = text.substr(i, n);
    // Tabs and line breaks are control characters too, so they vanish and the words around them
    // join.
    if (!IsControlCharacter(character)) out += character;
    i += n;
  }
  return out;
}

std::string GroupedNumber(std::int64_t n) {
  // Written from the last digit back, a comma before every third.
  char text[32];
  char* at = text + sizeof text;
  // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
  auto magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // The test for digits == 0 lets 0 write its one digit. For 1234567 the commas go in after 567
  // and after 234.
  for (int digits = 0; digits == 0 || magnitude != 0; ++digits, magnitude /= 10) {
    if (digits > 0 && digits % 3 == 0) *--at = ',';
    *--at = static_cast<char>('0' + magnitude % 10);
  }
  if (n < 0) *--at = '-';
  return std::string(at, text + sizeof text);
}

void AppendNumber(std::string& out, std::int64_t n) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, n);
  // The error needs no check: the longest value, a minus and 19 digits, fits in 24 characters.
  out.append(text, end);
}

}  // namespace rostram
