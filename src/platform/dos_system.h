// DOS system services other than files: the version and the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rostram {

struct DosVersionNumbers {
  std::uint8_t Major = 6;
  std::uint8_t Minor = 22;  // in hundredths, as DOS reports it
};

// DOS function 30h. The host reports 6.22.
DosVersionNumbers GetDosVersion();
// Tests set another version; std::nullopt puts the host's back.
void SetDosVersion(std::optional<DosVersionNumbers> version);

// An environment variable; std::nullopt when it is not set.
std::optional<std::string> GetEnvironment(std::string_view name);

}  // namespace rostram
