#include "web/markup.h"

#include <cstdio>

#include "catalogue/code_page.h"

namespace rostram {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned code) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
  out += buffer;
}

// The length of the valid UTF-8 sequence at `at`, or 0 where the byte starts none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return 1;
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (n == 0 || b > 0xF4 || at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (b == 0xE0 && second < 0xA0) return 0;   // overlong
  if (b == 0xED && second >= 0xA0) return 0;  // a surrogate
  if (b == 0xF0 && second < 0x90) return 0;   // overlong
  if (b == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

bool IsControlCharacter(std::string_view character) {
  const auto b = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return b < 32 || b == 127;
  // C1 controls, U+0080 to U+009F.
  return character.size() == 2 && b == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

void AppendHtml(std::string& out, std::string_view utf8) {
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
  for (const ColouredRun& run : ColouredRuns(cp437)) {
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
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F || b == '<' || b == '>' || b == '&') {
      AppendUnicodeEscape(out, b);
    } else if (b == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
      AppendUnicodeEscape(out, utf8[i + 2] == '\xA8' ? 0x2028 : 0x2029);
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
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const std::string_view character = text.substr(i, n);
    if (!IsControlCharacter(character)) out += character;
    i += n;
  }
  return out;
}

std::string GroupedNumber(std::int64_t n) {
  // Written from the last digit back, a comma before every third.
  char text[32];
  char* at = text + sizeof text;
  auto magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  for (int digits = 0; digits == 0 || magnitude != 0; ++digits, magnitude /= 10) {
    if (digits > 0 && digits % 3 == 0) *--at = ',';
    *--at = static_cast<char>('0' + magnitude % 10);
  }
  if (n < 0) *--at = '-';
  return std::string(at, text + sizeof text);
}

}  // namespace rostram
