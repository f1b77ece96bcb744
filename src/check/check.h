// rostram-check: what a `rostram GO` run in the current directory, with this environment,
// would do, found by the program's own code run through a file service that changes nothing
// and never waits for a node.
#pragma once

namespace rostram {

// Runs the check, writes its findings and its verdict on standard output, and gives the exit
// status: 0, 1 or 2 (findings.h), or 128 + N when signal N ended it.
int RunCheck();

}  // namespace rostram
