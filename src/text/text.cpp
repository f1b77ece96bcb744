#include "text/text.h"

#include <algorithm>
#include <charconv>

namespace rostram {

namespace {

bool IsSmallLetter(unsigned char c) {
  return c >= 'a' && c <= 'z';
}

// The name order folds only the ASCII small letters, and compares the folded codes as signed
// bytes: codes 128 to 255 order before all of 0 to 127. The stored indexes are sorted so.
std::int8_t FoldedCode(char c) {
  unsigned char code = static_cast<unsigned char>(c);
  if (IsSmallLetter(code)) code &= 0xDF;
  return static_cast<std::int8_t>(code);
}

// The two digits of every number below 100, its tens blank or zero below 10: a date
// of a million lines takes three of them, and picking a pair costs no guess at a branch.
struct TwoDigitTable {
  char Digits[100][2];
  constexpr explicit TwoDigitTable(char fill) : Digits{} {
    for (int v = 0; v < 100; ++v) {
      Digits[v][0] = v < 10 ? fill : static_cast<char>('0' + v / 10);
      Digits[v][1] = static_cast<char>('0' + v % 10);
    }
  }
};
constexpr TwoDigitTable kBlankFilled(' ');
constexpr TwoDigitTable kZeroFilled('0');

// A number right-aligned in two digits, a gap filled as the table says; wider numbers keep
// every digit.
char* PutTwoDigits(char* out, std::uint8_t value, const TwoDigitTable& table) {
  if (value >= 100) return std::to_chars(out, out + 3, value).ptr;
  out[0] = table.Digits[value][0];
  out[1] = table.Digits[value][1];
  return out + 2;
}

}  // namespace

std::uint16_t MinWord(std::uint16_t a, std::uint16_t b) {
  return a < b ? a : b;
}

std::int32_t MinLong(std::int32_t a, std::int32_t b) {
  return a < b ? a : b;
}

void UpcaseText(std::string& text) {
  for (char& c : text) {
    if (IsSmallLetter(static_cast<unsigned char>(c))) c = static_cast<char>(c - 32);
  }
}

void TrimBlanks(std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
}

void BlanksToZeros(std::string& text) {
  std::replace(text.begin(), text.end(), ' ', '0');
}

std::uint8_t CompareNames(std::string_view first, std::string_view second) {
  const std::size_t n = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int8_t a = FoldedCode(first[i]);
    const std::int8_t b = FoldedCode(second[i]);
    if (a != b) return a < b ? kOrdersBefore : kOrdersAfter;
  }
  if (first.size() == second.size()) return kOrdersEqual;
  return first.size() < second.size() ? kOrdersBefore : kOrdersAfter;
}

// Only the middle field and the year are zero-filled, so a first field below 10 keeps its
// leading blank: " 7-05-98" in the dash form, " 5/07/98" in the slash form.
char* PutDateText(char* out, const PackedDate& date, std::uint8_t dateStyle) {
  const bool dash = dateStyle == 0;
  out = PutTwoDigits(out, dash ? date.Second : date.Third, kBlankFilled);
  *out++ = dash ? '-' : '/';
  out = PutTwoDigits(out, dash ? date.Third : date.Second, kZeroFilled);
  *out++ = dash ? '-' : '/';
  return PutTwoDigits(out, date.Year, kZeroFilled);
}

std::string DateText(const PackedDate& date, std::uint8_t dateStyle) {
  char text[kDateTextRoom];
  return std::string(text, PutDateText(text, date, dateStyle));
}

}  // namespace rostram
