#include "lister/program.h"

namespace rostram {

std::string FirstParameter(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const auto& a : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  std::size_t end = tail.find(' ', start);
  return tail.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void StartUp() {}
void ShowUsage() {}

int RunProgram(const std::vector<std::string>&) { return 0; }

}  // namespace rostram
