/*
 * Converts between time_t and packed DOS date and time, in local time, and sets file times so that
 * stat reports the wanted value. SetDosStamp goes through SetModTime, which has StatShiftOf
 * measure how far a reported time lies from the one set, and subtracts that.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "bbswriter/bbs_writer.h"
#include "writer_parts.h"

namespace rostram::test {

namespace {

void SetRawModTime(const std::string& path, std::time_t t) {
  timespec times[2];
  // Access and modification time both get t, in whole seconds.
  times[0].tv_sec = times[1].tv_sec = t;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    writer::Fail("cannot set the time of", path);
}

}  // namespace

std::uint32_t DosStampOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Years count from 1980 and seconds are halved, so an odd second is lost. 2001-09-09 gives 21 <<
  // 9 | 9 << 5 | 9 = 11049.
  std::uint32_t date =
      static_cast<std::uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  std::uint32_t time =
      static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

std::time_t TimeOfDosStamp(std::uint32_t stamp) {
  std::tm tm{};
  std::uint32_t date = stamp >> 16, time = stamp & 0xFFFF;
  tm.tm_year = static_cast<int>((date >> 9) + 80);
  tm.tm_mon = static_cast<int>(((date >> 5) & 15) - 1);
  tm.tm_mday = static_cast<int>(date & 31);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 63);
  tm.tm_sec = static_cast<int>((time & 31) * 2);
  // Lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The file keeps the time it had.
std::time_t StatShiftOf(const std::string& path) {
  constexpr std::time_t kProbe = 1000000000;
  const std::time_t before = ModTime(path);
  SetRawModTime(path, kProbe);
  const std::time_t shift = ModTime(path) - kProbe;
  // before is a reported time and already holds the shift; written back unchanged, it would read
  // as before + shift.
  SetRawModTime(path, before - shift);
  return shift;
}

void SetModTime(const std::string& path, std::time_t t) {
  SetRawModTime(path, t - StatShiftOf(path));
}

void SetDosStamp(const std::string& path, std::uint32_t stamp) {
  SetModTime(path, TimeOfDosStamp(stamp));
}

std::time_t ModTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) writer::Fail("cannot stat", path);
  return st.st_mtime;
}

std::uint32_t FileDosStamp(const std::string& path) {
  return DosStampOf(ModTime(path));
}

}  // namespace rostram::test
