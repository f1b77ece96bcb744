/*
 * Packs and unpacks through the C library's local time, so a stamp gives back its moment only
 * under the same time zone.
 */
#include "platform/posix/dos_stamps.h"

#include <time.h>

namespace rostram {

std::uint32_t PackDosStamp(std::time_t t) {
  struct tm lt;
  if (localtime_r(&t, &lt) == nullptr) return 0;
  int year = lt.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1 January 1980, the first DOS date
  if (year > 2107) {
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  // A leap second, 60, would halve to 30, past the 29 that ends a minute.
  int second = lt.tm_sec > 59 ? 59 : lt.tm_sec;
  std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  std::uint32_t time =
      static_cast<std::uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (second / 2));
  return (date << 16) | time;
}

std::time_t UnpackDosStamp(std::uint32_t stamp) {
  struct tm lt = {};
  lt.tm_year = static_cast<int>((stamp >> 25) & 0x7F) + 80;
  // Fields are not checked: mktime carries month -1 and day 0 of stamp 0 back to 30 November 1979.
  lt.tm_mon = static_cast<int>((stamp >> 21) & 0x0F) - 1;
  lt.tm_mday = static_cast<int>((stamp >> 16) & 0x1F);
  lt.tm_hour = static_cast<int>((stamp >> 11) & 0x1F);
  lt.tm_min = static_cast<int>((stamp >> 5) & 0x3F);
  lt.tm_sec = static_cast<int>(stamp & 0x1F) * 2;
  // Lets mktime decide whether summer time held; 0 would shift summer stamps.
  lt.tm_isdst = -1;
  return mktime(&lt);
}

}  // namespace rostram
