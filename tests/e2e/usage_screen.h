// The usage screen as the program writes it where the console is no terminal.
#pragma once

#include <string>

namespace rostram::e2e {

inline const std::string kUsage =
    "'ROSTRAM GO'  will start program\n"
    "\n"
    "You can bypass certain Directories by making a text\n"
    "file called bypass.dir (it must be in the same directory\n"
    "that you run Rostram) just place Searchlight directories\n"
    "in that file, one directory per line.\n"
    "\n"
    "This Program is guaranteed to do nothing but take up hard drive\n"
    "space. If you find this file of use then drop a note to\n"
    "the ROSTRAM developers through the project's issue tracker.\n";

}  // namespace rostram::e2e
