// Running the built programs (test::RunChild) in a scratch directory and looking at what they
// left behind.
#pragma once

#include <ctime>
#include <string>

#include "support/child_process.h"
#include "support/entries_under.h"

namespace rostram::test {

// The local date as the program takes it, month/day/year.
inline std::string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" +
         std::to_string(tm.tm_year + 1900);
}

}  // namespace rostram::test
