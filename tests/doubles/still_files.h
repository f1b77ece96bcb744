// A test's files lie still but for the writes the test makes itself, and those come between two
// reads, never during one: every change mark is one and the same settled mark, so each read is
// made once, as on a BBS whose files have lain still a while. A test of reads that a node meets
// halfway gives its own marks.
#pragma once

#include "platform/files.h"

namespace rostram::test {

inline DosCode TakenAsSettled(DosCode code, ChangeMark& mark) {
  mark = ChangeMark{};
  mark.Known = true;
  mark.Settled = true;
  return code;
}

}  // namespace rostram::test
