// Text, number and date helpers. None keeps state, allocates or fails; texts are changed in
// place and never lengthened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rostram {

// Results of CompareNames.
inline constexpr std::uint8_t kOrdersBefore = 1;
inline constexpr std::uint8_t kOrdersEqual = 2;
inline constexpr std::uint8_t kOrdersAfter = 3;

// A stored file date: the year within the century, then the second and the third byte.
struct PackedDate {
  std::uint8_t Year = 0;
  std::uint8_t Second = 0;
  std::uint8_t Third = 0;
};

std::uint16_t MinWord(std::uint16_t a, std::uint16_t b);
std::int32_t MinLong(std::int32_t a, std::int32_t b);
void UpcaseText(std::string& text);
void TrimBlanks(std::string& text);
void BlanksToZeros(std::string& text);
std::uint8_t CompareNames(std::string_view first, std::string_view second);
// The longest date text: three fields of three digits and their two separators.
inline constexpr std::size_t kDateTextRoom = 11;
// The date in the configuration's DateStyle: 0 the dash form, any other the slash form.
std::string DateText(const PackedDate& date, std::uint8_t dateStyle);
// The same text written at `out`, which has room for kDateTextRoom characters; gives its end.
char* PutDateText(char* out, const PackedDate& date, std::uint8_t dateStyle);

}  // namespace rostram
