// The swap file TEMPF.$$$: the pages of the virtual blocks that expanded memory does not hold.
//
// It has no name in the directory: it is made unnamed in the current directory, so it is never
// left behind, never follows a link of that name, and two runs in one directory never see each
// other's pages. It is made when the first page is wanted and only grows, one page at a time.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace rostram {

inline constexpr const char* kSwapFileName = "TEMPF.$$$";
inline constexpr std::uint32_t kSwapPageSize = 16384;

extern bool SwapFileOpen;
extern DosFile SwapFile;

// Makes the file unless it is open; a failure leaves it closed and is kept for
// SwapFileFailure.
void OpenSwapFile();
// Adds a page at the end and gives its number (from 1); 0 when the file is not open or its
// page numbers are used up.
std::uint16_t GrowSwapFile();
// Why no page can be had: why the file could not be made, or 101 (no room) when it was.
DosCode SwapFileFailure();
// The run-time error of SwapFileFailure.
[[noreturn]] void SwapSpaceExhausted();
// Bytes within one page, at `inPage` from its start (checked I/O). The pages read last are kept
// in memory as well: the binary search of an area index, made for every directory walked, looks
// at the same few pages again and again. Writes go to the file at once and to a page kept.
void ReadSwapBytes(std::uint16_t page, std::uint32_t inPage, std::uint8_t* bytes,
                   std::uint16_t count);
void WriteSwapBytes(std::uint16_t page, std::uint32_t inPage, const std::uint8_t* bytes,
                    std::uint16_t count);
// Closes the file, which is all that deleting it takes (checked I/O).
void CloseSwapFile();
// Puts the swap file back as at program start; a file an earlier start left open is closed
// unchecked, as nothing in it is kept.
void ResetSwapFile();

}  // namespace rostram
