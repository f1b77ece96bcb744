// The standard descriptors 0, 1 and 2 before the program opens anything.
//
// A descriptor the caller left closed (`rostram GO >&-`, a daemon that closed them) would be
// the first one the next open gets: CONFIG.SL2 opened as descriptor 1 would then receive the
// console's text. So each closed one is opened on /dev/null first, and no file of the BBS
// can ever be given a standard descriptor.
#pragma once

namespace rostram {

// 0 when 0, 1 and 2 are all open afterwards; else the DOS code of the failure to open
// /dev/null, and the program must not go on.
int OpenClosedStandardDescriptors();

}  // namespace rostram
