/*
 * Answers version and environment queries; one process-wide override decides the version while it
 * is set.
 */
#include "platform/dos_system.h"

#include <cstdlib>

namespace rostram {

namespace {
std::optional<DosVersionNumbers> versionOverride;
}

DosVersionNumbers GetDosVersion() {
  return versionOverride.value_or(DosVersionNumbers{6, 22});
}

void SetDosVersion(std::optional<DosVersionNumbers> version) {
  versionOverride = version;
}

std::optional<std::string> GetEnvironment(std::string_view name) {
  // getenv needs a terminating NUL, which a string_view may lack.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace rostram
