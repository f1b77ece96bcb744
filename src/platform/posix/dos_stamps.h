// DOS time stamps on the host: a file's modification time packed as a DOS date (upper 16 bits)
// and time (lower 16 bits) in local time, in two-second steps, from 1 January 1980 to the last
// moment of 2107; times outside that span are held at its ends.
#pragma once

#include <cstdint>
#include <ctime>

namespace rostram {

std::uint32_t PackDosStamp(std::time_t t);
std::time_t UnpackDosStamp(std::uint32_t stamp);

}  // namespace rostram
